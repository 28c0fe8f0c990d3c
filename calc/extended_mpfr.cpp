#include "calc/extended_mpfr.h"

namespace cecalc {

void ExtendedToMpfr(mpfr_t out, Extended value) {
  // Exact: the target has at least the 64 bits of the source.
  mpfr_set_ld(out, value, MPFR_RNDN);
}

Extended ExtendedFromMpfr(const mpfr_t value) { return mpfr_get_ld(value, MPFR_RNDN); }

}  // namespace cecalc
