#include "calc/number_text.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "calc/errors.h"
#include "calc/portability.h"
#include "calc/power_of_ten.h"
#include "calc/wide_integer.h"

namespace cecalc {
namespace {

std::string InvalidTextMessage(std::string_view text) {
  std::string message;
  message.reserve(text.size() + 40);
  message += '\'';
  message += text;
  message += "' is not a valid floating point value";
  return message;
}

[[noreturn]] CECALC_NOINLINE CECALC_COLD void ThrowInvalidText(std::string_view text) {
  throw EConvertError(InvalidTextMessage(text));
}

constexpr bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// An exponent stops taking digits once it has reached this value.
constexpr int kExponentDigitsStopAt = 500;

// Digits up to this count fit a 64-bit integer exactly (10^19 - 1 < 2^64), and
// building M in extended arithmetic is exact over the same range, so the
// integer form gives the identical value, faster.
constexpr std::int64_t kExactIntegerDigits = 19;

constexpr unsigned Digit(char c) noexcept { return static_cast<unsigned>(c - '0'); }

// Exact: an extended significand holds all 64 bits.
Extended ToExtended(std::uint64_t n) noexcept {
  // The signed conversion is a single instruction; the unsigned one is not.
  if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return static_cast<Extended>(static_cast<std::int64_t>(n));
  }
  return static_cast<Extended>(n);
}

// M for more than 19 digits: exact integer arithmetic for as long as it is
// exact, then one rounded multiplication and one rounded addition per digit.
// Leading zeros add nothing.
CECALC_NOINLINE Extended BuildLongMantissa(const char* integer_begin, const char* integer_end,
                                           const char* fraction_begin,
                                           const char* fraction_end) noexcept {
  std::uint64_t exact = 0;
  int significant = 0;
  Extended m = 0;
  bool rounding = false;
  auto take = [&](char c) {
    const unsigned digit = Digit(c);
    if (rounding) {
      m = m * 10;
      m = m + static_cast<Extended>(digit);
    } else if (significant < kExactIntegerDigits) {
      exact = exact * 10 + digit;
      significant += exact != 0 ? 1 : 0;
    } else {
      m = ToExtended(exact) * 10;
      m = m + static_cast<Extended>(digit);
      rounding = true;
    }
  };
  for (const char* q = integer_begin; q != integer_end; ++q) take(*q);
  for (const char* q = fraction_begin; q != fraction_end; ++q) take(*q);
  return rounding ? m : ToExtended(exact);
}

}  // namespace

namespace {

// A text's number as read, before any rounding: the mantissa's digits and
// the power of ten they are scaled by.
struct ScannedText {
  bool negative = false;
  std::uint64_t exact = 0;  // the digits' integer, when there are at most 19
  const char* integer_begin = nullptr;
  const char* integer_end = nullptr;
  const char* fraction_begin = nullptr;
  const char* fraction_end = nullptr;
  std::int64_t scale = 0;  // the exponent less the fraction digits

