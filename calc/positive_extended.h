// The x87 extended format's arithmetic on a narrow ground: values that are
// zero or positive and lie within a few dozen binades of 1, as the contents
// of a steel and the terms of the formulas built from them do. There every
// sum of two values is exact in 128 bits and no result comes near an
// infinity or a subnormal, so that an operation is the rounding step alone,
// with no test of signs, exponents, infinities or NaNs: each result has the
// very bits PortableExtended (and the x87 unit) gives, at a fraction of the
// work. The value is kept unpacked, as an exponent and a significand, from
// the widening of the contents to the narrowing of the results.
//
// Sums, quotients by a small whole number, products with one or with a
// factor near 1: no subtraction, whose exact zero and cancellation this
// ground does not hold.
// Whether a double may enter is Admits' to say; what is computed from
// admitted values with the formulas' few operations stays on it.
#pragma once

#include <bit>
#include <cstdint>

#include "calc/portability.h"
#include "calc/portable_extended.h"
#include "calc/wide_integer.h"

namespace cecalc {

// A positive whole number (1 to 2^31 - 1) as an operand of the formulas
// (the 6 of "mn / 6", the 5 of "5 * b"), as a significand and exponent and as
// its odd factor times a power of two, worked out by the compiler.
struct SmallWholeNumber {
  // Implicit, so that the formulas read "mn / 6" as with Extended. constexpr,
  // not consteval: the clang of Debian's emscripten loses the value of a
  // consteval constructor run in an implicit conversion, so that in
  // WebAssembly every "mn / 6" divided by a zeroed number. The formulas'
  // operands are literals, which the optimiser folds all the same.
  constexpr SmallWholeNumber(int n)  // NOLINT(google-explicit-constructor)
      : exponent(63 - std::countl_zero(static_cast<std::uint64_t>(n)) + kExtendedExponentBias),
        significand(static_cast<std::uint64_t>(n)
                    << std::countl_zero(static_cast<std::uint64_t>(n))),
        odd(static_cast<std::uint64_t>(n) >> std::countr_zero(static_cast<std::uint64_t>(n))),
        odd_bits(64 - std::countl_zero(odd)) {}
  int exponent;
  std::uint64_t significand;
  std::uint64_t odd;
  int odd_bits;
};

class PositiveExtended {
 public:
  // Doubles from 2^kLowestBinade up to (not including) 2^(kHighestBinade + 1),
  // and +0. From such values the formulas' sums of up to eight terms and
  // quotients by up to 64 lie between 2^-38 and 2^17: two of them are never
  // 63 binades apart, so that a sum needs no more than 128 bits.
  static constexpr int kLowestBinade = -32;
  static constexpr int kHighestBinade = 9;

  static bool Admits(double value) noexcept {
    const auto bits = BitCast<std::uint64_t>(value);
    // A negative value, -0, an infinity or a NaN falls far outside the
    // window of biased exponents, which a subnormal and 0 fall below.
    const std::uint64_t window = (bits >> 52) - static_cast<std::uint64_t>(1023 + kLowestBinade);
    return bits == 0 || window <= static_cast<std::uint64_t>(kHighestBinade - kLowestBinade);
  }

  // Exact, for an admitted value.
  explicit PositiveExtended(double value) noexcept {
    const auto bits = BitCast<std::uint64_t>(value);
    const std::uint64_t zero_mask = portable::MaskIf(bits == 0);
    significand_ = (portable::kLeadingBit | (bits << 11)) & ~zero_mask;
    const int exponent = static_cast<int>(bits >> 52) - 1023 + kExtendedExponentBias;
    exponent_ = bits == 0 ? kZeroExponent : exponent;
  }

  // The value as PortableExtended's bits, and back (for tests: the bits must
  // be +0 or normal, and on the ground).
  ExtendedBits Bits() const noexcept {
    if (significand_ == 0) return {};
    return {static_cast<std::uint16_t>(exponent_), significand_};
  }
  static PositiveExtended FromBits(ExtendedBits bits) noexcept {
    PositiveExtended x;
    x.exponent_ = bits.significand == 0 ? kZeroExponent : bits.sign_exponent;
    x.significand_ = bits.significand;
    return x;
  }

  // Rounded once to the nearest double, ties to even: on this ground always
  // a normal double or +0.
  CECALC_ALWAYS_INLINE double ToDouble() const noexcept {
    const std::uint64_t kept = (significand_ >> 11) + static_cast<std::uint64_t>(portable::RoundsUp(
                                                          significand_ >> 11, significand_ << 53));
    // The double's biased exponent less one; a round up to 2^53 carries into
    // the exponent field, as it should.
    const auto exponent =
        static_cast<std::uint64_t>(exponent_ - (kExtendedExponentBias - 1023) - 1);
    const std::uint64_t bits = (exponent << 52) + kept;
    return BitCast<double>(bits & ~portable::MaskIf(significand_ == 0));
  }

