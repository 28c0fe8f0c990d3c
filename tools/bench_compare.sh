#!/usr/bin/env bash
# The batch mode's speed beside another revision, in one run: builds the
# release presets (x87 and the portable type) of this checkout and of BASE
# (a revision, in a worktree under build/bench-base/), generates ROWS
# (default 1,000,000) compositions once, then runs each measurement RUNS times
# (default 7) with the two programs taking turns, and prints the median of
# each side, their ratio, and each side's rows per second. The single-thread
# figures are CPU time (user and system) on one pinned processor; --jobs 2
# is wall time on two. Every pair is checked to write the same bytes first.
#
#   bash tools/bench_compare.sh BASE [CPU [CPU2]]
#
# CPU and CPU2 (default 0 and 1) are the processors the runs are pinned to:
# pick ones that nothing else uses. The machine's load is printed before
# and after; figures taken while other work runs are worth little.
set -euo pipefail
cd "$(dirname "$0")/.."
base=${1:?usage: bash tools/bench_compare.sh BASE [CPU [CPU2]]}
cpu=${2:-0}
cpu2=${3:-1}
rows=${ROWS:-1000000}
runs=${RUNS:-7}

bash tools/setup.sh release cecalc-cli cecalc-gen-compositions >&2
bash tools/setup.sh release-portable cecalc-cli >&2
revision=$(git rev-parse --short "$base")
tree=build/bench-base/$revision
if [[ ! -d $tree ]]; then
  git worktree add --detach "$tree" "$revision" >&2
fi
(cd "$tree" && bash tools/setup.sh release cecalc-cli >&2 && bash tools/setup.sh release-portable cecalc-cli >&2)
declare -A new=([x87]=build/release/cli/cecalc-cli [portable]=build/release-portable/cli/cecalc-cli)
declare -A old=([x87]=$tree/build/release/cli/cecalc-cli [portable]=$tree/build/release-portable/cli/cecalc-cli)
input=build/release/bench/compositions-$rows.csv
if [[ ! -f $input ]]; then
  mkdir -p "$(dirname "$input")"
  build/release/cli/cecalc-gen-compositions "$rows" 1 >"$input.tmp"
  mv "$input.tmp" "$input"
fi
echo "input: $input, $rows rows; $revision (base) against $(git rev-parse --short HEAD) (new)"
echo "load: $(uptime)"

stats=$(mktemp)
trap 'rm -f "$stats"' EXIT
# Seconds of one run, to the millisecond (bash's own time): CPU time (user
# and system) pinned to one processor, or wall time on two.
seconds() {
  local kind=$1 TIMEFORMAT
  shift
  if [[ $kind == cpu ]]; then
    TIMEFORMAT='%3U %3S'
    { time taskset -c "$cpu" "$@" >/dev/null 2>&1; } 2>"$stats"
    awk '{ printf "%.3f", $1 + $2 }' "$stats"
  else
    TIMEFORMAT='%3R'
    { time taskset -c "$cpu,$cpu2" "$@" >/dev/null 2>&1; } 2>"$stats"
    awk '{ printf "%.3f", $1 }' "$stats"
  fi
}
median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# measure NAME KIND VARIANT ARGS...: base and new in turn, RUNS times.
measure() {
  local name=$1 kind=$2 variant=$3
  shift 3
  if ! cmp -s <("${old[$variant]}" "$@" "$input") <("${new[$variant]}" "$@" "$input"); then
    echo "$name: the two programs write DIFFERENT bytes"
    exit 1
  fi
  local a=() b=() run
  for ((run = 1; run <= runs; ++run)); do
    b+=("$(seconds "$kind" "${old[$variant]}" "$@" "$input")")
    a+=("$(seconds "$kind" "${new[$variant]}" "$@" "$input")")
  done
  local ma mb
  ma=$(median "${a[@]}")
  mb=$(median "${b[@]}")
  awk -v name="$name" -v kind="$kind" -v a="$ma" -v b="$mb" -v rows="$rows" 'BEGIN {
    printf "%-42s %-4s  base %6.3f s %9d rows/s   new %6.3f s %9d rows/s   %.2f x\n",
      name, kind, b, rows / b, a, rows / a, b / a }'
}

preheat=(--extras --thickness 20 --hydrogen 5 --heat-input 1.0)
cooling=("${preheat[@]}" --working-temperature 100 --joint butt)
window=("${cooling[@]}" --t85-target 5:15)
for variant in x87 portable; do
  measure "$variant --csv --jobs 1" cpu "$variant" --csv --jobs 1
  measure "$variant --csv --json --jobs 1" cpu "$variant" --csv --json --jobs 1
  measure "$variant --csv --jobs 2" wall "$variant" --csv --jobs 2
  measure "$variant --csv --jobs 1 (wall, two cpus)" wall "$variant" --csv --jobs 1
  measure "$variant --extras" cpu "$variant" --csv --jobs 1 --extras
  measure "$variant --extras, preheat" cpu "$variant" --csv --jobs 1 "${preheat[@]}"
  measure "$variant --extras, preheat, jobs 2" wall "$variant" --csv --jobs 2 "${preheat[@]}"
  measure "$variant --extras, preheat (wall, two cpus)" wall "$variant" --csv --jobs 1 "${preheat[@]}"
  measure "$variant --extras, preheat, t8/5" cpu "$variant" --csv --jobs 1 "${cooling[@]}"
  measure "$variant --extras, preheat, t8/5, window" cpu "$variant" --csv --jobs 1 "${window[@]}"
done
echo "load: $(uptime)"