  bool ExactFits() const noexcept {
    return (integer_end - integer_begin) + (fraction_end - fraction_begin) <= kExactIntegerDigits;
  }
};

// The scan: false for a text that is not a number. Inline, so that every
// caller keeps its speed.
inline bool Scan(std::string_view text, char decimal_separator, ScannedText& out) noexcept {
  const char* p = text.data();
  const char* const end = p + text.size();

  while (p != end && *p == ' ') ++p;

  if (p != end && (*p == '+' || *p == '-')) {
    out.negative = *p == '-';
    ++p;
  }

  // Mantissa: digits, then optionally the separator and more digits; at
  // least one character of the two kinds. The digits are accumulated as they
  // are scanned (wrapping is harmless: the sum is only used for up to 19
  // digits, where it is exact).
  std::uint64_t exact = 0;
  out.integer_begin = p;
  for (; p != end && IsDigit(*p); ++p) exact = exact * 10 + Digit(*p);
  out.integer_end = p;
  out.fraction_begin = p;
  bool have_separator = false;
  if (p != end && *p == decimal_separator) {
    have_separator = true;
    out.fraction_begin = ++p;
    for (; p != end && IsDigit(*p); ++p) exact = exact * 10 + Digit(*p);
  }
  out.fraction_end = p;
  out.exact = exact;
  if (out.integer_begin == out.integer_end && !have_separator) return false;

  int exponent = 0;
  bool negative_exponent = false;
  if (p != end && (*p == 'E' || *p == 'e')) {
    ++p;
    if (p != end && (*p == '+' || *p == '-')) {
      negative_exponent = *p == '-';
      ++p;
    }
    while (p != end && IsDigit(*p) && exponent < kExponentDigitsStopAt) {
      exponent = exponent * 10 + (*p - '0');
      ++p;
    }
  }

  while (p != end && *p == ' ') ++p;
  if (p != end) return false;
  out.scale = (negative_exponent ? -exponent : exponent) - (out.fraction_end - out.fraction_begin);
  return true;
}

// The value of a scanned text: false beyond the extended range.
inline bool Convert(const ScannedText& scanned, Extended& result) noexcept {
  // M is the integer of all mantissa digits, built as M = M * 10 + d with
  // each operation rounded to extended.
  Extended mantissa;
  if (scanned.ExactFits()) [[likely]] {
    mantissa = ToExtended(scanned.exact);
  } else {
    mantissa = BuildLongMantissa(scanned.integer_begin, scanned.integer_end, scanned.fraction_begin,
                                 scanned.fraction_end);
    if (IsInf(mantissa)) return false;
  }
  const Extended value = ScaleByPowerOfTen(mantissa, scanned.scale);
  // Dividing a finite M cannot overflow; only a positive scale can.
  if (scanned.scale > 0 && IsInf(value)) return false;
  result = scanned.negative ? -value : value;
  return true;
}

// The reading itself: false for a text that is not a number, or a value
// beyond the extended range.
inline bool Parse(std::string_view text, char decimal_separator, Extended& result) noexcept {
  ScannedText scanned;
  return Scan(text, decimal_separator, scanned) && Convert(scanned, result);
}

// 5^k for k from 1 to 19 as its reciprocal 2^(127 + w) / 5^k rounded up, w
// the bits of 5^k, so that it lies in [2^127, 2^128): 10^k = 5^k * 2^k, and
// a quotient by 5^k is two multiplications.
struct FivePowerReciprocal {
  std::uint64_t high;
  std::uint64_t low;
  int bits;  // w
};

constexpr std::array<FivePowerReciprocal, 20> MakeFivePowerReciprocals() {
  std::array<FivePowerReciprocal, 20> table{};
  std::uint64_t power = 1;
  for (std::size_t k = 1; k < table.size(); ++k) {
    power *= 5;
    const int bits = 64 - std::countl_zero(power);
    // 2^(w - 1) * 2^128 divided in 64-bit digits, the top one below 5^k. A
    // power of five divides no power of two: there is always a remainder.
    const wide::QuotientRemainder top =
        wide::halves::Divide(std::uint64_t{1} << (bits - 1), 0, power);
    const wide::QuotientRemainder next = wide::halves::Divide(top.remainder, 0, power);
    const std::uint64_t low = next.quotient + 1;
    table[k] = {top.quotient + (low == 0 ? 1 : 0), low, bits};
  }
  return table;
}

constexpr std::array<FivePowerReciprocal, 20> kFivePowerReciprocals = MakeFivePowerReciprocals();

// The double a scanned text is stored as, worked out in integers where it
// can be: M / 10^k rounded to 64 bits as the extended division rounds it,
// then to 53 as the narrowing store rounds that (both to nearest, ties to
// even; the second rounding sees only the first's result, as the hardware
// does). M fits 64 bits, and for k up to 19 the quotient by 5^k comes from
// the product of M and 5^k's reciprocal: the product exceeds M * 2^(127 + w)
// / 5^k by less than 2^64, a 2^-62nd of a unit at its bit 126, while the
// exact quotient's fraction there, a whole number of 5^k-ths, stays at
// least 1/5^k (above 2^-45) below the next unit, so that its top 64 bits and
// the bit below are the exact quotient's. That bit alone rounds to 64 bits:
// the quotient of a whole number by an odd one is never a tie. False for
// other texts: the extended code takes them.
[[maybe_unused]] inline bool StoredDoubleInIntegers(const ScannedText& scanned,
                                                    double& result) noexcept {
  if (!scanned.ExactFits() || scanned.scale > 0 || scanned.scale < -19) [[unlikely]] {
    return false;
  }
  constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
  const std::uint64_t sign = scanned.negative ? kSign : 0;
  if (scanned.exact == 0) {
    result = std::bit_cast<double>(sign);
    return true;
  }
  const auto k = static_cast<std::size_t>(-scanned.scale);
  const int m_shift = std::countl_zero(scanned.exact);
  // M / 10^k = q * 2^binary.
  std::uint64_t q = scanned.exact << m_shift;
  int binary = -m_shift - static_cast<int>(k);
  if (k != 0) [[likely]] {
    const FivePowerReciprocal& reciprocal = kFivePowerReciprocals[k];
    // The quotient is q * 2^(w - 1 + shift) / 5^k.
    const wide::TopOfProduct product = wide::MultiplyTop(q, reciprocal.high, reciprocal.low);
    const std::uint64_t quotient = product.top;
    const int shift = product.shift;
    const auto up = static_cast<std::uint64_t>(product.next_bit);
    // To 64 bits; a round up out of the top bit is the next power of two.
    const std::uint64_t rounded = quotient + up;
    const auto out = static_cast<unsigned>(rounded < quotient);
    q = rounded | (static_cast<std::uint64_t>(out) << 63);
    binary += static_cast<int>(out) - (reciprocal.bits - 1 + shift);
  }
  // To 53 bits: the 11 bits below.
  constexpr std::uint64_t kDropped = 0x7FF;
  constexpr std::uint64_t kHalfDropped = 0x400;
  const std::uint64_t dropped = q & kDropped;
  std::uint64_t significand = q >> 11;
  significand += static_cast<std::uint64_t>(dropped > kHalfDropped) |
                 (static_cast<std::uint64_t>(dropped == kHalfDropped) & significand & 1);
  binary += 11;
  constexpr std::uint64_t kHidden = std::uint64_t{1} << 52;
  if (significand == 2 * kHidden) {
    significand = kHidden;
    ++binary;
  }
  // significand * 2^binary, with 2^52 <= significand < 2^53; from 10^-19
  // to below 10^19, always a normal double.
  const int biased_exponent = binary + 52 + 1023;
  const auto biased = static_cast<std::uint64_t>(biased_exponent);
  result = std::bit_cast<double>(sign | (biased << 52) | (significand - kHidden));
  return true;
}

// The usual short field ("0.25271", "1.14", "12"): up to nine bytes of
// digits with at most one separator and at least one digit, and nothing
// else. Reads 16 bytes from the text's start, eight at a time, and finds the
// separator and any other byte with no branch per byte. False for any other
// text (a sign, a space, an exponent, more bytes): the scan takes those.
inline bool ScanShort(std::string_view text, char decimal_separator, ScannedText& out) noexcept {
  if constexpr (std::endian::native != std::endian::little) {
    return false;
  } else {
    const std::size_t n = text.size();
    // A space, a sign or a digit as the separator reads otherwise.
    if (n == 0 || n > 9 || decimal_separator == ' ' || decimal_separator == '+' ||
        decimal_separator == '-' || IsDigit(decimal_separator)) {
      return false;
    }
    std::uint64_t words[2];
    std::memcpy(words, text.data(), 16);
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    // Digits become 0 to 9, every other byte 10 or more.
    const std::uint64_t x0 = words[0] ^ (kOnes * '0');
    const std::uint64_t x1 = words[1] ^ (kOnes * '0');
    // Bytes of 10 or more get their top bit (no carry between bytes).
    auto others = [](std::uint64_t x) {
      return (((x & (kOnes * 0x7F)) + kOnes * 0x76) | x) & (kOnes * 0x80);
    };
    const std::uint64_t in0 = n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
    const std::uint64_t in1 = n == 9 ? 0xFF : 0;
    const std::uint64_t other0 = others(x0) & in0;
    const std::uint64_t other1 = others(x1) & in1;
    std::uint64_t digits;
    std::size_t count;
    std::size_t point = n;  // where the separator stands
    if ((other0 | other1) == 0) {
      if (n == 9) return false;
      digits = x0;
      count = n;
    } else {
      // One other byte, the separator, among the first eight.
      if (other1 != 0 || (other0 & (other0 - 1)) != 0) return false;
      point = static_cast<std::size_t>(std::countr_zero(other0)) / 8;
      if (text[point] != decimal_separator || n == 1) return false;
      const std::uint64_t before = (std::uint64_t{1} << (8 * point)) - 1;
      // The separator's byte taken out: the bytes after it move down one.
      digits = (x0 & before) | ((x0 >> 8) & ~before) | (x1 << 56);
      count = n - 1;
    }
    // The digits to the top of the word, zeros below: the lowest byte is
    // the first digit of eight.
    if (count < 8) digits <<= 8 * (8 - count);
    digits = ((digits & 0x0F0F0F0F0F0F0F0F) * 2561) >> 8;
    digits = ((digits & 0x00FF00FF00FF00FF) * 6553601) >> 16;
    digits = ((digits & 0x0000FFFF0000FFFF) * 42949672960001) >> 32;
    const char* const begin = text.data();
    out.exact = digits;
    out.integer_begin = begin;
    out.integer_end = begin + point;
    out.fraction_begin = point < n ? begin + point + 1 : begin + n;
    out.fraction_end = begin + n;
    out.scale = -(out.fraction_end - out.fraction_begin);
    return true;
  }
}

}  // namespace

