#!/usr/bin/env bash
# The page's set-up as a user's first build runs it (bash tools/web.sh
# --build), on a tree whose web preset is built already: with every package
# taken for missing and the tests' npm packages not installed, as in a fresh
# checkout, it asks only for the browser build's packages, never for the
# desktop's nor the tests'; it never calls npm, so that it works without the
# npm registry; and it configures nothing again. apt-get, dpkg-query and npm
# are stand-ins that write down how they were called; the tests' npm
# packages are put aside under build/ meanwhile. Prints "N passed, N
# failed".
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/preset.sh

stubs=$(mktemp -d)
aside=build/node_modules.aside
restore() {
  if [[ -d $aside ]]; then mv "$aside" web/node_modules; fi
  rm -rf "$stubs"
}
trap restore EXIT
if [[ -d web/node_modules ]]; then
  rm -rf "$aside"
  mv web/node_modules "$aside"
fi
cat >"$stubs/dpkg-query" <<'EOF'
#!/bin/sh
exit 1
EOF
cat >"$stubs/apt-get" <<EOF
#!/bin/sh
echo "\$*" >>"$stubs/apt-get.log"
EOF
cat >"$stubs/npm" <<EOF
#!/bin/sh
echo "npm \$*" >>"$stubs/npm.log"
echo "npm is not for the page's build" >&2
exit 1
EOF
chmod +x "$stubs"/*

cache=$(preset_binary_dir web)/CMakeCache.txt
before=$(stat -c %Y "$cache")
status=0
PATH="$stubs:$PATH" bash tools/web.sh --build >"$stubs/out" 2>&1 || status=$?

passed=0
failed=0
check() {
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok    $name"
  else
    failed=$((failed + 1))
    echo "FAIL  $name"
  fi
}

asked=" $(grep -h ' install ' "$stubs/apt-get.log" 2>/dev/null | tr '\n' ' ') "
asks_for() { [[ $asked == *" $1 "* ]]; }
asks_for_none() {
  local package
  for package in "$@"; do
    if asks_for "$package"; then
      echo "      asked for $package:$asked"
      return 1
    fi
  done
}
calls_no_npm() {
  [[ ! -s $stubs/npm.log ]] || {
    sed 's/^/      /' "$stubs/npm.log"
    return 1
  }
}
configures_nothing() {
  [[ $(stat -c %Y "$cache") == "$before" ]] && ! grep -q "Configuring" "$stubs/out"
}

check "tools/web.sh --build succeeds" test "$status" -eq 0
check "it asks for emscripten" asks_for emscripten
check "it asks for nothing of the desktop build" asks_for_none qt6-base-dev xvfb fonts-wine g++ \
  libgtest-dev libmpfr-dev libxlsxwriter-dev lintian
check "it asks for nothing only the tests need" asks_for_none chromium firefox-esr npm nlohmann-json3-dev
check "it calls no npm" calls_no_npm
check "a second run configures nothing" configures_nothing
if ((failed)); then sed 's/^/      | /' "$stubs/out"; fi

echo "$passed passed, $failed failed"
((failed == 0))
