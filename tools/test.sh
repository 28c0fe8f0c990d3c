#!/usr/bin/env bash
# Builds everything and runs every test. Window tests need an X server: run
# without a display, the whole test run goes under xvfb-run. Then the core
# and the command-line program once more on the portable extended type.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh dev
if [[ -z "${DISPLAY:-}" ]] && command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" ctest --preset dev "$@"
else
  ctest --preset dev "$@"
fi
bash tools/setup.sh portable
ctest --preset portable "$@"