double ParseNumberTextAsDouble(std::string_view text, char decimal_separator, TextPadding padding) {
  ScannedText scanned;
  [[maybe_unused]] double result = 0;
  if (padding == TextPadding::kReadAhead && ScanShort(text, decimal_separator, scanned))
      [[likely]] {
#if CECALC_PORTABLE_EXTENDED
    if (StoredDoubleInIntegers(scanned, result)) return result;
#else
    // The x87 unit divides faster than the integer code: one division,
    // exact operands, and the store rounds.
    return static_cast<double>(ToExtended(scanned.exact) /
                               kPowerOfTenUnits[static_cast<std::size_t>(-scanned.scale)]);
#endif
  }
  return ParseNumberTextAsDouble(text, decimal_separator);
}

double ParseNumberTextAsDouble(std::string_view text, char decimal_separator) {
  ScannedText scanned;
  if (!Scan(text, decimal_separator, scanned)) [[unlikely]] {
    ThrowInvalidText(text);
  }
#if CECALC_PORTABLE_EXTENDED
  // Where the extended type is integer code, the integers here are faster.
  double result;
  if (StoredDoubleInIntegers(scanned, result)) [[likely]] {
    return result;
  }
#endif
  Extended value;
  if (!Convert(scanned, value)) ThrowInvalidText(text);
  return NarrowToDouble(value);
}

