#!/usr/bin/env bash
# Builds the Debian package build/package/cecalc_<version>_amd64.deb: the
# `package` preset (optimised, with the window, installed under /usr), then
# CPack, then lintian, which must find no error in it. Runs as root on
# Debian 12, like the set-up.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh package
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/package/CMakeCache.txt)
deb=build/package/cecalc_${version}_amd64.deb
rm -f "$deb"
cpack --preset package
[[ -f $deb ]] || { echo "package.sh: CPack wrote no $deb" >&2; exit 1; }
echo "== lintian"
lintian --fail-on error --tag-display-limit 0 "$deb"
echo "$deb"
