#!/usr/bin/env bash
# The browser build's tests: the core's GoogleTest suite compiled with
# emscripten and run under node, then the page in headless Chromium (the
# window's flows, every reference vector through the JavaScript interface,
# the batch panel against the native cecalc-cli byte for byte, the served and
# installed page, every width and zoom, the keyboard, axe-core, both
# languages, print) and its main flows in headless Firefox ESR, and the
# page's set-up itself. Installs and builds what it needs first.
#
#   bash tools/web-test.sh [--screenshot]   --screenshot also renews the README's
#                                           pictures of the page, docs/web-page.png
#                                           (a desktop) and docs/web-phone.png
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/web-setup.sh --tests

# The page's set-up, run again as a first build runs it.
bash tools/web-setup-test.sh

# The core's tests in WebAssembly, under node.
cmake --build --preset web-test
ctest --test-dir build/wasm/web --output-on-failure -j "$(nproc)"

# The native programs the page is compared with.
bash tools/setup.sh dev cecalc-cli cecalc-gen-compositions web_workbook

screenshot=()
[[ ${1:-} == --screenshot ]] && screenshot=(env "CECALC_SCREENSHOTS=$PWD/docs")
"${screenshot[@]}" node web/test/page_test.js
