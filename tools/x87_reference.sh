# Sourced by the cross stages: sets x87_cli to the directory of a
# command-line program on this machine's x87 unit, built up to date, that
# their batch output is held to. The dev build's where there is one (CI has
# just built it), so that no other build is made; otherwise one of its own
# in build/x87-cli.
x87_cli=build/dev
if [[ ! -f $x87_cli/build.ninja ]] ||
  ! grep -q '^CECALC_PORTABLE_EXTENDED:BOOL=OFF' "$x87_cli/CMakeCache.txt"; then
  x87_cli=build/x87-cli
  if [[ ! -f $x87_cli/build.ninja ]]; then
    cmake -S . -B "$x87_cli" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCECALC_BUILD_UI=OFF \
      -DCECALC_BUILD_TESTS=OFF -DCECALC_PORTABLE_EXTENDED=OFF
  fi
fi
cmake --build "$x87_cli" --target cecalc-cli cecalc-gen-compositions
