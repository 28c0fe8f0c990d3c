#!/usr/bin/env bash
# Certificate throughput of cecalc-cli --certificates: builds the release
# preset, writes COUNT (default 10,000) certificates of about 20 KB (their
# logos included) under build/ once (tools/gen_certificates.py, a fixed
# seed), then reads the folder with --jobs 1, with --jobs 2 and with the
# yardstick, a Python script that reads the same files with its json module
# and computes CE(IIW) in floating point (tools/certificates_ce.py), RUNS
# times each (default 5) in turn, writing to /dev/null. Prints certificates
# per second and peak resident memory of every run, the best of each, and
# the ratios to the script; checks that both job counts wrote the same
# bytes. The machine's load is printed before and after: figures taken
# while other work runs are worth little.
set -euo pipefail
cd "$(dirname "$0")/.."
count=${COUNT:-10000}
runs=${RUNS:-5}

bash tools/setup.sh release cecalc-cli >&2
cli=build/release/cli/cecalc-cli
folder=build/release/bench/certificates-$count
if [[ ! -d $folder ]]; then
  python3 tools/gen_certificates.py "$folder.tmp" "$count"
  mv "$folder.tmp" "$folder"
fi
echo "input: $folder, $count certificates, $(du -sb "$folder" | cut -f1) bytes"
echo "load: $(uptime)"

declare -A best=([jobs-1]=0 [jobs-2]=0 [python]=0)
stats=$(mktemp)
out=$(mktemp -d)
trap 'rm -rf "$stats" "$out"' EXIT
for ((run = 1; run <= runs; ++run)); do
  for variant in jobs-1 jobs-2 python; do
    case $variant in
      jobs-1) command=("$cli" --certificates --jobs 1 "$folder") ;;
      jobs-2) command=("$cli" --certificates --jobs 2 "$folder") ;;
      python) command=(python3 tools/certificates_ce.py "$folder") ;;
    esac
    start=$(date +%s%N)
    /usr/bin/time -f '%M' -o "$stats" "${command[@]}" >"$out/$variant"
    end=$(date +%s%N)
    rate=$((count * 1000000000 / (end - start)))
    if ((rate > ${best[$variant]})); then best[$variant]=$rate; fi
    printf '%-7s run %d: %7d certificates/s  %6.3f s  peak RSS %5.1f MiB\n' "$variant" "$run" \
      "$rate" "$(((end - start) / 1000000))e-3" "$(($(tail -1 "$stats") * 10 / 1024))e-1"
  done
done
cmp "$out/jobs-1" "$out/jobs-2" || { echo "--jobs 1 and --jobs 2 wrote different bytes"; exit 1; }
[[ $(wc -l <"$out/jobs-1") -eq $((count + 1)) ]] || { echo "not one row per certificate"; exit 1; }
echo "best: --jobs 1 ${best[jobs-1]}/s, --jobs 2 ${best[jobs-2]}/s, Python ${best[python]}/s"
awk -v a="${best[jobs-1]}" -v b="${best[jobs-2]}" -v p="${best[python]}" \
  'BEGIN { printf "ratio to the script: --jobs 1 %.2fx, --jobs 2 %.2fx\n", a / p, b / p }'
echo "load: $(uptime)"
