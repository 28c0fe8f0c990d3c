#include "calc/number_text.h"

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

// The reading itself: false for a text that is not a number, or a value
// beyond the extended range. Inline, so that both callers keep its speed.
inline bool Parse(std::string_view text, char decimal_separator, Extended& result) noexcept {
  const char* p = text.data();
  const char* const end = p + text.size();

  while (p != end && *p == ' ') ++p;

  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }

  // Mantissa: digits, then optionally the separator and more digits; at
  // least one character of the two kinds. The digits are accumulated as they
  // are scanned (wrapping is harmless: the sum is only used for up to 19
  // digits, where it is exact).
  std::uint64_t exact = 0;
  const char* const integer_begin = p;
  for (; p != end && IsDigit(*p); ++p) exact = exact * 10 + Digit(*p);
  const char* const integer_end = p;
  const char* fraction_begin = p;
  bool have_separator = false;
  if (p != end && *p == decimal_separator) {
    have_separator = true;
    fraction_begin = ++p;
    for (; p != end && IsDigit(*p); ++p) exact = exact * 10 + Digit(*p);
  }
  const char* const fraction_end = p;
  if (integer_begin == integer_end && !have_separator) return false;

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

  // M is the integer of all mantissa digits, built as M = M * 10 + d with
  // each operation rounded to extended.
  const std::int64_t fraction_digits = fraction_end - fraction_begin;
  Extended mantissa;
  if ((integer_end - integer_begin) + fraction_digits <= kExactIntegerDigits) [[likely]] {
    mantissa = ToExtended(exact);
  } else {
    mantissa = BuildLongMantissa(integer_begin, integer_end, fraction_begin, fraction_end);
    if (IsInf(mantissa)) return false;
  }

  const std::int64_t scale = (negative_exponent ? -exponent : exponent) - fraction_digits;
  const Extended value = ScaleByPowerOfTen(mantissa, scale);
  // Dividing a finite M cannot overflow; only a positive scale can.
  if (scale > 0 && IsInf(value)) return false;
  result = negative ? -value : value;
  return true;
}

}  // namespace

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
  if (n < 0 || n >= kUnitsMaxExclusive) [[unlikely]] return false;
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
  if (k >= 0 || k < -63) [[unlikely]] return false;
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

// Writes the 15 significant digits of d18 (the sign already written at p)
// and returns the end; writes up to kFormatBufferSize - 1 bytes past p.
// Fixed notation puts the digits in a row of '0' and copies fixed blocks
// out of it, advancing by the real lengths, with no branch on the lengths.
inline char* WriteDigits(Digits18 d18, char decimal_separator, char* p) noexcept {
  int E = d18.exponent;
  // Round half up at the 16th digit of the 18-digit form; the 17th and 18th
  // digits never matter.
  auto q = static_cast<std::uint64_t>((d18.s + 500) / 1000);
  if (q == static_cast<std::uint64_t>(kPow10_15)) [[unlikely]] {  // the carry ran out
    q = static_cast<std::uint64_t>(kPow10_14);
    ++E;
  }
  // row[4 + i] is digit i, for i in [0, 15); every other byte is '0'.
  constexpr int kLead = 4;
  char row[40];
  const auto high = static_cast<std::uint32_t>(q / 100'000'000);  // seven digits
  const auto low = static_cast<std::uint32_t>(q % 100'000'000);
  const std::uint64_t high_characters = EightDigitCharacters(high);  // a '0' first
  const std::uint64_t low_characters = EightDigitCharacters(low);
  std::memset(row, '0', sizeof row);
  StoreCharacters(row + kLead - 1, high_characters);
  StoreCharacters(row + kLead + 7, low_characters);
  // The first digit is never '0', so the high half always counts.
  const int low_length = LengthBeforeZeros(low_characters);
  const int k = low_length != 0 ? 7 + low_length : LengthBeforeZeros(high_characters) - 1;

  if (E >= -3 && E <= 15) [[likely]] {
    // The integer part: the first E digits, or the '0' before them.
    const int integer_length = E >= 1 ? E : 1;
    std::memcpy(p, row + kLead + E - integer_length, 16);
    p += integer_length;
    // The fraction: digits E to k, after E leading zeros when E < 0.
    const int fraction_length = k - E;
    *p = decimal_separator;
    if (fraction_length > 0) {
      std::memcpy(p + 1, row + kLead + E, 16);
      // Up to 18 after three leading zeros (the integer part is then "0").
      if (fraction_length > 16) [[unlikely]] std::memcpy(p + 17, row + kLead + E + 16, 8);
      p += 1 + fraction_length;
    }
    return p;
  }
  const char* const digits = row + kLead;
  *p++ = digits[0];
  if (k > 1) {
    *p++ = decimal_separator;
    std::memcpy(p, digits + 1, 16);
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
  return static_cast<std::size_t>(
      WriteDigits(EighteenDigits(Abs(value)), decimal_separator, p) - out);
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
    return NarrowToDouble(ParseNumberText(text, decimal_separator));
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
