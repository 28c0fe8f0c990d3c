// Exact conversions between Extended and GNU MPFR numbers, for the few
// functions (tanh, roots) whose digits must not depend on the platform's
// maths library: MPFR rounds them correctly, the C library does not promise
// to.
#pragma once

#include <mpfr.h>

#include "calc/extended.h"

namespace cecalc {

// The significand bits of Extended; an MPFR number of this precision holds
// any Extended value exactly, and a result rounded to it is rounded as an
// Extended operation would round it.
inline constexpr mpfr_prec_t kExtendedPrecision = 64;

// Sets out, which must have been initialised with at least
// kExtendedPrecision bits, to value exactly.
void ExtendedToMpfr(mpfr_t out, Extended value);

// The Extended value nearest to value (ties to even). value should already
// have kExtendedPrecision bits, so that this step adds no second rounding.
Extended ExtendedFromMpfr(const mpfr_t value);

}  // namespace cecalc
