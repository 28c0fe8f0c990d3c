#include "calc/correctly_rounded.h"

#include <array>
#include <bit>
#include <boost/multiprecision/cpp_bin_float.hpp>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "calc/wide_integer.h"

namespace cecalc {
namespace {

using wide::U128;

constexpr std::uint64_t kLeadingBit = std::uint64_t{1} << 63;
// Half a unit in the last place, as the 64 bits below a significand.
constexpr std::uint64_t kHalfUnit = kLeadingBit;

ExtendedBits Pack(bool negative, int biased, std::uint64_t significand) {
  return {static_cast<std::uint16_t>((negative ? kExtendedSignBit : 0) | biased), significand};
}

// A finite non-zero extended value as significand (leading bit set) times
// 2^(exponent - 63).
struct Binary {
  bool negative;
  int exponent;
  std::uint64_t significand;
};

Binary Decompose(ExtendedBits bits) {
  const bool negative = (bits.sign_exponent & kExtendedSignBit) != 0;
  const int biased = bits.sign_exponent & kExtendedExponentMask;
  if (biased != 0) return {negative, biased - kExtendedExponentBias, bits.significand};
  const int shift = std::countl_zero(bits.significand);
  return {negative, 1 - kExtendedExponentBias - shift, bits.significand << shift};
}

// --- The settling rounding: one value rounded only when the interval of the
// approximation's error lies on one side of every rounding boundary. ---

// n (top bit set) times 2^scale approximates the result with a relative
// error below 2^-96, that is below 2^-32 of a unit in the last place of the
// 64-bit result: its low 64 bits, the fraction of that unit, must be further
// than that from one half. The result is in the normal range.
bool SettleFixed(bool negative, U128 n, int scale, ExtendedBits& out) {
  constexpr std::uint64_t kMargin = std::uint64_t{1} << 32;
  const std::uint64_t distance = n.low >= kHalfUnit ? n.low - kHalfUnit : kHalfUnit - n.low;
  if (distance <= kMargin) return false;
  std::uint64_t q = n.high;
  int biased = scale + 127 + kExtendedExponentBias;
  if (n.low > kHalfUnit && ++q == 0) {
    q = kLeadingBit;
    ++biased;
  }
  out = Pack(negative, biased, q);
  return true;
}

// --- Fixed point for the fast tanh: 128-bit unsigned numbers with two
// integer bits, value = n / 2^126; every step rounds down. ---

constexpr int kFractionBits = 126;
constexpr U128 kFixedOne = {std::uint64_t{1} << 62, 0};

constexpr bool IsZero(U128 a) { return a.high == 0 && a.low == 0; }
constexpr bool Less(U128 a, U128 b) {
  return a.high < b.high || (a.high == b.high && a.low < b.low);
}
constexpr U128 Add(U128 a, U128 b) {
  const std::uint64_t low = a.low + b.low;
  return {a.high + b.high + (low < a.low ? 1 : 0), low};
}
constexpr U128 Subtract(U128 a, U128 b) {
  return {a.high - b.high - (a.low < b.low ? 1 : 0), a.low - b.low};
}
// For count in [0, 127].
constexpr U128 ShiftRight(U128 a, int count) {
  if (count == 0) return a;
  if (count < 64) return {a.high >> count, (a.low >> count) | (a.high << (64 - count))};
  return {0, a.high >> (count - 64)};
}
constexpr U128 ShiftLeft(U128 a, int count) {
  if (count == 0) return a;
  if (count < 64) return {(a.high << count) | (a.low >> (64 - count)), a.low << count};
  return {a.low << (count - 64), 0};
}
constexpr int CountLeadingZeros(U128 a) {
  return a.high != 0 ? std::countl_zero(a.high) : 64 + std::countl_zero(a.low);
}

// a * b for a * b < 4: the 256-bit product, shifted down by 126.
constexpr U128 MultiplyFixed(U128 a, U128 b) {
  const U128 p00 = wide::Multiply(a.low, b.low);
  const U128 p01 = wide::Multiply(a.low, b.high);
  const U128 p10 = wide::Multiply(a.high, b.low);
  const U128 p11 = wide::Multiply(a.high, b.high);
  std::uint64_t carry = 0;
  std::uint64_t w1 = p00.high + p01.low;
  carry += w1 < p01.low ? 1 : 0;
  w1 += p10.low;
  carry += w1 < p10.low ? 1 : 0;
  std::uint64_t carry2 = 0;
  std::uint64_t w2 = p11.low + p01.high;
  carry2 += w2 < p01.high ? 1 : 0;
  w2 += p10.high;
  carry2 += w2 < p10.high ? 1 : 0;
  w2 += carry;
  carry2 += w2 < carry ? 1 : 0;
  const std::uint64_t w3 = p11.high + carry2;
  return {(w3 << 2) | (w2 >> 62), (w2 << 2) | (w1 >> 62)};
}

constexpr U128 DivideSmall(U128 a, std::uint64_t divisor) {
  const wide::QuotientRemainder high = wide::Divide(0, a.high, divisor);
  const wide::QuotientRemainder low = wide::Divide(high.remainder, a.low, divisor);
  return {high.quotient, low.quotient};
}

// Sums the alternating series 1 - t1 + t2 - ... with t_n = t_(n-1) * u / (n
// + offset), until the terms vanish: e^-u for offset 0, (1 - e^-u)/u for
// offset 1. u < 1; the error is a few units of 2^-126 per term.
constexpr U128 AlternatingSeries(U128 u, std::uint64_t offset) {
  U128 sum = kFixedOne;
  U128 term = kFixedOne;
  for (std::uint64_t n = 1;; ++n) {
    term = DivideSmall(MultiplyFixed(term, u), n + offset);
    if (IsZero(term)) return sum;
    sum = (n & 1) != 0 ? Subtract(sum, term) : Add(sum, term);
  }
}

// ln 2 with 120 fraction bits, rounded down, for the argument reduction.
constexpr U128 kLn2Q120 = {0x00B17217F7D1CF79, 0xABC9E3B39803F2F6};
constexpr int kReductionFractionBits = 120;
// 1 / kLn2Q120.high, as a double.
constexpr double kInverseLn2High = 1.0 / static_cast<double>(kLn2Q120.high);

// 1/d for d in [1, 2]: a double's quotient, within 2^-51.9 (the top word
// of d and its conversion to double each within 2^-53, the quotient within
// 2^-53, its truncation to 64 bits within 2^-62), then one Newton step
// y (2 - d y), which squares that error to below 2^-103.8 and adds two
// units of 2^-126 of its own. No division of integers.
U128 ReciprocalFixed(U128 d) {
  const double approximation = 0x1p62 / static_cast<double>(d.high);  // in [1/2, 1]
  const auto y0 = static_cast<std::uint64_t>(approximation * 0x1p63);
  const U128 y = {y0 >> 1, y0 << 63};
  const U128 dy = MultiplyFixed(d, y);  // near 1: 2 - dy is in (0, 2)
  return MultiplyFixed(y, Subtract(Add(kFixedOne, kFixedOne), dy));
}

// floor(2^126 / n!) for n in [0, count): each quotient of the one before
// rounded down is the quotient of the exact one rounded down.
template <std::size_t kCount>
constexpr std::array<U128, kCount> InverseFactorials(std::uint64_t first) {
  std::array<U128, kCount> out{};
  U128 value = kFixedOne;
  for (std::uint64_t n = 2; n <= first; ++n) value = DivideSmall(value, n);
  for (std::size_t n = 0; n < kCount; ++n) {
    out[n] = value;
    value = DivideSmall(value, first + 1 + n);
  }
  return out;
}

// e^-(i * 2^-shift) for i in [0, kCount), from the series, each within a
// few hundred units of 2^-126 (2^-118).
template <std::size_t kCount>
constexpr std::array<U128, kCount> ExponentialTable(int shift) {
  std::array<U128, kCount> out{};
  for (std::size_t i = 0; i < kCount; ++i) {
    out[i] = AlternatingSeries(ShiftLeft({0, i}, kFractionBits - shift), 0);
  }
  return out;
}

// e^-r = e^-(i/64) e^-(j/4096) e^-s, s < 2^-12, for r in [0, ln 2).
constexpr auto kExpSixtyFourths = ExponentialTable<45>(6);
constexpr auto kExpFourThousandNinetySixths = ExponentialTable<64>(12);
// 1/n! for the polynomial of e^-s: its first term left out, s^10/10! is
// below 2^-141.
constexpr auto kExpCoefficients = InverseFactorials<10>(0);
// 1/(n + 1)! for (1 - e^-u)/u = sum (-u)^n/(n + 1)!: below 2^-6 the first
// term left out, u^14/15!, is below 2^-124.
constexpr auto kExpm1Coefficients = InverseFactorials<14>(1);

// Horner's sum of c0 - s (c1 - s (c2 - ...)) for s < 1 and coefficients
// that fall faster than s grows them, so that no step goes below zero: each
// step is within two units of 2^-126 and the error before it shrinks by s.
template <std::size_t kCount>
U128 AlternatingPolynomial(const std::array<U128, kCount>& coefficients, U128 s) {
  U128 sum = coefficients[kCount - 1];
  for (std::size_t n = kCount - 1; n-- > 0;) sum = Subtract(coefficients[n], MultiplyFixed(s, sum));
  return sum;
}

// e^-r for r in [0, ln 2) with 126 fraction bits, within 2^-117 relative.
U128 ExpMinus(U128 r) {
  constexpr std::uint64_t kBelowSixtyFourth = (std::uint64_t{1} << 56) - 1;
  constexpr std::uint64_t kBelowFourThousandNinetySixth = (std::uint64_t{1} << 50) - 1;
  const auto i = static_cast<std::size_t>(r.high >> 56);
  const auto j = static_cast<std::size_t>((r.high & kBelowSixtyFourth) >> 50);
  const U128 s = {r.high & kBelowFourThousandNinetySixth, r.low};
  const U128 tables = MultiplyFixed(kExpSixtyFourths[i], kExpFourThousandNinetySixths[j]);
  return MultiplyFixed(tables, AlternatingPolynomial(kExpCoefficients, s));
}

// tanh(|x|) for 2^-33 <= |x| < 23 with u = 2|x| = significand * 2^(exponent
// - 63): below 2^-6 as u * h with h = g / (2 - u g), g = (1 - e^-u)/u,
// which keeps every bit of a small result; above, (1 - E)/(1 + E) with E =
// e^-u = 2^-k e^-r, u = k ln 2 + r, where 1 - E > 2^-6.1 loses at most
// seven bits of E's 117. Either way the result is within 2^-103 relative,
// chiefly the reciprocal's error, well inside what SettleFixed needs.
bool FastTanh(const Binary& u, ExtendedBits& out) {
  if (u.exponent < -6) {
    const U128 fixed_u = ShiftLeft({0, u.significand}, u.exponent + 63);
    const U128 g = AlternatingPolynomial(kExpm1Coefficients, fixed_u);
    const U128 h = MultiplyFixed(
        g, ReciprocalFixed(Subtract(Add(kFixedOne, kFixedOne), MultiplyFixed(fixed_u, g))));
    // u * h exactly, as 192 bits, then its top 128 bits.
    const U128 low = wide::Multiply(u.significand, h.low);
    const U128 high = wide::Multiply(u.significand, h.high);
    const std::uint64_t p0 = low.low;
    const std::uint64_t p1 = low.high + high.low;
    const std::uint64_t p2 = high.high + (p1 < high.low ? 1 : 0);
    const int shift = std::countl_zero(p2);
    const U128 top = shift == 0 ? U128{p2, p1}
                                : U128{(p2 << shift) | (p1 >> (64 - shift)),
                                       (p1 << shift) | (p0 >> (64 - shift))};
    return SettleFixed(u.negative, top, u.exponent - 125 - shift, out);
  }
  // u with 120 fraction bits: exact, as 2^-6 <= u < 64.
  const U128 wide_u = ShiftLeft({0, u.significand}, u.exponent + kReductionFractionBits - 63);
  // k from a double's product, within one of floor(u / ln 2) (u < 64, so
  // k < 93); the loops below make it exact. No division of integers.
  auto k = static_cast<std::uint64_t>(static_cast<double>(wide_u.high) * kInverseLn2High);
  auto multiple = [](std::uint64_t m) {
    const U128 low = wide::Multiply(kLn2Q120.low, m);
    return U128{kLn2Q120.high * m + low.high, low.low};
  };
  while (Less(wide_u, multiple(k))) --k;
  U128 r = Subtract(wide_u, multiple(k));
  while (!Less(r, kLn2Q120)) {
    r = Subtract(r, kLn2Q120);
    ++k;
  }
  // r is short of the true one by below k 2^-120 (ln 2's rounding), which
  // moves a result of at least tanh(ln 2 / 2) by below 2^-111.
  const U128 e = ShiftRight(ExpMinus(ShiftLeft(r, kFractionBits - kReductionFractionBits)),
                            static_cast<int>(k));
  const U128 q = MultiplyFixed(Subtract(kFixedOne, e), ReciprocalFixed(Add(kFixedOne, e)));
  const int shift = CountLeadingZeros(q);
  return SettleFixed(u.negative, ShiftLeft(q, shift), -kFractionBits - shift, out);
}

// 2^(i/20) with 126 fraction bits, rounded down.
constexpr U128 kTwentiethPowersOfTwo[20] = {
    {0x4000000000000000, 0x0000000000000000},  // 2^(0/20)
    {0x4241C7CFA60EB298, 0x8BB3FA2B794DEB91},  // 2^(1/20)
    {0x4497EFB894199098, 0xAA932AF42C4C74E7},  // 2^(2/20)
    {0x47032FACCAF7E300, 0x0D0FAA8EA0539EDE},  // 2^(3/20)
    {0x4984461AEB99D25A, 0x94879081D8387D73},  // 2^(4/20)
    {0x4C1BF828C6DC54B7, 0xA356918C17217B7B},  // 2^(5/20)
    {0x4ECB11EFFE0CA386, 0xF278B86947CADCA4},  // 2^(6/20)
    {0x519266BCC6C01A75, 0x3C105191F2EB294B},  // 2^(7/20)
    {0x5472D14EE54DB115, 0xA4EA11DB2E5ADE00},  // 2^(8/20)
    {0x576D341CF1E4815C, 0x7123FE2F8E02CD2F},  // 2^(9/20)
    {0x5A827999FCEF3242, 0x2CBEC4D9BAA55F4F},  // 2^(10/20)
    {0x5DB3947DA82EDFCD, 0xBEA9389CAB5CD267},  // 2^(11/20)
    {0x6101800ECAB971AE, 0x64D1CC83AB84CDD6},  // 2^(12/20)
    {0x646D4070B6CF7AF1, 0x5EE35D6A6819CDA4},  // 2^(13/20)
    {0x67F7E2F3394CF5C7, 0xDD135D76AAA57361},  // 2^(14/20)
    {0x6BA27E656B4EB57A, 0x1CD345DCC8169FEF},  // 2^(15/20)
    {0x6F6E336B6F848085, 0x3D874C2C9FEA59FF},  // 2^(16/20)
    {0x735C2CD7358DB1C6, 0x9FADB1597A5B549A},  // 2^(17/20)
    {0x776DA0045EAC4836, 0x82E2C48384D5682D},  // 2^(18/20)
    {0x7BA3CD376010BA3F, 0x58B78BE73B63A8D6},  // 2^(19/20)
};

// A fixed-point value in [1, 2) and a power of two.
struct Scaled {
  U128 value;
  int exponent;
};

Scaled MultiplyScaled(Scaled a, Scaled b) {
  U128 product = MultiplyFixed(a.value, b.value);  // in [1, 4)
  int exponent = a.exponent + b.exponent;
  if ((product.high >> 63) != 0) {
    product = ShiftRight(product, 1);
    ++exponent;
  }
  return {product, exponent};
}

// x^(7/20) for x = significand * 2^(exponent - 63) > 0: with x^7 = s 2^(20q +
// i), s in [1, 2) and i in [0, 20), the power is 2^q 2^(i/20) s^(1/20), and
// s^(1/20) is s w^19 where w = s^(-1/20) comes from Newton's steps
// w += w (1 - s w^20) / 20, which need no division.
bool FastPower(const Binary& x, ExtendedBits& out) {
  const Scaled m = {ShiftLeft({0, x.significand}, 63), x.exponent};
  const Scaled m2 = MultiplyScaled(m, m);
  const Scaled m7 = MultiplyScaled(MultiplyScaled(MultiplyScaled(m2, m2), m2), m);
  const int q = m7.exponent >= 0 ? m7.exponent / 20 : -((19 - m7.exponent) / 20);
  const auto i = static_cast<std::size_t>(m7.exponent - 20 * q);
  const U128 s = m7.value;
  // A start within 10^-3 (a chord of s^(-1/20)); six steps take that below
  // 2^-110, where the rounding of the steps themselves is all that is left.
  U128 w = Subtract(kFixedOne, DivideSmall(Subtract(s, kFixedOne), 30));
  U128 w2;
  U128 w16;
  for (int step = 0; step < 6; ++step) {
    w2 = MultiplyFixed(w, w);
    const U128 w4 = MultiplyFixed(w2, w2);
    w16 = MultiplyFixed(MultiplyFixed(w4, w4), MultiplyFixed(w4, w4));
    const U128 t = MultiplyFixed(s, MultiplyFixed(w16, w4));
    const bool below = Less(t, kFixedOne);
    const U128 correction =
        DivideSmall(MultiplyFixed(w, below ? Subtract(kFixedOne, t) : Subtract(t, kFixedOne)), 20);
    w = below ? Add(w, correction) : Subtract(w, correction);
  }
  w2 = MultiplyFixed(w, w);
  const U128 w4 = MultiplyFixed(w2, w2);
  w16 = MultiplyFixed(MultiplyFixed(w4, w4), MultiplyFixed(w4, w4));
  const U128 root = MultiplyFixed(s, MultiplyFixed(MultiplyFixed(w16, w2), w));
  const U128 power = MultiplyFixed(kTwentiethPowersOfTwo[i], root);
  const int shift = CountLeadingZeros(power);
  return SettleFixed(false, ShiftLeft(power, shift), q - kFractionBits - shift, out);
}

// --- Boost.Multiprecision, for the retries ---

template <unsigned kBits>
using BigFloat = boost::multiprecision::number<
    boost::multiprecision::cpp_bin_float<kBits, boost::multiprecision::digit_base_2>,
    boost::multiprecision::et_off>;

// Bits of the working precision given up to the error of the functions.
constexpr int kBigMarginBits = 32;

template <unsigned kBits>
BigFloat<kBits> ToBig(const Binary& x) {
  BigFloat<kBits> value = ldexp(BigFloat<kBits>(x.significand), x.exponent - 63);
  return x.negative ? -value : value;
}

// y (finite, non-zero, in the normal range) with a relative error below
// 2^-(kBits - kBigMarginBits).
template <unsigned kBits>
bool SettleBig(const BigFloat<kBits>& y, ExtendedBits& out) {
  using Big = BigFloat<kBits>;
  const bool negative = y < 0;
  int exponent = 0;
  const Big scaled = ldexp(frexp(abs(y), &exponent), 64);  // in [2^63, 2^64)
  const Big whole = floor(scaled);
  const Big fraction = scaled - whole;  // exact: of the unit in the last place
  const Big margin = ldexp(Big(1), 64 - static_cast<int>(kBits) + kBigMarginBits);
  if (abs(fraction - Big(0.5)) <= margin) return false;
  auto q = whole.template convert_to<std::uint64_t>();
  int biased = exponent - 1 + kExtendedExponentBias;
  if (fraction > Big(0.5) && ++q == 0) {
    q = kLeadingBit;
    ++biased;
  }
  out = Pack(negative, biased, q);
  return true;
}

template <unsigned kBits>
bool BigTanh(const Binary& x, ExtendedBits& out) {
  return SettleBig<kBits>(tanh(ToBig<kBits>(x)), out);
}

template <unsigned kBits>
bool BigPower(const Binary& x, ExtendedBits& out) {
  return SettleBig<kBits>(exp(log(ToBig<kBits>(x)) * 7 / 20), out);
}

// The precisions of the retries: a result this close to a boundary at 1024
// bits is not expected among the extended values at all, and is then taken
// as the last rounding gives it.
bool TanhAt(const Binary& x, unsigned bits, ExtendedBits& out) {
  switch (bits) {
    case 256:
      return BigTanh<256>(x, out);
    case 512:
      return BigTanh<512>(x, out);
    default:
      return BigTanh<1024>(x, out);
  }
}

constexpr ExtendedBits kDefaultNan = {0xFFFF, 0xC000000000000000};

}  // namespace

Extended TanhExtended(Extended x) {
  const ExtendedBits bits = ExtendedToBits(x);
  if (IsNan(x)) return x;
  const bool negative = SignBit(x);
  if (IsInf(x)) return negative ? Extended(-1) : Extended(1);
  if (x == 0) return x;
  const Binary b = Decompose(bits);
  // Below 2^-33, tanh(x) = x (1 - x^2/3 + ...) lies within a quarter of the
  // unit below x: x itself is the nearest. From 23 on, 1 - tanh(x) < 2e^-46
  // is below half the unit under 1.
  if (b.exponent < -33) return x;
  if (!(Abs(x) < Extended(23))) return negative ? Extended(-1) : Extended(1);
  ExtendedBits out;
  if (FastTanh({negative, b.exponent + 1, b.significand}, out)) return ExtendedFromBits(out);
  for (unsigned precision : {256U, 512U}) {
    if (TanhAt(b, precision, out)) return ExtendedFromBits(out);
  }
  TanhAt(b, 1024, out);
  return ExtendedFromBits(out);
}

Extended PowerSevenTwentieths(double x) {
  if (std::isnan(x) || x < 0) return ExtendedFromBits(kDefaultNan);
  if (x == 0) return 0;
  if (std::isinf(x)) return x;
  const Binary b = Decompose(ExtendedToBits(Extended(x)));
  ExtendedBits out;
  if (FastPower(b, out) || BigPower<256>(b, out) || BigPower<512>(b, out)) {
    return ExtendedFromBits(out);
  }
  BigPower<1024>(b, out);
  return ExtendedFromBits(out);
}

namespace detail {
bool TanhAtPrecision(Extended x, unsigned bits, Extended& result) {
  ExtendedBits out;
  if (!TanhAt(Decompose(ExtendedToBits(x)), bits, out)) return false;
  result = ExtendedFromBits(out);
  return true;
}

bool TanhFastPath(Extended x, Extended& result) {
  const Binary b = Decompose(ExtendedToBits(x));
  ExtendedBits out;
  if (!FastTanh({b.negative, b.exponent + 1, b.significand}, out)) return false;
  result = ExtendedFromBits(out);
  return true;
}
}  // namespace detail

}  // namespace cecalc
