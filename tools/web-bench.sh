#!/usr/bin/env bash
# The browser build's figures beside the native program, in one run: the
# page's batch rows per second on 200,000 rows against cecalc-cli --jobs 1
# (the optimised x87 build), on the file chosen as a user chooses it and on
# a Blob made of its bytes just before, the time from opening cecalc.html to
# a usable page, and the size of cecalc.html.
#
#   bash tools/web-bench.sh [ROWS]
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/web-setup.sh --tests
bash tools/setup.sh release cecalc-cli cecalc-gen-compositions
CECALC_CLI=build/release/cli/cecalc-cli CECALC_GEN=build/release/cli/cecalc-gen-compositions \
  node web/bench.js "${1:-200000}"
