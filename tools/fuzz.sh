#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, AddressSanitizer, UBSan) and runs
# each fuzzer for SECONDS (default 60), starting from its seed corpus in
# fuzz/corpus/<name>. What it learns goes to build/fuzz/corpus/<name>, a
# crashing input to build/fuzz/artifacts/ (keep it as a unit test case once
# it is fixed); the full log is build/fuzz/<name>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

bash tools/setup.sh fuzz
mkdir -p build/fuzz/artifacts
status=0
for name in number_text csv_reader certificate; do
  echo "== fuzzing $name for ${seconds}s"
  mkdir -p "build/fuzz/corpus/$name"
  log=build/fuzz/$name.log
  if build/fuzz/fuzz/${name}_fuzzer -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$name-" \
      "build/fuzz/corpus/$name" "fuzz/corpus/$name" >"$log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
  else
    status=1
    tail -n 60 "$log"
  fi
done
exit "$status"
