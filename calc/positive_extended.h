// The x87 extended format's arithmetic on a narrow ground: values that are
// zero or positive and lie within a few dozen binades of 1, as the contents
// of a steel and the terms of the formulas built from them do. There every
// sum of two values is exact in 128 bits and no result comes near an
// infinity or a subnormal, so that an operation is the rounding step alone,
// with no test of signs, exponents, infinities or NaNs: each result has the
// very bits PortableExtended (and the x87 unit) gives, at a fraction of the
// work. The value is kept in 128-bit fixed point from the widening of the
// contents to the narrowing of the results: a sum is a 128-bit addition and
// a rounding at the place the sum's 64th bit stands; a quotient or a product
// takes the significand out, rounds as the format does and puts it back.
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
// (the 6 of "mn / 6", the 5 of "5 * b"): its binade, its odd factor and the
// reciprocal of that, worked out by the compiler.
struct SmallWholeNumber {
  // Implicit, so that the formulas read "mn / 6" as with Extended. constexpr,
  // not consteval: the clang of Debian's emscripten loses the value of a
  // consteval constructor run in an implicit conversion, so that in
  // WebAssembly every "mn / 6" divided by a zeroed number. The formulas'
  // operands are literals, which the optimiser folds all the same.
  constexpr SmallWholeNumber(int n)  // NOLINT(google-explicit-constructor)
      : whole(static_cast<std::uint64_t>(n)),
        binade(63 - std::countl_zero(whole)),
        odd(whole >> std::countr_zero(whole)) {
    // 2^(127 + w) / odd rounded up, w the odd factor's bits, so that it lies
    // in [2^127, 2^128): a long division in 32-bit digits of the
    // numerator, 2^(w - 1) followed by four zero digits (2^(w - 1) < odd).
    // An odd factor above 1 divides no power of two, so there is always a
    // remainder to round up.
    std::uint64_t rest = std::uint64_t{1} << (63 - std::countl_zero(odd));
    std::uint64_t digits[4] = {};
    for (std::uint64_t& digit : digits) {
      digit = (rest << 32) / odd;
      rest = (rest << 32) % odd;
    }
    reciprocal_low = ((digits[2] << 32) | digits[3]) + 1;
    reciprocal_high = ((digits[0] << 32) | digits[1]) + (reciprocal_low == 0 ? 1 : 0);
  }
  std::uint64_t whole;
  int binade;  // 2^binade <= whole < 2^(binade + 1)
  std::uint64_t odd;
  std::uint64_t reciprocal_high = 0;
  std::uint64_t reciprocal_low = 0;
};

class PositiveExtended {
 public:
  // Doubles from 2^kLowestBinade up to (not including) 2^(kHighestBinade + 1),
  // and +0. From such values the formulas' sums of up to eight terms and
  // quotients by up to 64 lie between 2^-38 and 2^17.
  static constexpr int kLowestBinade = -32;
  static constexpr int kHighestBinade = 9;

