#include "calc/number_text.h"

#include <langinfo.h>
#include <locale.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "calc/errors.h"
#include "calc/power_of_ten.h"

namespace cecalc {
namespace {

std::atomic<char> g_decimal_separator{'.'};

[[noreturn, gnu::noinline, gnu::cold]] void ThrowInvalidText(std::string_view text) {
  std::string message;
  message.reserve(text.size() + 40);
  message += '\'';
  message += text;
  message += "' is not a valid floating point value";
  throw EConvertError(std::move(message));
}

constexpr bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// An exponent stops taking digits once it has reached this value.
constexpr int kExponentDigitsStopAt = 500;

// Digits up to this count fit a 64-bit integer exactly (10^19 - 1 < 2^64), and
// building M in extended arithmetic is exact over the same range, so the
// integer form gives the identical value, faster.
constexpr int kExactIntegerDigits = 19;

}  // namespace

Extended ParseNumberText(std::string_view text, char decimal_separator) {
  const char* p = text.data();
  const char* const end = p + text.size();

  while (p != end && *p == ' ') ++p;

  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }

  // Mantissa. M is built digit by digit: M = M * 10 + d, each operation
  // rounded to extended. Leading zeros change nothing and are not counted.
  std::uint64_t exact = 0;
  int exact_digits = 0;
  Extended mantissa = 0;
  bool in_extended = false;
  std::int64_t fraction_digits = 0;
  bool have_mantissa = false;
  bool after_separator = false;
  for (; p != end; ++p) {
    const char c = *p;
    if (IsDigit(c)) {
      const unsigned digit = static_cast<unsigned>(c - '0');
      if (in_extended) {
        mantissa = mantissa * 10;
        mantissa = mantissa + static_cast<Extended>(digit);
      } else if (exact_digits < kExactIntegerDigits) {
        exact = exact * 10 + digit;
        exact_digits += exact != 0 ? 1 : 0;
      } else {
        mantissa = static_cast<Extended>(exact) * 10;
        mantissa = mantissa + static_cast<Extended>(digit);
        in_extended = true;
      }
      fraction_digits += after_separator ? 1 : 0;
      have_mantissa = true;
    } else if (c == decimal_separator && !after_separator) {
      after_separator = true;
      have_mantissa = true;
    } else {
      break;
    }
  }
  if (!have_mantissa) ThrowInvalidText(text);
  if (!in_extended) mantissa = static_cast<Extended>(exact);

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
  if (p != end) ThrowInvalidText(text);

  if (std::isinf(mantissa)) ThrowInvalidText(text);
  const std::int64_t scale = (negative_exponent ? -exponent : exponent) - fraction_digits;
  Extended value = ScaleByPowerOfTen(mantissa, scale);
  if (std::isinf(value)) ThrowInvalidText(text);
  return negative ? -value : value;
}

Extended ParseNumberText(std::string_view text) {
  return ParseNumberText(text, DecimalSeparator());
}

double NarrowToDouble(Extended value) {
  const double narrowed = static_cast<double>(value);
  if (std::isinf(narrowed) && !std::isinf(value)) throw EOverflow();
  return narrowed;
}

