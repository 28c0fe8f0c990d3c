#include "calc/number_text.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "calc/errors.h"
#include "calc/portability.h"
#include "calc/power_of_ten.h"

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

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline void WritePair(char* out, unsigned pair) noexcept {
  std::memcpy(out, kDigitPairs + std::size_t{2} * pair, 2);
}

// Writes the 15 digits of q (10^14 <= q < 10^15) to out, as two independent
// halves of 7 and 8 digits.
inline void WriteFifteenDigits(std::int64_t q, char* out) noexcept {
  auto high = static_cast<unsigned>(q / 100'000'000);
  auto low = static_cast<unsigned>(q % 100'000'000);
  out[0] = static_cast<char>('0' + high / 1'000'000);
  high %= 1'000'000;
  WritePair(out + 1, high / 10'000);
  WritePair(out + 3, high / 100 % 100);
  WritePair(out + 5, high % 100);
  WritePair(out + 7, low / 1'000'000);
  WritePair(out + 9, low / 10'000 % 100);
  WritePair(out + 11, low / 100 % 100);
  WritePair(out + 13, low % 100);
}

}  // namespace

// The layout below copies fixed 16-byte blocks and then advances by the real
// length, which the compilers turn into single moves; kFormatBufferSize
// leaves room for the overrun of the longest layout.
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

  const Digits18 d18 = EighteenDigits(Abs(value));
  int E = d18.exponent;
  // Round half up at the 16th digit of the 18-digit form; the 17th and 18th
  // digits never matter.
  std::int64_t q = d18.s / 1000;
  if (d18.s % 1000 >= 500) ++q;
  if (q == kPow10_15) {  // the carry ran out of the first digit
    q = kPow10_14;
    ++E;
  }
  // Digits past the 15th read as '0', which the fixed layout relies on.
  char digits[32];
  std::memset(digits + 15, '0', 17);
  WriteFifteenDigits(q, digits);
  int k = 15;
  while (digits[k - 1] == '0') --k;

  if (E >= 1 && E <= 15) {
    // Integer digits, padded with zeros up to E (digits[k..] are zeros).
    std::memcpy(p, digits, 16);
    p += E;
    if (k > E) {
      *p++ = decimal_separator;
      std::memcpy(p, digits + E, 16);
      p += k - E;
    }
  } else if (E >= -3 && E <= 0) {
    p[0] = '0';
    p[1] = decimal_separator;
    std::memcpy(p + 2, "000", 4);
    p += 2 - E;
    std::memcpy(p, digits, 16);
    p += k;
  } else {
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
  }
  return static_cast<std::size_t>(p - out);
}

std::string FormatNumberText(Extended value, char decimal_separator) {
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
