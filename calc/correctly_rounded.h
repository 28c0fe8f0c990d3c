// The two transcendental functions of the preheat formulas, each correctly
// rounded to Extended (to nearest, ties to even), so that their digits depend
// on neither the C library nor the processor. One implementation serves both
// extended types and needs no library at run time beyond the headers of
// Boost.Multiprecision.
//
// How: an approximation with a known error bound, and the rounding of it
// accepted only when the whole interval it stands for rounds to the same
// value; otherwise the same again at a higher precision (Ziv's strategy).
// The first try is a 128-bit fixed-point evaluation in integers (a double
// gives only a reciprocal's first guess); the retries, rare, use Boost's
// binary floating point at 256 bits and more.
#pragma once

#include "calc/extended.h"

namespace cecalc {

// tanh(x), correctly rounded; tanh(±inf) = ±1, tanh(±0) = ±0.
Extended TanhExtended(Extended x);

// x^(7/20) for x >= 0, correctly rounded: the twentieth root of x^7, so that
// exact results (1, 2^20 -> 2^7, 3^20 -> 3^7) come out exact. A negative x
// gives a NaN, +inf gives +inf.
Extended PowerSevenTwentieths(double x);

namespace detail {
// tanh at the given working precision (256, 512 or 1024 bits) alone,
// without the fast path: for the tests, which reach this fallback only by
// calling it. Returns false when the precision did not settle the rounding.
bool TanhAtPrecision(Extended x, unsigned bits, Extended& result);
// The first try alone, in 128-bit fixed point, for 2^-33 <= |x| < 23:
// false when its error bound leaves the rounding open.
bool TanhFastPath(Extended x, Extended& result);
}  // namespace detail

}  // namespace cecalc
