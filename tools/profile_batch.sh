#!/usr/bin/env bash
# Where a batch run's time goes: runs cecalc-cli under perf (Debian's
# linux-perf; the kernel must allow sampling: kernel.perf_event_paranoid at
# 2 or below) on ROWS (default 500,000) generated compositions, pinned to
# processor CPU (default 0), and prints the share of the samples spent
# reading the input, parsing the numbers, computing the formulas,
# formatting the digits and writing the output, and the time of each per
# row. Shares are of the process's
# own CPU time, so other work on the machine moves them little. The
# optimised x87 build unless CLI names another program.
#
#   bash tools/profile_batch.sh [CECALC-CLI OPTIONS...]     e.g. --extras
#   CLI=path/to/cecalc-cli bash tools/profile_batch.sh --json
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${ROWS:-500000}
cpu=${CPU:-0}
bash tools/setup.sh release cecalc-cli cecalc-gen-compositions >&2
cli=${CLI:-build/release/cli/cecalc-cli}
command -v perf >/dev/null || { echo "perf is missing: apt-get install linux-perf" >&2; exit 1; }
input=build/release/bench/compositions-$rows.csv
if [[ ! -f $input ]]; then
  mkdir -p "$(dirname "$input")"
  build/release/cli/cecalc-gen-compositions "$rows" 1 >"$input.tmp"
  mv "$input.tmp" "$input"
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT
perf record -q -o "$out" -- taskset -c "$cpu" "$cli" --csv --jobs 1 "$@" "$input" >/dev/null 2>&1
# Each function's own samples, put in one of the five kinds by its name.
perf report -i "$out" --no-children --sort sym --stdio 2>/dev/null | awk -v rows="$rows" '
  /Event count/ { events = $NF }
  /^ +[0-9.]+%/ {
    n = $1; sub("%", "", n); program += n
    name = $0
    if (name ~ /ComputeRow|ProcessRecords/) kind = "the rest (start, threads, run-time library)"
    else if (name ~ /FormatNumberText|FormatBoundText|StepText|WriteDigits|EightDigit/) kind = "formatting the digits"
    else if (name ~ /ParseNumberText|ReadNumberText|CheckNumberText|ReadElementContents|ScanShort|BuildLongMantissa|ReadBack/) kind = "parsing the numbers"
    else if (name ~ /CsvChunker|CsvRecordParser|ScanRecords|ScanWithoutQuotes|ScanEachByte|FdSource|ReadMore|_copy_to_iter|filemap|read/) kind = "reading the input"
    else if (name ~ /ValidityNote/) kind = "the formulas"
    else if (name ~ /Append|CsvField|JsonString|JsonRow|CsvRow|XlsxRow|FdSink|ByteBuffer|Write|memmove|memcpy|memset/) kind = "writing the output"
    else if (name ~ /Calc|Tanh|Yurioka|Preheat|Cooling|HeatInput|Power|Sqrt|Extended|Remembered|Memo|Settle|Series|Divide|Multiply|Limit|Extras|Compute/) kind = "the formulas"
    else kind = "the rest (start, threads, run-time library)"
    share[kind] += n
  }
  END {
    split("reading the input|parsing the numbers|the formulas|formatting the digits|writing the output|the rest (start, threads, run-time library)", order, "|")
    # cpu-clock events count nanoseconds.
    per_row = events / rows
    for (i = 1; i <= 6; ++i) {
      printf "%-46s %5.1f %%  %5.0f ns a row\n", order[i], 100 * share[order[i]] / program,
        per_row * share[order[i]] / program
    }
    printf "%-46s %7s  %5.0f ns a row\n", "in all", "", per_row

  }'