  CECALC_ALWAYS_INLINE friend PositiveExtended operator+(PositiveExtended x,
                                                         PositiveExtended y) noexcept {
    // The larger exponent and the distance to the smaller, and the
    // significands of the two ordered so, all in arithmetic: which of two
    // operands is the larger depends on the data, and a branch on it would
    // be mispredicted half the time.
    const int difference = x.exponent_ - y.exponent_;
    const int y_above = difference >> 31;  // all ones when y is the larger
    const int exponent = x.exponent_ - (difference & y_above);
    // Within 62 binades unless the smaller is a zero, which any count leaves
    // zero.
    int count = (difference ^ y_above) - y_above;
    count = count < 63 ? count : 63;
    const std::uint64_t swap = portable::MaskIf(y_above != 0);
    const std::uint64_t exchanged = (x.significand_ ^ y.significand_) & swap;
    const std::uint64_t big = x.significand_ ^ exchanged;
    const std::uint64_t small = y.significand_ ^ exchanged;
    std::uint64_t high = big + (small >> count);
    std::uint64_t low = (small << (63 - count)) << 1;
    // A carry out of the top bit: one place right, the lost bit jammed.
    const auto carry = static_cast<unsigned>(high < big);
    const std::uint64_t carried = carry;
    low = (low >> carry) | (low & carried) | ((high << 63) & portable::MaskIf(carry != 0));
    high = (high >> carry) | (carried << 63);
    return Rounded(exponent + static_cast<int>(carry), high, low);
  }

  CECALC_ALWAYS_INLINE friend PositiveExtended operator/(PositiveExtended x,
                                                         SmallWholeNumber n) noexcept {
    const int exponent = x.exponent_ - n.exponent + kExtendedExponentBias;
    if (n.significand == portable::kLeadingBit) {  // a power of two: exact
      PositiveExtended q;
      q.exponent_ = exponent;
      q.significand_ = x.significand_;
      return q;
    }
    // The significand's quotient by n's is x * 2^(odd_bits - 1) / odd
    // with one more bit when that lies below 2^63, and the divisions by
    // the constant odd factor are the compiler's multiplications. x = a * odd
    // + b, so that the quotient's low bits come from b, which is small.
    const std::uint64_t odd = n.odd;
    const int scale = n.odd_bits - 1;
    const std::uint64_t a = x.significand_ / odd;
    const std::uint64_t b = (x.significand_ - a * odd) << scale;
    const std::uint64_t b_quotient = b / odd;
    const std::uint64_t quotient = (a << scale) + b_quotient;
    const std::uint64_t remainder = b - b_quotient * odd;
    // 1 when the quotient already has its leading bit (a zero stays zero).
    const auto in_place = static_cast<unsigned>(quotient >> 63);
    const unsigned more = in_place ^ 1;
    const std::uint64_t doubled = remainder << 1;
    const std::uint64_t next_bit = static_cast<std::uint64_t>(doubled >= odd) & more;
    const std::uint64_t significand = (quotient << more) | next_bit;
    const std::uint64_t rest = (remainder << more) - (odd & portable::MaskIf(next_bit != 0));
    // An odd divisor above 1 leaves no tie: up when the rest exceeds half.
    const bool up = (rest << 1) > odd;
    return RoundedUp(exponent - 1 + static_cast<int>(in_place), significand, up);
  }

  CECALC_ALWAYS_INLINE friend PositiveExtended operator*(SmallWholeNumber n,
                                                         PositiveExtended x) noexcept {
    return Product(n.exponent, n.significand, x);
  }

  // A product with a factor between 1/2 and 2 (Yurioka's A(C) lies between
  // 1/2 and 1), which keeps the result on the ground.
  CECALC_ALWAYS_INLINE friend PositiveExtended operator*(PositiveExtended factor,
                                                         PositiveExtended x) noexcept {
    return Product(factor.exponent_, factor.significand_, x);
  }

 private:
  PositiveExtended() noexcept = default;

  // Far below every value on the ground, and far enough above the int range's
  // end that the few operations of a formula cannot reach it.
  static constexpr int kZeroExponent = -(1 << 24);

  // A positive operand's exponent and significand times x.
  CECALC_ALWAYS_INLINE static PositiveExtended Product(int exponent, std::uint64_t significand,
                                                       PositiveExtended x) noexcept {
    // The product of two significands lies in [2^126, 2^128): one place
    // left when it lies below 2^127 (a zero stays zero).
    const wide::U128 product = wide::Multiply(significand, x.significand_);
    const auto shift = static_cast<int>(~product.high >> 63);
    const std::uint64_t high =
        (product.high << shift) | ((product.low >> 63) & static_cast<std::uint64_t>(shift));
    const std::uint64_t low = product.low << shift;
    return Rounded(x.exponent_ + exponent - kExtendedExponentBias + 1 - shift, high, low);
  }

  // To nearest, ties to even; a round up out of the top bit carries into the
  // exponent. No result here lies beyond the normal range.
  CECALC_ALWAYS_INLINE static PositiveExtended Rounded(int exponent, std::uint64_t significand,
                                                       std::uint64_t extra) noexcept {
    return RoundedUp(exponent, significand, portable::RoundsUp(significand, extra));
  }
  CECALC_ALWAYS_INLINE static PositiveExtended RoundedUp(int exponent, std::uint64_t significand,
                                                         bool up) noexcept {
    const std::uint64_t rounded = significand + static_cast<std::uint64_t>(up);
    const auto out = static_cast<unsigned>(rounded < significand);
    PositiveExtended x;
    x.exponent_ = exponent + static_cast<int>(out);
    x.significand_ = rounded | (static_cast<std::uint64_t>(out) << 63);
    return x;
  }

  int exponent_ = kZeroExponent;  // biased, as the format's
  std::uint64_t significand_ = 0;
};

inline double NarrowToDouble(PositiveExtended value) noexcept { return value.ToDouble(); }

}  // namespace cecalc
