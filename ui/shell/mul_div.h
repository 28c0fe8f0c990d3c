// The desktop's scaling arithmetic, which every size derived from a font or
// a resolution goes through.
#pragma once

#include <cstdint>
#include <limits>

namespace cecalc {

// number * numerator / denominator from the exact 64-bit product, rounded to
// the nearest integer with halves away from zero (so -13.75 gives -14 and
// -16.5 gives -17). -1 when the denominator is 0 or the result does not fit,
// which is what callers of the desktop's own routine have always had to
// expect.
constexpr int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  // Two ints multiply exactly in 64 bits, and no magnitude here is near the
  // 64-bit limit, so the signs can be taken off and put back.
  const std::int64_t product = std::int64_t{number} * numerator;
  const bool negative = (product < 0) != (denominator < 0);
  const std::int64_t abs_product = product < 0 ? -product : product;
  const std::int64_t abs_denominator = denominator < 0 ? -std::int64_t{denominator} : denominator;
  const std::int64_t rounded = (abs_product + abs_denominator / 2) / abs_denominator;
  if (rounded > std::numeric_limits<int>::max()) return -1;
  return static_cast<int>(negative ? -rounded : rounded);
}

}  // namespace cecalc
