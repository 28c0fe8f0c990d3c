#!/usr/bin/env bash
# Fails when one of the given programs links GNU MPFR or GMP, shared or
# static: those are the oracle of the tests and must not reach a program.
# Fails too when one needs libxlsxwriter or libcrypto at start-up: the
# workbook library is opened when a workbook is written, so that the runs
# that write none do not pay for loading them.
#
#   bash tools/check_linked_libraries.sh PROGRAM...
set -euo pipefail
status=0
for program in "$@"; do
  if [[ ! -f $program ]]; then
    echo "FAIL: $program does not exist" >&2
    status=1
    continue
  fi
  before=$status
  if readelf --dynamic --wide "$program" | grep -Ei 'NEEDED.*\[lib(mpfr|gmp)'; then
    echo "FAIL: $program needs MPFR or GMP" >&2
    status=1
  fi
  if readelf --syms --wide "$program" | grep -Eq ' (mpfr|__gmp[nzqf]?)_'; then
    echo "FAIL: $program holds MPFR or GMP code" >&2
    status=1
  fi
  if readelf --dynamic --wide "$program" | grep -Ei 'NEEDED.*\[lib(xlsxwriter|crypto)'; then
    echo "FAIL: $program loads the workbook library at start-up" >&2
    status=1
  fi
  ((status != before)) || echo "$program: no MPFR, no GMP, no workbook library at start-up"
done
exit "$status"
