#!/usr/bin/env bash
# Installs what the browser build needs (Debian 12, as root) and configures
# and builds the web preset (its build tree build/wasm/, the page in
# build/web/). Does nothing that is already done.
#
#   bash tools/web-setup.sh           the page alone
#   bash tools/web-setup.sh --tests   also what its tests need
#
# The page alone needs Debian's emscripten, which compiles offline from the
# library cache it ships, and nothing of the desktop build nor of the npm
# registry: a first build works with Debian's packages only. The tests add
# Debian's chromium and firefox-esr (which the tests drive over WebDriver
# BiDi) and the tests' npm packages (puppeteer-core, axe-core), exactly as
# the lock file pins them.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/apt.sh
source tools/preset.sh

tests=0
[[ ${1:-} == --tests ]] && tests=1

# The Boost headers for the preheat's functions; GoogleTest's sources, which
# the preset's WebAssembly test target is configured from.
packages=(cmake ninja-build emscripten libboost-dev googletest rapidjson-dev librapidxml-dev)
if ((tests)); then
  # The tests' JSON reader, and the browsers they drive.
  packages+=(nlohmann-json3-dev chromium firefox-esr)
  # A node install of its own (nodesource's) carries npm; Debian's npm
  # package would conflict with it.
  command -v npm >/dev/null || packages+=(npm)
fi
install_missing_packages "${packages[@]}"

# The lock file decides every version; npm ci installs nothing else and runs
# no install scripts. Again only when the lock changed since.
if ((tests)) &&
  [[ ! -f web/node_modules/.package-lock.json || web/package-lock.json -nt web/node_modules/.package-lock.json ]]; then
  (cd web && npm ci --ignore-scripts --no-audit --no-fund)
fi

build_preset web
