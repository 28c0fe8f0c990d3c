#!/usr/bin/env bash
# Batch throughput of cecalc-cli --csv: builds the release preset, generates
# ROWS (default 1,000,000) realistic compositions under build/ once (fixed
# seed, so every run reads the same file), then runs the batch mode with
# --jobs 1 and --jobs 2 in turn, RUNS times each (default 5), writing to
# /dev/null, and prints rows per second and peak resident memory of every
# run, the best of each and their ratio, and checks that both wrote the same
# bytes. Then the cost of --extras: the plain rows, the rows with CET and
# CEN, and with the preheat as well, on one thread, in turn. The machine's load and its idle share over one second are printed
# before and after: figures taken while other work runs are worth little.
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${ROWS:-1000000}
runs=${RUNS:-5}

bash tools/setup.sh release >&2
cli=build/release/cli/cecalc-cli
input=build/release/bench/compositions-$rows.csv
if [[ ! -f $input ]]; then
  mkdir -p "$(dirname "$input")"
  build/release/cli/cecalc-gen-compositions "$rows" 1 >"$input.tmp"
  mv "$input.tmp" "$input"
fi
echo "input: $input, $rows rows, $(stat -c %s "$input") bytes"
# Share of CPU time idle over one second, from /proc/stat.
idle() {
  local a b
  read -ra a < <(head -1 /proc/stat)
  sleep 1
  read -ra b < <(head -1 /proc/stat)
  local total=0 i
  for ((i = 1; i < ${#a[@]}; ++i)); do total=$((total + b[i] - a[i])); done
  echo "$(((b[4] - a[4]) * 100 / total))% idle over 1 s"
}
echo "load: $(uptime), $(idle)"

declare -A best=([1]=0 [2]=0)
stats=$(mktemp)
trap 'rm -f "$stats"' EXIT
# The two settings take turns, so that a burst of other work spoils both
# alike rather than one of them.
for ((run = 1; run <= runs; ++run)); do
  for jobs in 1 2; do
    start=$(date +%s%N)
    /usr/bin/time -f '%M' -o "$stats" "$cli" --csv --jobs "$jobs" "$input" >/dev/null
    end=$(date +%s%N)
    rate=$((rows * 1000000000 / (end - start)))
    ((rate > best[$jobs])) && best[$jobs]=$rate
    printf 'jobs %d run %d: %8d rows/s  %6.3f s  peak RSS %5.1f MiB\n' "$jobs" "$run" \
      "$rate" "$(((end - start) / 1000000))e-3" "$(($(tail -1 "$stats") * 10 / 1024))e-1"
  done
done
printf 'best: jobs 1 %d rows/s, jobs 2 %d rows/s\n' "${best[1]}" "${best[2]}"
printf 'jobs 2 / jobs 1: %d.%02d\n' $((best[2] / best[1])) $((best[2] * 100 / best[1] % 100))
if cmp -s <("$cli" --csv --jobs 1 "$input") <("$cli" --csv --jobs 2 "$input"); then
  echo "output of --jobs 1 and --jobs 2: identical"
else
  echo "output of --jobs 1 and --jobs 2: DIFFERENT"
  exit 1
fi
declare -A extras_best=([plain]=0 [extras]=0 [preheat]=0)
declare -A extras_args=([plain]="" [extras]="--extras"
  [preheat]="--extras --thickness 20 --hydrogen 5 --heat-input 1.0")
for ((run = 1; run <= runs; ++run)); do
  for mode in plain extras preheat; do
    start=$(date +%s%N)
    # shellcheck disable=SC2086
    "$cli" --csv --jobs 1 ${extras_args[$mode]} "$input" >/dev/null
    end=$(date +%s%N)
    rate=$((rows * 1000000000 / (end - start)))
    ((rate > extras_best[$mode])) && extras_best[$mode]=$rate
    printf '%-7s run %d: %8d rows/s\n' "$mode" "$run" "$rate"
  done
done
for mode in extras preheat; do
  printf 'best: plain %d rows/s, %s %d rows/s, plain / %s: %d.%02d\n' "${extras_best[plain]}" \
    "$mode" "${extras_best[$mode]}" "$mode" $((extras_best[plain] / extras_best[$mode])) \
    $((extras_best[plain] * 100 / extras_best[$mode] % 100))
done
echo "load: $(uptime), $(idle)"