void CheckNumberText(std::string_view text, char decimal_separator, TextPadding padding) {
  ScannedText scanned;
  if (padding == TextPadding::kReadAhead && ScanShort(text, decimal_separator, scanned)) return;
  if (!Scan(text, decimal_separator, scanned)) [[unlikely]] {
    ThrowInvalidText(text);
  }
  // Up to 19 digits scaled down is a finite value; the rest needs computing.
  Extended value;
  if (!(scanned.ExactFits() && scanned.scale <= 0) && !Convert(scanned, value)) {
    ThrowInvalidText(text);
  }
}

Extended ParseNumberText(std::string_view text, char decimal_separator) {
  Extended value;
  if (!Parse(text, decimal_separator, value)) [[unlikely]] {
    ThrowInvalidText(text);
  }
  return value;
}

NumberTextResult ReadNumberText(std::string_view text, char decimal_separator) {
  NumberTextResult result;
  result.ok = Parse(text, decimal_separator, result.value);
  if (!result.ok) {
    result.value = 0;
    result.error = InvalidTextMessage(text);
  }
  return result;
}

// Out of line and cold, so the inline narrowing stays small; the error
// object records this function's caller chain, the code that narrowed.
CECALC_NOINLINE CECALC_COLD void ThrowOverflow() { throw EOverflow(); }

