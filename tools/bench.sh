#!/usr/bin/env bash
# Builds the optimised preset and runs the core's benchmarks: the two number
# conversions against strtold and snprintf("%.15Lg"), and the whole
# Calculate command per composition.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh release >&2
exec build/release/calc/calc_benchmark --benchmark_min_time=0.5 "$@"
