// The two 128-bit steps the portable extended type is built from: the full
// product of two 64-bit significands, and a 128-bit numerator divided by a
// 64-bit divisor. Where the compiler has a 128-bit integer type they use it;
// elsewhere (32-bit targets, MSVC) they work on 32-bit halves. Both forms
// are always compiled, so that a test can hold one against the other;
// defining CECALC_WIDE_HALVES makes the halves the ones in use.
#pragma once

#include <bit>
#include <cstdint>

#if defined(__SIZEOF_INT128__) && !defined(CECALC_WIDE_HALVES)
#define CECALC_HAVE_INT128 1
#else
#define CECALC_HAVE_INT128 0
#endif

namespace cecalc::wide {

struct U128 {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  friend constexpr bool operator==(const U128&, const U128&) = default;
};

// The quotient of a division, and what remains of the numerator.
struct QuotientRemainder {
  std::uint64_t quotient = 0;
  std::uint64_t remainder = 0;
};

namespace halves {

inline constexpr std::uint64_t kLow32 = 0xFFFFFFFF;

// Schoolbook multiplication on 32-bit digits: four partial products, the
// middle column summed with the carries of the low one.
constexpr U128 Multiply(std::uint64_t a, std::uint64_t b) noexcept {
  const std::uint64_t a0 = a & kLow32;
  const std::uint64_t a1 = a >> 32;
  const std::uint64_t b0 = b & kLow32;
  const std::uint64_t b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0;
  const std::uint64_t p01 = a0 * b1;
  const std::uint64_t p10 = a1 * b0;
  const std::uint64_t p11 = a1 * b1;
  const std::uint64_t middle = (p00 >> 32) + (p01 & kLow32) + (p10 & kLow32);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & kLow32)};
}

// One quotient digit of the long division below: the 96-bit partial
// numerator (top : next) over the normalised divisor, estimated from the
// divisor's top digit and corrected at most twice (Knuth's algorithm D).
constexpr std::uint64_t QuotientDigit(std::uint64_t top, std::uint64_t next,
                                      std::uint64_t divisor) noexcept {
  const std::uint64_t d1 = divisor >> 32;
  const std::uint64_t d0 = divisor & kLow32;
  std::uint64_t q = top / d1;
  std::uint64_t rest = top - q * d1;
  while (q > kLow32 || q * d0 > ((rest << 32) | next)) {
    --q;
    rest += d1;
    if (rest > kLow32) break;
  }
  return q;
}

// (high : low) / divisor for high < divisor, in two 32-bit quotient digits.
constexpr QuotientRemainder Divide(std::uint64_t high, std::uint64_t low,
                                   std::uint64_t divisor) noexcept {
  // Normalised, so that the estimate of each digit is off by two at most.
  const int shift = std::countl_zero(divisor);
  const std::uint64_t d = divisor << shift;
  const std::uint64_t top = shift == 0 ? high : (high << shift) | (low >> (64 - shift));
  const std::uint64_t bottom = low << shift;
  const std::uint64_t n1 = bottom >> 32;
  const std::uint64_t n0 = bottom & kLow32;
  const std::uint64_t q1 = QuotientDigit(top, n1, d);
  const std::uint64_t middle = (top << 32) + n1 - q1 * d;  // modulo 2^64: it is below d
  const std::uint64_t q0 = QuotientDigit(middle, n0, d);
  const std::uint64_t remainder = (middle << 32) + n0 - q0 * d;
  return {(q1 << 32) | q0, remainder >> shift};
}

}  // namespace halves

#if defined(__SIZEOF_INT128__)
namespace int128 {

__extension__ using Uint128 = unsigned __int128;

constexpr U128 Multiply(std::uint64_t a, std::uint64_t b) noexcept {
  const Uint128 product = static_cast<Uint128>(a) * b;
  return {static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
}

constexpr QuotientRemainder Divide(std::uint64_t high, std::uint64_t low,
                                   std::uint64_t divisor) noexcept {
  const Uint128 numerator = (static_cast<Uint128>(high) << 64) | low;
  const auto quotient = static_cast<std::uint64_t>(numerator / divisor);
  // The remainder is below the divisor, so its low 64 bits are all of it.
  return {quotient, low - quotient * divisor};
}

}  // namespace int128
#endif

#if CECALC_HAVE_INT128
using int128::Divide;
using int128::Multiply;
#else
using halves::Divide;
using halves::Multiply;
#endif

// The reciprocal of a divisor with its top bit set, floor((2^128 - 1)/d) -
// 2^64, with which a division by d takes two multiplications instead of a
// division (Moller and Granlund, "Improved division by invariant integers",
// 2011).
constexpr std::uint64_t Reciprocal(std::uint64_t divisor) noexcept {
  return halves::Divide(~divisor, ~std::uint64_t{0}, divisor).quotient;
}

// (high : low) / divisor for high < divisor, the divisor's top bit set and
// reciprocal = Reciprocal(divisor): the estimate from the product of the
// reciprocal and the high word is off by at most one, either way.
constexpr QuotientRemainder DivideWithReciprocal(std::uint64_t high, std::uint64_t low,
                                                 std::uint64_t divisor,
                                                 std::uint64_t reciprocal) noexcept {
  const U128 product = Multiply(reciprocal, high);
  std::uint64_t q0 = product.low + low;
  std::uint64_t q1 = product.high + high + (q0 < low ? 1 : 0) + 1;
  std::uint64_t remainder = low - q1 * divisor;
  // Taken about half the time, so without a branch.
  const std::uint64_t over = remainder > q0 ? ~std::uint64_t{0} : 0;
  q1 += over;
  remainder += over & divisor;
  if (remainder >= divisor) [[unlikely]] {
    ++q1;
    remainder -= divisor;
  }
  return {q1, remainder};
}

// The top 64 bits of value times a 128-bit reciprocal (high : low), the
// leading one at bit 63, and the bit below them: for a value with its
// leading bit and a reciprocal in [2^127, 2^128) the product lies in
// [2^190, 2^192), and shift is 1 where it lies below 2^191 (a zero stays
// zero).
struct TopOfProduct {
  std::uint64_t top;
  int shift;
  bool next_bit;
};
constexpr TopOfProduct MultiplyTop(std::uint64_t value, std::uint64_t high,
                                   std::uint64_t low) noexcept {
  const U128 by_high = Multiply(value, high);
  const U128 by_low = Multiply(value, low);
  const std::uint64_t middle = by_high.low + by_low.high;
  const std::uint64_t top = by_high.high + static_cast<std::uint64_t>(middle < by_high.low);
  const auto shift = static_cast<int>(~top >> 63);
  return {(top << shift) | ((middle >> 63) & static_cast<std::uint64_t>(shift)), shift,
          ((middle << shift) >> 63) != 0};
}

}  // namespace cecalc::wide