namespace {

constexpr std::int64_t kPow10_14 = 100'000'000'000'000;
constexpr std::int64_t kPow10_15 = 1'000'000'000'000'000;
constexpr std::int64_t kPow10_17 = 100'000'000'000'000'000;
constexpr std::int64_t kPow10_18 = 1'000'000'000'000'000'000;

// The 18 significant digits of |x| as an integer S in [10^17, 10^18), and the
// decimal exponent E with |x| ~ 0.S * 10^E.
struct Digits18 {
  std::int64_t s;
  int exponent;
};

// S for the estimate of E, and the estimate one up when it proves one too
// low. With 2^e <= |x| < 2^(e+1), S stays below 2 * 10^18 < 2^63 even then.
inline std::int64_t ScaledDigits(Extended magnitude, int& estimate) noexcept {
  std::int64_t s = RoundToInt64(ScaleByPowerOfTen(magnitude, 18 - estimate));
  if (s >= kPow10_18) [[unlikely]] {  // estimate one too low
    s = RoundToInt64(static_cast<Extended>(s) / 10);
    ++estimate;
  }
  return s;
}

// The second try, out of line: it is rare.
CECALC_NOINLINE std::int64_t ScaledDigitsAgain(Extended magnitude, int& estimate) noexcept {
  return ScaledDigits(magnitude, estimate);
}

inline Digits18 EighteenDigits(Extended magnitude) noexcept {
  const int e = BinaryExponent(magnitude);
  // 19728 / 65536 is log10(2) to within 2^-17; the floor may land one too low
  // or one too high, and both cases are corrected. The shift floors towards
  // minus infinity for negative e too.
  int E = ((e * 19728) >> 16) + 1;
  std::int64_t s = ScaledDigits(magnitude, E);
  if (s < kPow10_17) [[unlikely]] {  // estimate one too high
    --E;
    s = ScaledDigitsAgain(magnitude, E);
  }
  return {s, E};
}

// Eight decimal digits of n < 10^8 as eight characters, the first digit in
// the lowest byte (the order in memory of a little-endian load): n splits
// into two halves of four digits, each into two pairs, each pair into two
// digits, all lanes at once; each split is a multiplication by a reciprocal
// that is exact over its lane's range.
constexpr std::uint64_t EightDigitCharacters(std::uint32_t n) noexcept {
  const std::uint64_t halves = (n / 10000) | (std::uint64_t{n % 10000} << 32);
  const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007F;
  const std::uint64_t pairs = hundreds | ((halves - hundreds * 100) << 16);
  const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000F;
  const std::uint64_t digits = tens | ((pairs - tens * 10) << 8);
  return digits | 0x3030303030303030;
}

static_assert(EightDigitCharacters(12345678) == 0x3837363534333231);
static_assert(EightDigitCharacters(9999999) == 0x3939393939393930);
static_assert(EightDigitCharacters(0) == 0x3030303030303030);

constexpr std::uint64_t kZeroCharacters = 0x3030303030303030;

inline void StoreCharacters(char* out, std::uint64_t characters) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &characters, 8);
  } else {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(characters >> (8 * i));
  }
}

