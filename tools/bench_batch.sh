#!/usr/bin/env bash
# Batch throughput of cecalc-cli --csv: builds the release preset, generates
# ROWS (default 1,000,000) realistic compositions under build/ once (fixed
# seed, so every run reads the same file), then runs the batch mode with
# --jobs 1 and --jobs 2, RUNS times each (default 3), writing to /dev/null,
# and prints rows per second and peak resident memory of every run and the
# best. The machine's load is printed first: figures taken while other work
# runs are worth little.
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${ROWS:-1000000}
runs=${RUNS:-3}

bash tools/setup.sh release >&2
cli=build/release/cli/cecalc-cli
input=build/release/bench/compositions-$rows.csv
if [[ ! -f $input ]]; then
  mkdir -p "$(dirname "$input")"
  build/release/cli/cecalc-gen-compositions "$rows" 1 >"$input.tmp"
  mv "$input.tmp" "$input"
fi
echo "input: $input, $rows rows, $(stat -c %s "$input") bytes"
echo "load: $(uptime)"

stats=$(mktemp)
trap 'rm -f "$stats"' EXIT
for jobs in 1 2; do
  best=0
  for ((run = 1; run <= runs; ++run)); do
    start=$(date +%s%N)
    /usr/bin/time -f '%M' -o "$stats" "$cli" --csv --jobs "$jobs" "$input" >/dev/null
    end=$(date +%s%N)
    rate=$((rows * 1000000000 / (end - start)))
    ((rate > best)) && best=$rate
    printf 'jobs %d run %d: %8d rows/s  %6.3f s  peak RSS %5.1f MiB\n' "$jobs" "$run" \
      "$rate" "$(((end - start) / 1000000))e-3" "$(($(tail -1 "$stats") * 10 / 1024))e-1"
  done
  printf 'jobs %d best: %d rows/s\n' "$jobs" "$best"
done
echo "load: $(uptime)"
