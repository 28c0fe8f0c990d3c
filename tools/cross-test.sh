#!/usr/bin/env bash
# Proof on 64-bit ARM: cross-builds the core, cecalc-cli and their tests for
# aarch64 (the portable extended type) into build/aarch64, runs every test
# under qemu-aarch64, then runs the batch mode there on generated
# compositions and requires the very bytes the x87 build writes for them.
# Debian 12, as root: installs the cross compiler, the arm64 libraries
# (multiarch) and qemu-user when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/apt.sh
rows=${ROWS:-20000}

packages=(
  cmake ninja-build pkg-config g++ libboost-dev libmpfr-dev nlohmann-json3-dev rapidjson-dev librapidxml-dev
  g++-aarch64-linux-gnu qemu-user
  libc6:arm64 libstdc++6:arm64 libgtest-dev:arm64 libgmock-dev:arm64 libmpfr-dev:arm64
)
add_foreign_architecture arm64
install_missing_packages "${packages[@]}"

echo "== aarch64: build"
if [[ ! -f build/aarch64/build.ninja ]]; then
  cmake --preset aarch64
fi
cmake --build --preset aarch64
# Not a host program by mistake:
aarch64-linux-gnu-readelf -h build/aarch64/cli/cecalc-cli | grep -q AArch64

echo "== aarch64: every test under qemu-aarch64"
ctest --preset aarch64 -j 2

# The reference: the command-line program on this machine's x87 unit.
source tools/x87_reference.sh

echo "== aarch64: batch mode against the x87 build"
emulate=(qemu-aarch64)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$x87_cli"/cli/cecalc-gen-compositions "$rows" 1 >"$work/in.csv"
for format in csv json; do
  flags=(--csv)
  [[ $format == json ]] && flags+=(--json)
  "$x87_cli"/cli/cecalc-cli "${flags[@]}" "$work/in.csv" >"$work/x87.$format"
  for jobs in 1 2; do
    "${emulate[@]}" build/aarch64/cli/cecalc-cli "${flags[@]}" --jobs $jobs "$work/in.csv" \
      >"$work/aarch64.$format"
    if ! cmp "$work/x87.$format" "$work/aarch64.$format"; then
      echo "batch ${flags[*]} --jobs $jobs: aarch64 and x87 differ"
      exit 1
    fi
  done
  echo "batch ${flags[*]}: $rows rows, aarch64 output identical to x87" \
    "($(wc -c <"$work/x87.$format") bytes)"
done