// How many of eight characters, stored as above, come before a run of '0'
// up to the last: 0 when all are '0'.
inline int LengthBeforeZeros(std::uint64_t characters) noexcept {
  const std::uint64_t others = characters ^ kZeroCharacters;
  return others == 0 ? 0 : 8 - std::countl_zero(others) / 8;
}

// The 18 digits of a positive normal double, worked out in integers: the
// double times the power of ten, rounded to 64 bits as the extended
// multiplication rounds it, then to an integer as the store rounds it (both
// to nearest, ties to even). Widening the double is exact and so is every
// step here, so the digits are those of the extended code, bit for bit.
// False where that code takes another way (a scale outside the units table,
// the first estimate of E too high); the caller then runs it.
inline bool EighteenDigitsOfDouble(std::uint64_t bits, Digits18& out) noexcept {
  constexpr int kDoubleBias = 1023;
  constexpr int kFractionBits = 52;
  const auto biased = static_cast<int>(bits >> kFractionBits);
  const int e = biased - kDoubleBias;
  int E = ((e * 19728) >> 16) + 1;
  const int n = 18 - E;
  if (n < 0 || n >= kUnitsMaxExclusive) [[unlikely]]
    return false;
  constexpr std::uint64_t kHidden = std::uint64_t{1} << kFractionBits;
  // The significand with its leading bit on top, times 2^(e - 63).
  const std::uint64_t m = ((bits & (kHidden - 1)) | kHidden) << (63 - kFractionBits);
  const ExtendedBits power = kPowerOfTenUnitBits[n];
  const int power_exponent = (power.sign_exponent & kExtendedExponentMask) - kExtendedExponentBias;
  // Two significands in [2^63, 2^64): the product is in [2^126, 2^128).
  const wide::U128 product = wide::Multiply(m, power.significand);
  // Either way half the time: the choices below are arithmetic, not branches.
  const auto normalise = static_cast<unsigned>(1 - (product.high >> 63));
  std::uint64_t rounded = (product.high << normalise) | ((product.low >> 63) & normalise);
  const std::uint64_t rest = product.low << normalise;
  // rounded * 2^k is the extended product.
  int k = e + power_exponent - 62 - static_cast<int>(normalise);
  constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
  rounded += static_cast<std::uint64_t>(rest > kHalf) |
             (static_cast<std::uint64_t>(rest == kHalf) & rounded & 1);
  if (rounded == 0) [[unlikely]] {  // carried out of the top bit
    rounded = kHalf;
    ++k;
  }
  // S < 2 * 10^18 < 2^61 lies below 2^63: a shift of 1 to 63.
  if (k >= 0 || k < -63) [[unlikely]]
    return false;
  const int shift = -k;
  std::uint64_t s = rounded >> shift;
  const std::uint64_t dropped = rounded & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  s += static_cast<std::uint64_t>(dropped > half) |
       (static_cast<std::uint64_t>(dropped == half) & s & 1);
  if (s >= static_cast<std::uint64_t>(kPow10_18)) {
    // The estimate one too low: S / 10 rounded to extended keeps at least
    // six fraction bits, too few to move a tenth across one half, so its
    // rounding to an integer is that of the exact quotient.
    const std::uint64_t tenth = s / 10;
    const std::uint64_t last = s % 10;
    s = tenth + ((last > 5 || (last == 5 && (tenth & 1) != 0)) ? 1 : 0);
    ++E;
  } else if (s < static_cast<std::uint64_t>(kPow10_17)) [[unlikely]] {
    return false;
  }
  out = {static_cast<std::int64_t>(s), E};
  return true;
}

// Eight characters from the row of two, starting at character `first` in
// [0, 8]: those of `low` from there on, then those of `high`.
inline std::uint64_t CharactersFrom(std::uint64_t low, std::uint64_t high, int first) noexcept {
  if (first == 0) return low;
  if (first == 8) return high;
  const int bits = 8 * first;
  return (low >> bits) | (high << (64 - bits));
}

