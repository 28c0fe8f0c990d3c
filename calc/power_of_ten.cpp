#include "calc/power_of_ten.h"

#include <limits>

namespace cecalc {
namespace {

// Every entry is the extended value nearest to the exact power of ten, ties
// to even. The compilers round decimal literals correctly, and the unit tests
// check every entry against the C library's correctly rounded strtold.
// Entries up to 10^27 are exact (5^27 < 2^64).

// units[i] = 10^i for i in [kUnitsMinInclusive, kUnitsMaxExclusive).
constexpr int kUnitsMaxExclusive = 32;
constexpr Extended kUnits[kUnitsMaxExclusive] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,  1e10L,
    1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L,
    1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L, 1e28L, 1e29L, 1e30L, 1e31L,
};

// steps[k] = 10^(32k) for k in [1, kStepsMaxExclusive); index 0 is unused
// (a zero digit of n in base 16 means no multiplication at all).
constexpr int kStepsMaxExclusive = 16;
constexpr Extended kSteps[kStepsMaxExclusive] = {
    1e0L,   1e32L,  1e64L,  1e96L,  1e128L, 1e160L, 1e192L, 1e224L,
    1e256L, 1e288L, 1e320L, 1e352L, 1e384L, 1e416L, 1e448L, 1e480L,
};

// large[k] = 10^(512k) for k in [1, kLargeMaxExclusive); index 0 unused.
constexpr int kLargeMaxExclusive = 10;
constexpr Extended kLarge[kLargeMaxExclusive] = {
    1e0L,    1e512L,  1e1024L, 1e1536L, 1e2048L,
    1e2560L, 1e3072L, 1e3584L, 1e4096L, 1e4608L,
};

static_assert(kScaleZeroMinInclusive == 512 * kLargeMaxExclusive,
              "the large table must reach every exponent below the zero bound");

}  // namespace

Extended ScaleByPowerOfTen(Extended x, std::int64_t n) noexcept {
  if (n == 0) {
    return x;
  }
  const bool divide = n < 0;
  const std::int64_t m = divide ? -n : n;
  if (m >= kScaleZeroMinInclusive) {
    // Negative: far below the smallest subnormal. Positive: no caller gets
    // here with a non-zero x (a text's exponent stops at 4999); an infinity
    // makes the overflow visible all the same.
    return divide || x == 0 ? 0.0L : std::numeric_limits<Extended>::infinity();
  }
  const int unit = static_cast<int>(m % kUnitsMaxExclusive);
  const int step = static_cast<int>((m / kUnitsMaxExclusive) % kStepsMaxExclusive);
  const int large = static_cast<int>(m / (kUnitsMaxExclusive * kStepsMaxExclusive));
  if (divide) {
    x /= kUnits[unit];
    if (step != 0) x /= kSteps[step];
    if (large != 0) x /= kLarge[large];
  } else {
    x *= kUnits[unit];
    if (step != 0) x *= kSteps[step];
    if (large != 0) x *= kLarge[large];
  }
  return x;
}

}  // namespace cecalc
