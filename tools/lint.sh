#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy, naming included) on the
# program's own sources, in parallel, with the dev build's compile commands.
# Headers are checked through the sources that include them. The tests are
# left out to keep the run short; they are checked by running them.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/dev
[[ -f $build/compile_commands.json ]] || bash tools/setup.sh dev
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
git ls-files -z '*.cpp' ':!:*_test.cpp' |
  xargs -0 -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet >"$log" 2>&1 || status=$?
grep -vE '^([0-9]+ warnings? generated\.|Suppressed [0-9]+ warnings.*|Use -header-filter=.*)$' \
  "$log" || true
exit "$status"
