// Scaling an extended value by a power of ten, the step both number
// conversions share. It is deliberately not correctly rounded: each table
// factor is applied as a separate rounded multiplication or division, and the
// printed digits depend on exactly that.
#pragma once

#include <cstdint>

#include "calc/extended.h"

namespace cecalc {

// Returns x scaled by 10^n. For n > 0, x is multiplied by up to three table
// entries (units, then steps, then large), each product rounded to extended;
// for n < 0 it is divided by the same entries, never multiplied by a
// reciprocal. For n <= -kScaleZeroMinInclusive the result is +0.
// Overflow gives an infinity and underflow a subnormal or zero, silently; the
// callers decide what that means.
Extended ScaleByPowerOfTen(Extended x, std::int64_t n) noexcept;

// |n| from which the result is zero (negative n) or out of the tables.
inline constexpr std::int64_t kScaleZeroMinInclusive = 5120;

}  // namespace cecalc
