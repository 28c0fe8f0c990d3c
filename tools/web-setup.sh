#!/usr/bin/env bash
# Installs what the browser build and its tests need (Debian 12, as root):
# Debian's emscripten, which compiles offline from the library cache it
# ships, Debian's chromium for the tests, npm where no node install brings
# its own, and the tests' npm packages exactly as the lock file pins them.
# Then configures and builds the web preset (build/web/). Does nothing that
# is already done.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/apt.sh

packages=(emscripten chromium)
# A node install of its own (nodesource's) carries npm; Debian's npm
# package would conflict with it.
command -v npm >/dev/null || packages+=(npm)
install_missing_packages "${packages[@]}"

# The lock file decides every version; npm ci installs nothing else and runs
# no install scripts. Again only when the lock changed since.
if [[ ! -f web/node_modules/.package-lock.json || web/package-lock.json -nt web/node_modules/.package-lock.json ]]; then
  (cd web && npm ci --ignore-scripts --no-audit --no-fund)
fi

bash tools/setup.sh web