namespace {

constexpr std::uint64_t kPow10_14 = 100'000'000'000'000ULL;
constexpr std::uint64_t kPow10_15 = 1'000'000'000'000'000ULL;
constexpr Extended kPow10_17 = 1e17L;
constexpr Extended kPow10_18 = 1e18L;

// Base-2 exponent e of a finite non-zero x: 2^e <= |x| < 2^(e+1).
int BinaryExponent(Extended x) noexcept {
  struct Bits {
    std::uint64_t significand;
    std::uint16_t sign_exponent;
  } bits{};
  static_assert(sizeof(Extended) >= 10);
  std::memcpy(&bits, &x, 10);
  const int biased = bits.sign_exponent & 0x7FFF;
  if (biased == 0) return std::ilogb(x);  // an extended subnormal
  return biased - 16383;
}

// The 18 significant digits of |x| as an integer S in [10^17, 10^18), and the
// decimal exponent E with |x| ~ 0.S * 10^E.
struct Digits18 {
  std::uint64_t s;
  int exponent;
};

Digits18 EighteenDigits(Extended magnitude) noexcept {
  const int e = BinaryExponent(magnitude);
  // 19728 / 65536 is log10(2) to within 2^-17; the floor may land one too low
  // or one too high, and both cases are corrected below. The shift floors
  // towards minus infinity for negative e too.
  int E = ((e * 19728) >> 16) + 1;
  auto scaled = [&] {
    Extended s = std::rint(ScaleByPowerOfTen(magnitude, 18 - E));
    if (s >= kPow10_18) {  // estimate one too low
      s = std::rint(s / 10);
      ++E;
    }
    return s;
  };
  Extended s = scaled();
  if (s < kPow10_17) {  // estimate one too high
    --E;
    s = scaled();
  }
  return {static_cast<std::uint64_t>(s), E};
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the 15 digits of q (10^14 <= q < 10^15) to out.
void WriteFifteenDigits(std::uint64_t q, char* out) noexcept {
  // Split 15 = 1 + 7 pairs, working from the right.
  for (int i = 13; i >= 1; i -= 2) {
    const unsigned pair = static_cast<unsigned>(q % 100);
    q /= 100;
    out[i] = kDigitPairs[2 * pair];
    out[i + 1] = kDigitPairs[2 * pair + 1];
  }
  out[0] = static_cast<char>('0' + q);
}

}  // namespace

std::size_t FormatNumberText(Extended value, char decimal_separator, char* out) noexcept {
  char* p = out;
  if (value == 0) {
    *p++ = '0';
    return static_cast<std::size_t>(p - out);
  }
  if (std::isnan(value)) {
    std::memcpy(out, "NAN", 3);
    return 3;
  }
  if (std::signbit(value)) *p++ = '-';
  if (std::isinf(value)) {
    std::memcpy(p, "INF", 3);
    return static_cast<std::size_t>(p + 3 - out);
  }

  const Digits18 d18 = EighteenDigits(std::fabs(value));
  int E = d18.exponent;
  // Round half up at the 16th digit of the 18-digit form; the 17th and 18th
  // digits never matter.
  std::uint64_t q = d18.s / 1000;
  if (d18.s % 1000 >= 500) ++q;
  if (q == kPow10_15) {  // the carry ran out of the first digit
    q = kPow10_14;
    ++E;
  }
  char digits[15];
  WriteFifteenDigits(q, digits);
  int k = 15;
  while (digits[k - 1] == '0') --k;

  if (E >= 1 && E <= 15) {
    if (k <= E) {
      std::memcpy(p, digits, static_cast<std::size_t>(k));
      p += k;
      std::memset(p, '0', static_cast<std::size_t>(E - k));
      p += E - k;
    } else {
      std::memcpy(p, digits, static_cast<std::size_t>(E));
      p += E;
      *p++ = decimal_separator;
      std::memcpy(p, digits + E, static_cast<std::size_t>(k - E));
      p += k - E;
    }
  } else if (E >= -3 && E <= 0) {
    *p++ = '0';
    *p++ = decimal_separator;
    std::memset(p, '0', static_cast<std::size_t>(-E));
    p += -E;
    std::memcpy(p, digits, static_cast<std::size_t>(k));
    p += k;
  } else {
    *p++ = digits[0];
    if (k > 1) {
      *p++ = decimal_separator;
      std::memcpy(p, digits + 1, static_cast<std::size_t>(k - 1));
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

std::string FormatNumberText(Extended value) {
  return FormatNumberText(value, DecimalSeparator());
}

char DecimalSeparator() noexcept { return g_decimal_separator.load(std::memory_order_relaxed); }

void SetDecimalSeparator(char separator) noexcept {
  g_decimal_separator.store(separator, std::memory_order_relaxed);
}

char DecimalSeparatorFromRadix(const char* radix) noexcept {
  return radix != nullptr && radix[0] != '\0' && radix[1] == '\0' ? radix[0] : '.';
}

void ReadRegionalSettings() {
  // newlocale with "" resolves LC_ALL, then LC_NUMERIC, then LANG, exactly as
  // setlocale would, but without touching the process's global locale.
  char separator = '.';
  if (locale_t locale = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr))) {
    separator = DecimalSeparatorFromRadix(nl_langinfo_l(RADIXCHAR, locale));
    freelocale(locale);
  }
  SetDecimalSeparator(separator);
}

}  // namespace cecalc
