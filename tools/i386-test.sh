#!/usr/bin/env bash
# Proof on 32-bit x86: builds the core, cecalc-cli and their tests with
# g++ -m32 into build/i386, on the portable extended type (forced: long
# double is the x87 format there too) with its 128-bit steps on 32-bit halves
# (GCC has no 128-bit integer on i386), runs every test, then runs the batch
# mode on generated compositions and requires the very bytes the x87 build
# writes for them. Debian 12, as root: installs g++-multilib and the i386
# libraries (multiarch) when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/apt.sh
rows=${ROWS:-20000}

packages=(
  cmake ninja-build pkg-config g++ g++-multilib libboost-dev nlohmann-json3-dev libmpfr-dev rapidjson-dev librapidxml-dev
  libgtest-dev:i386 libgmock-dev:i386 libmpfr-dev:i386
)
add_foreign_architecture i386
install_missing_packages "${packages[@]}"

# A kernel without 32-bit support (some virtual machines) cannot run the
# programs: then they run under qemu-i386, and the differential test leaves
# out the emulator's x87 unit, which is not the reference.
emulate=()
probe=$(mktemp -d)
echo 'int main() { return 0; }' >"$probe/probe.c"
gcc -m32 "$probe/probe.c" -o "$probe/probe"
if ! "$probe/probe" 2>/dev/null; then
  install_missing_packages qemu-user
  emulate=(qemu-i386)
  export CECALC_DIFFERENTIAL_X87=0 CECALC_DIFFERENTIAL_PAIRS=${CECALC_DIFFERENTIAL_PAIRS:-300000}
  export CECALC_FUNCTION_INPUTS=${CECALC_FUNCTION_INPUTS:-200000}
  echo "this kernel runs no 32-bit programs: they run under qemu-i386"
fi
rm -rf "$probe"

echo "== i386: build"
if [[ ! -f build/i386/build.ninja || CMakePresets.json -nt build/i386/CMakeCache.txt ]]; then
  cmake --preset i386 ${emulate:+-DCMAKE_CROSSCOMPILING_EMULATOR=${emulate[0]}}
fi
cmake --build --preset i386
# A 32-bit program, not a host one by mistake:
readelf -h build/i386/cli/cecalc-cli | grep -q 'ELF32'

echo "== i386: every test"
ctest --preset i386 -j 2

# The reference: the command-line program on this machine's x87 unit.
source tools/x87_reference.sh

echo "== i386: batch mode against the x87 build"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$x87_cli"/cli/cecalc-gen-compositions "$rows" 1 >"$work/in.csv"
for format in csv json; do
  flags=(--csv --extras --thickness 20 --hydrogen 5 --heat-input 1.5)
  [[ $format == json ]] && flags+=(--json)
  "$x87_cli"/cli/cecalc-cli "${flags[@]}" "$work/in.csv" >"$work/x87.$format"
  for jobs in 1 2; do
    "${emulate[@]}" build/i386/cli/cecalc-cli "${flags[@]}" --jobs $jobs "$work/in.csv" \
      >"$work/i386.$format"
    if ! cmp "$work/x87.$format" "$work/i386.$format"; then
      echo "batch ${flags[*]} --jobs $jobs: i386 and x87 differ"
      exit 1
    fi
  done
  echo "batch ${flags[*]}: $rows rows, i386 output identical to x87" \
    "($(wc -c <"$work/x87.$format") bytes)"
done