// Writes the 15 significant digits of d18 (the sign already written at p)
// and returns the end; writes up to kFormatBufferSize - 1 bytes past p. The
// digits stay in two registers and go out in 8-byte stores; the separator
// splits them by overwriting: nothing is read back from memory.
inline char* WriteDigits(Digits18 d18, char decimal_separator, char* p) noexcept {
  int E = d18.exponent;
  // Round half up at the 16th digit of the 18-digit form; the 17th and 18th
  // digits never matter.
  auto q = static_cast<std::uint64_t>((d18.s + 500) / 1000);
  if (q == static_cast<std::uint64_t>(kPow10_15)) [[unlikely]] {  // the carry ran out
    q = static_cast<std::uint64_t>(kPow10_14);
    ++E;
  }
  const auto high = static_cast<std::uint32_t>(q / 100'000'000);  // seven digits
  const auto low = static_cast<std::uint32_t>(q % 100'000'000);
  const std::uint64_t high_characters = EightDigitCharacters(high);  // a '0' first
  const std::uint64_t low_characters = EightDigitCharacters(low);
  // The first digit is never '0', so the high half always counts.
  const int low_length = LengthBeforeZeros(low_characters);
  const int k = low_length != 0 ? 7 + low_length : LengthBeforeZeros(high_characters) - 1;
  // Digits 0 to 7, and 8 to 14 followed by a '0'.
  const std::uint64_t first = (high_characters >> 8) | (low_characters << 56);
  const std::uint64_t second = (low_characters >> 8) | (kZeroCharacters << 56);

  if (E >= 1 && E <= 15) [[likely]] {
    // The integer part is the first E digits; the fraction digits E to k.
    StoreCharacters(p, first);
    StoreCharacters(p + 8, second);
    if (k > E) {
      p[E] = decimal_separator;
      const std::uint64_t from =
          E < 8 ? CharactersFrom(first, second, E) : CharactersFrom(second, kZeroCharacters, E - 8);
      const std::uint64_t then =
          E < 8 ? CharactersFrom(second, kZeroCharacters, E) : kZeroCharacters;
      StoreCharacters(p + E + 1, from);
      StoreCharacters(p + E + 9, then);
      return p + k + 1;
    }
    return p + E;
  }
  if (E >= -3 && E <= 0) {
    // "0", the separator, -E zeros, the digits.
    StoreCharacters(p, (kZeroCharacters << 16) |
                           (std::uint64_t{static_cast<unsigned char>(decimal_separator)} << 8) |
                           '0');
    StoreCharacters(p + 2 - E, first);
    StoreCharacters(p + 10 - E, second);
    return p + 2 - E + k;
  }
  *p++ = static_cast<char>(first);
  if (k > 1) {
    *p++ = decimal_separator;
    StoreCharacters(p, CharactersFrom(first, second, 1));
    StoreCharacters(p + 8, CharactersFrom(second, kZeroCharacters, 1));
    p += k - 1;
  }
  *p++ = 'E';
  int exponent = E - 1;
  if (exponent < 0) {
    *p++ = '-';
    exponent = -exponent;
  }
  char buffer[8];
  int n = 0;
  do {
    buffer[n++] = static_cast<char>('0' + exponent % 10);
    exponent /= 10;
  } while (exponent != 0);
  while (n != 0) *p++ = buffer[--n];
  return p;
}

}  // namespace

std::size_t FormatNumberText(Extended value, char decimal_separator, char* out) noexcept {
  char* p = out;
  if (value == 0) {
    *p = '0';
    return 1;
  }
  if (IsNan(value)) [[unlikely]] {
    constexpr std::string_view kNan = "NAN";
    kNan.copy(out, kNan.size());
    return kNan.size();
  }
  if (SignBit(value)) *p++ = '-';
  if (IsInf(value)) [[unlikely]] {
    constexpr std::string_view kInf = "INF";
    kInf.copy(p, kInf.size());
    return static_cast<std::size_t>(p - out) + kInf.size();
  }
  return static_cast<std::size_t>(WriteDigits(EighteenDigits(Abs(value)), decimal_separator, p) -
                                  out);
}

