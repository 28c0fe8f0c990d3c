#!/usr/bin/env bash
# Builds everything and runs every test. Window tests need an X server: run
# without a display, the whole test run goes under xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh dev
if [[ -z "${DISPLAY:-}" ]] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" ctest --preset dev "$@"
fi
exec ctest --preset dev "$@"
