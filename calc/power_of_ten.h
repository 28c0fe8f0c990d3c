// Scaling an extended value by a power of ten, the step both number
// conversions share. It is deliberately not correctly rounded: each table
// factor is applied as a separate rounded multiplication or division, and the
// printed digits depend on exactly that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "calc/extended.h"

namespace cecalc {

// Returns x scaled by 10^n. For n > 0, x is multiplied by up to three table
// entries (units, then steps, then large), each product rounded to extended;
// for n < 0 it is divided by the same entries, never multiplied by a
// reciprocal. For n <= -kScaleZeroMinInclusive the result is +0.
// Overflow gives an infinity and underflow a subnormal or zero, silently; the
// callers decide what that means.
inline Extended ScaleByPowerOfTen(Extended x, std::int64_t n) noexcept;

// |n| from which the result is zero (negative n) or out of the tables.
inline constexpr std::int64_t kScaleZeroMinInclusive = 5120;

// The three tables, defined with their identities in power_of_ten.cpp.
// units[i] = 10^i for i in [0, kUnitsMaxExclusive).
inline constexpr int kUnitsMaxExclusive = 32;
extern const Extended kPowerOfTenUnits[kUnitsMaxExclusive];
// The same entries as bit patterns (sign and exponent, significand), for
// code that multiplies by them in integers.
inline constexpr ExtendedBits kPowerOfTenUnitBits[kUnitsMaxExclusive] = {
    {0x3FFF, 0x8000000000000000},  // 10^0
    {0x4002, 0xA000000000000000},  // 10^1
    {0x4005, 0xC800000000000000},  // 10^2
    {0x4008, 0xFA00000000000000},  // 10^3
    {0x400C, 0x9C40000000000000},  // 10^4
    {0x400F, 0xC350000000000000},  // 10^5
    {0x4012, 0xF424000000000000},  // 10^6
    {0x4016, 0x9896800000000000},  // 10^7
    {0x4019, 0xBEBC200000000000},  // 10^8
    {0x401C, 0xEE6B280000000000},  // 10^9
    {0x4020, 0x9502F90000000000},  // 10^10
    {0x4023, 0xBA43B74000000000},  // 10^11
    {0x4026, 0xE8D4A51000000000},  // 10^12
    {0x402A, 0x9184E72A00000000},  // 10^13
    {0x402D, 0xB5E620F480000000},  // 10^14
    {0x4030, 0xE35FA931A0000000},  // 10^15
    {0x4034, 0x8E1BC9BF04000000},  // 10^16
    {0x4037, 0xB1A2BC2EC5000000},  // 10^17
    {0x403A, 0xDE0B6B3A76400000},  // 10^18
    {0x403E, 0x8AC7230489E80000},  // 10^19
    {0x4041, 0xAD78EBC5AC620000},  // 10^20
    {0x4044, 0xD8D726B7177A8000},  // 10^21
    {0x4048, 0x878678326EAC9000},  // 10^22
    {0x404B, 0xA968163F0A57B400},  // 10^23
    {0x404E, 0xD3C21BCECCEDA100},  // 10^24
    {0x4052, 0x84595161401484A0},  // 10^25
    {0x4055, 0xA56FA5B99019A5C8},  // 10^26
    {0x4058, 0xCECB8F27F4200F3A},  // 10^27
    {0x405C, 0x813F3978F8940984},  // 10^28
    {0x405F, 0xA18F07D736B90BE5},  // 10^29
    {0x4062, 0xC9F2C9CD04674EDF},  // 10^30
    {0x4065, 0xFC6F7C4045812296},  // 10^31
};
// steps[k] = 10^(32k) for k in [1, kStepsMaxExclusive); entry 0 is unused.
inline constexpr int kStepsMaxExclusive = 16;
extern const Extended kPowerOfTenSteps[kStepsMaxExclusive];
// large[k] = 10^(512k) for k in [1, kLargeMaxExclusive); entry 0 is unused.
inline constexpr int kLargeMaxExclusive = 10;
extern const Extended kPowerOfTenLarge[kLargeMaxExclusive];

static_assert(kScaleZeroMinInclusive ==
                  std::int64_t{kUnitsMaxExclusive} * kStepsMaxExclusive * kLargeMaxExclusive,
              "the large table must reach every exponent below the zero bound");

// Inline because both conversions call it once per number, and an out-of-line
// call passes and returns the 80-bit values through memory.
inline Extended ScaleByPowerOfTen(Extended x, std::int64_t n) noexcept {
  if (n == 0) {
    return x;
  }
  const bool divide = n < 0;
  const std::int64_t m = divide ? -n : n;
  if (m >= kScaleZeroMinInclusive) [[unlikely]] {
    // Negative: far below the smallest subnormal. Positive: no caller gets
    // here with a non-zero x (a text's exponent stops at 4999); an infinity
    // makes the overflow visible all the same.
    return divide || x == 0 ? Extended(0) : std::numeric_limits<Extended>::infinity();
  }
  if (m < kUnitsMaxExclusive) [[likely]] {
    // A text's decimals, a report value's 18 digits: one factor.
    const auto unit = static_cast<std::size_t>(m);
    return divide ? x / kPowerOfTenUnits[unit] : x * kPowerOfTenUnits[unit];
  }
  const auto unit = static_cast<std::size_t>(m % kUnitsMaxExclusive);
  const auto step = static_cast<std::size_t>((m / kUnitsMaxExclusive) % kStepsMaxExclusive);
  const auto large =
      static_cast<std::size_t>(m / (std::int64_t{kUnitsMaxExclusive} * kStepsMaxExclusive));
  if (divide) {
    x /= kPowerOfTenUnits[unit];
    if (step != 0) x /= kPowerOfTenSteps[step];
    if (large != 0) x /= kPowerOfTenLarge[large];
  } else {
    x *= kPowerOfTenUnits[unit];
    if (step != 0) x *= kPowerOfTenSteps[step];
    if (large != 0) x *= kPowerOfTenLarge[large];
  }
  return x;
}

}  // namespace cecalc