  // The value is held in fixed point, as the whole number value *
  // 2^kFractionBits in 128 bits (high : low). A value of the ground with its
  // 64-bit significand is a whole multiple of 2^-101 from 2^-38 on, and
  // below 2^25 the multiple fits, so that every value the formulas reach is
  // held exactly and the exact sum of two is a 128-bit addition. Every
  // value but 0 has a non-zero high word, with its leading bit in it.
  // (Values up to 2^25 would be held as well.)
  static constexpr int kFractionBits = 102;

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
    constexpr std::uint64_t kHidden = std::uint64_t{1} << 52;
    const std::uint64_t significand =
        ((bits & (kHidden - 1)) | kHidden) & ~portable::MaskIf(bits == 0);
    // significand * 2^(e - 52) with 2^e the double's binade, so that the
    // count is e + 50, from 18 to 59 (for 0 any count in range will do).
    const auto count = static_cast<int>(((bits >> 52) - (1023 - kFractionBits + 52)) & 63);
    *this = Placed(significand, count);
  }

  // The value as PortableExtended's bits, and back (for tests: the bits must
  // be +0 or normal, and on the ground).
  ExtendedBits Bits() const noexcept {
    const Unpacked x = Unpack();
    if (x.significand == 0) return {};
    return {static_cast<std::uint16_t>(x.last - kFractionBits + 63 + kExtendedExponentBias),
            x.significand};
  }
  static PositiveExtended FromBits(ExtendedBits bits) noexcept {
    if (bits.significand == 0) return {};
    return Placed(bits.significand,
                  bits.sign_exponent - kExtendedExponentBias - 63 + kFractionBits);
  }

  // Rounded once to the nearest double, ties to even: on this ground always
  // a normal double or +0.
  CECALC_ALWAYS_INLINE double ToDouble() const noexcept {
    const Unpacked x = Unpack();
    const std::uint64_t kept =
        (x.significand >> 11) +
        static_cast<std::uint64_t>(portable::RoundsUp(x.significand >> 11, x.significand << 53));
    // The double's biased exponent less one; a round up to 2^53 carries into
    // the exponent field, as it should.
    const auto exponent = static_cast<std::uint64_t>(x.last - kFractionBits + 63 + 1023 - 1);
    const std::uint64_t bits = (exponent << 52) + kept;
    return BitCast<double>(bits & ~portable::MaskIf(x.significand == 0));
  }

  CECALC_ALWAYS_INLINE friend PositiveExtended operator+(PositiveExtended x,
                                                         PositiveExtended y) noexcept {
    // Exact, and then rounded where the sum's 64 bits end.
    const std::uint64_t low = x.low_ + y.low_;
    const std::uint64_t high = x.high_ + y.high_ + static_cast<std::uint64_t>(low < x.low_);
    return Rounded(high, low);
  }

  CECALC_ALWAYS_INLINE friend PositiveExtended operator/(PositiveExtended x,
                                                         SmallWholeNumber n) noexcept {
    if (n.odd == 1) {  // a power of two: exact
      const int count = n.binade;
      if (count == 0) return x;
      PositiveExtended q;
      q.high_ = x.high_ >> count;
      q.low_ = (x.low_ >> count) | (x.high_ << (64 - count));
      return q;
    }
    const Unpacked u = x.Unpack();
    return Quotient(u.significand, u.last, n);
  }

  // n * x, exact in 128 bits on the ground, then rounded.
  CECALC_ALWAYS_INLINE friend PositiveExtended operator*(SmallWholeNumber n,
                                                         PositiveExtended x) noexcept {
    const wide::U128 low = wide::Multiply(x.low_, n.whole);
    return Rounded(x.high_ * n.whole + low.high, low.low);
  }

  // A product with a factor between 1/2 and 2 (Yurioka's A(C) lies between
  // 1/2 and 1), which keeps the result on the ground.
  CECALC_ALWAYS_INLINE friend PositiveExtended operator*(PositiveExtended factor,
                                                         PositiveExtended x) noexcept {
    const Unpacked f = factor.Unpack();
    const Unpacked u = x.Unpack();
    // The product of two significands lies in [2^126, 2^128): one place
    // left when it lies below 2^127 (a zero stays zero).
    const wide::U128 product = wide::Multiply(f.significand, u.significand);
    const auto shift = static_cast<int>(~product.high >> 63);
    const std::uint64_t high =
        (product.high << shift) | ((product.low >> 63) & static_cast<std::uint64_t>(shift));
    const std::uint64_t low = product.low << shift;
    // The product is (high : low) * 2^(f.last + u.last - shift - 2 *
    // kFractionBits), and high's last bit 64 places above low's.
    return PlacedRoundedUp(high, portable::RoundsUp(high, low),
                           f.last + u.last - kFractionBits + 64 - shift);
  }

 private:
  PositiveExtended() noexcept = default;

  // The 64-bit significand and where its last bit stands in the fixed point
  // (from 1 to 57 on the ground): value = significand * 2^(last -
  // kFractionBits). For 0 a zero significand.
  struct Unpacked {
    std::uint64_t significand;
    int last;
  };
  CECALC_ALWAYS_INLINE Unpacked Unpack() const noexcept {
    const int last = LastBit(high_);
    return {ShiftedRight(high_, low_, last), last};
  }

  // The place of a significand's last bit, 64 below the high word's leading
  // one: from 1 to 57 on the ground, and 1 for a zero high word.
  CECALC_ALWAYS_INLINE static int LastBit(std::uint64_t high) noexcept {
    return 64 - std::countl_zero(high | 1);
  }

  // The low 64 bits of (high : low) >> count, count from 1 to 63; and
  // significand << count in 128 bits, count from 0 to 63. In two single
  // shifts each: a double shift, which the compiler makes of a 128-bit
  // integer's, takes several steps on some processors.
  CECALC_ALWAYS_INLINE static std::uint64_t ShiftedRight(std::uint64_t high, std::uint64_t low,
                                                         int count) noexcept {
    return (high << (64 - count)) | (low >> count);
  }
  CECALC_ALWAYS_INLINE static PositiveExtended Placed(std::uint64_t significand,
                                                      int last) noexcept {
    // For a zero any count will do, and a zero's may lie outside 0 to 63.
    const int count = last & 63;
    PositiveExtended x;
    x.high_ = (significand >> 1) >> (63 - count);
    x.low_ = significand << count;
    return x;
  }

  // significand * 2^(last - kFractionBits) / n, n's odd factor above 1.
  CECALC_ALWAYS_INLINE static PositiveExtended Quotient(std::uint64_t significand, int last,
                                                        SmallWholeNumber n) noexcept {
    // The significand times the odd factor's reciprocal, in [2^190, 2^192)
    // for a significand with its leading bit. It exceeds the exact
    // significand * 2^(127 + w) / odd by less than 2^64, a 2^-62nd of a unit
    // at bit 126, while the exact quotient's fraction there, a whole number
    // of odd-ths, stays 1/odd or more below the next unit: bits 126 and up
    // are the exact quotient's. Its top 64 are the significand, and the bit
    // below decides the rounding alone: the exact quotient of a significand
    // by an odd number, the significand placed at least one bit up, is never
    // a tie.
    const wide::TopOfProduct product =
        wide::MultiplyTop(significand, n.reciprocal_high, n.reciprocal_low);
    const std::uint64_t quotient = product.top;
    const bool up = product.next_bit;
    const int shift = product.shift;
    // The quotient is significand * 2^(w - 1 + shift) / odd, and n = odd *
    // 2^(binade - w + 1).
    return PlacedRoundedUp(quotient, up, last - n.binade - shift);
  }

  // A rounded significand, up by one when up, in place: placed first and the
  // unit of its last place added, so that a round up out of the top bit is
  // the next power of two, which the fixed point holds as it is.
  CECALC_ALWAYS_INLINE static PositiveExtended PlacedRoundedUp(std::uint64_t significand, bool up,
                                                               int last) noexcept {
    const int count = last & 63;  // any count for a zero
    const std::uint64_t low = significand << count;
    PositiveExtended x;
    x.low_ = low + (static_cast<std::uint64_t>(up) << count);
    x.high_ = ((significand >> 1) >> (63 - count)) + static_cast<std::uint64_t>(x.low_ < low);
    return x;
  }

  // An exact (high : low) rounded to 64 significant bits, to nearest, ties to
  // even, at its last bit's place; a round up out of the top bit carries into
  // the next power of two, which the fixed point holds as it is.
  CECALC_ALWAYS_INLINE static PositiveExtended Rounded(std::uint64_t high,
                                                       std::uint64_t low) noexcept {
    // Half a unit of the last place, and the unit: one variable shift, as
    // every shift by a count that is not a constant asks for a register of
    // its own on some processors.
    const std::uint64_t half = std::uint64_t{1} << (63 - std::countl_zero(high | 1));
    const std::uint64_t unit = half + half;
    const auto odd = static_cast<std::uint64_t>((low & unit) != 0);
    // Past the last bit exactly when the bits below exceed half, or are half
    // with an odd last bit.
    const std::uint64_t up = low + (half - 1 + odd);
    PositiveExtended x;
    x.high_ = high + static_cast<std::uint64_t>(up < low);
    x.low_ = up & (std::uint64_t{0} - unit);
    return x;
  }

  std::uint64_t high_ = 0;
  std::uint64_t low_ = 0;
};

inline double NarrowToDouble(PositiveExtended value) noexcept { return value.ToDouble(); }

}  // namespace cecalc
