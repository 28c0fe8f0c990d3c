#!/usr/bin/env bash
# Builds the calculator and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh dev >&2
if [[ -x build/dev/ui/cecalc ]]; then
  exec build/dev/ui/cecalc "$@"
fi
# Without the window: the command-line program on a worked example, a
# typical low-alloy structural steel.
exec build/dev/cli/cecalc-cli 0.16 1.40 0.35 0.20 0.10 0.05 0.02 0.15 0.0005 0.03 0.015 0
