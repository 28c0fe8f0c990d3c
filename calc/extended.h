// The one extended-precision type of the calculator, and the floating-point
// mode every calculation runs in.
#pragma once

#include <limits>

namespace cecalc {

// The 80-bit x87 double-extended format: 64-bit significand with an explicit
// leading bit, 15-bit exponent. Every printed digit was computed in it, so a
// build where long double is anything else must not compile.
using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64,
              "the calculation needs the x87 80-bit extended format");
static_assert(std::numeric_limits<Extended>::max_exponent == 16384,
              "the calculation needs the 15-bit extended exponent range");
static_assert(std::numeric_limits<double>::is_iec559, "doubles must be IEEE 754 binary64");

// Puts the floating-point unit into the mode the calculation relies on:
// x87 reset, 64-bit precision, round to nearest (ties to even), every
// exception masked; SSE likewise round to nearest with exceptions masked.
// Call once at process start, before anything computes. Overflow is not
// trapped by the hardware: the narrowing to double checks for it explicitly.
void SetStartupFloatingPointMode() noexcept;

// The x87 control word SetStartupFloatingPointMode loads, for tests.
unsigned ReadX87ControlWord() noexcept;
inline constexpr unsigned kStartupX87ControlWord = 0x037F;

}  // namespace cecalc