std::size_t FormatNumberText(double value, char decimal_separator, char* out) noexcept {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
  const std::uint64_t magnitude = bits & ~kSign;
  constexpr std::uint64_t kExponentField = std::uint64_t{0x7FF} << 52;
  // Zeros, subnormals, infinities and NaNs: the extended code.
  const std::uint64_t field = magnitude & kExponentField;
  if (field == 0 || field == kExponentField) [[unlikely]] {
    return FormatNumberText(Extended(value), decimal_separator, out);
  }
  char* p = out;
  if (bits != magnitude) *p++ = '-';
  Digits18 d18;
  if (!EighteenDigitsOfDouble(magnitude, d18)) [[unlikely]] {
    d18 = EighteenDigits(Abs(Extended(value)));
  }
  return static_cast<std::size_t>(WriteDigits(d18, decimal_separator, p) - out);
}

std::string FormatNumberText(Extended value, char decimal_separator) {
  char buffer[kFormatBufferSize];
  return std::string(buffer, FormatNumberText(value, decimal_separator, buffer));
}

std::string FormatNumberText(double value, char decimal_separator) {
  char buffer[kFormatBufferSize];
  return std::string(buffer, FormatNumberText(value, decimal_separator, buffer));
}

namespace {

// A text read back as a caller reads a field: +-inf beyond the double range.
double ReadBack(std::string_view text, char decimal_separator) {
  try {
    return ParseNumberTextAsDouble(text, decimal_separator);
  } catch (const EOverflow&) {
    return text.starts_with('-') ? -std::numeric_limits<double>::infinity()
                                 : std::numeric_limits<double>::infinity();
  }
}

// The text one unit in the 15th significant digit away from a printed text,
// upward or downward: its digits as a 15-digit integer times a power of ten,
// moved by one, then printed again.
std::string StepText(std::string_view text, char decimal_separator, bool upward) {
  bool negative = false;
  std::uint64_t mantissa = 0;
  int digits = 0;  // significant digits in mantissa
  int scale = 0;   // text = mantissa * 10^scale
  bool after_point = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '-') {
      negative = true;
    } else if (c == decimal_separator) {
      after_point = true;
    } else if (c == 'E') {
      scale += std::stoi(std::string(text.substr(i + 1)));
      break;
    } else {
      if (mantissa != 0 || c != '0') {
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
        ++digits;
      }
      if (after_point) --scale;
    }
  }
  constexpr std::uint64_t kLeast15 = 100000000000000;  // 10^14
  for (; digits < 15; ++digits) {
    mantissa *= 10;
    --scale;
  }
  // Away from zero for a positive value going up or a negative one going
  // down; toward zero otherwise, where below a power of ten the digits are
  // a tenth as far apart.
  if (upward != negative) {
    ++mantissa;
  } else if (mantissa == kLeast15) {
    mantissa = 10 * kLeast15 - 1;
    --scale;
  } else {
    --mantissa;
  }
  const std::string raw =
      (negative ? "-" : "") + std::to_string(mantissa) + "E" + std::to_string(scale);
  return FormatNumberText(ParseNumberText(raw, decimal_separator), decimal_separator);
}

}  // namespace

std::string FormatBoundText(double value, char decimal_separator, Bound bound) {
  std::string text = FormatNumberText(value, decimal_separator);
  const bool lower = bound == Bound::kLower;
  const double back = ReadBack(text, decimal_separator);
  if (lower ? back >= value : back <= value) return text;
  try {
    std::string stepped = StepText(text, decimal_separator, lower);
    const double stepped_back = ReadBack(stepped, decimal_separator);
    if (lower ? stepped_back >= value : stepped_back <= value) return stepped;
  } catch (const Exception&) {
    // Past the end of the extended range: no text does.
  }
  return text;
}

}  // namespace cecalc
