// The core's test helpers for the WebAssembly build of its tests, where GNU
// MPFR is not at hand: the helpers of calc/test_support.cpp, with the
// nearest extended value worked out exactly in Boost's integers instead of
// MPFR. The core's test files that call MPFR themselves are left out of that
// build (web/CMakeLists.txt); the native builds run them.
#include <boost/multiprecision/cpp_int.hpp>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "calc/test_support.h"

namespace cecalc::test {

std::string ExtendedHex(Extended value) {
  const ExtendedBits bits = ExtendedToBits(value);
  char out[23];
  std::snprintf(out, sizeof out, "0x%04X%016llX", bits.sign_exponent,
                static_cast<unsigned long long>(bits.significand));
  return out;
}

namespace {

using boost::multiprecision::cpp_int;

// A decimal text [sign] digits [. digits] [e|E [sign] digits] as the exact
// fraction numerator / denominator, the sign apart.
struct Fraction {
  bool negative = false;
  cpp_int numerator = 0;
  cpp_int denominator = 1;
};

Fraction ReadDecimal(std::string_view text) {
  Fraction value;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) value.negative = text[i++] == '-';
  long long exponent = 0;
  bool digits = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      value.numerator = value.numerator * 10 + (c - '0');
      digits = true;
      if (point) --exponent;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    exponent += std::stoll(std::string(text.substr(i + 1)));
    i = text.size();
  }
  if (!digits || i != text.size())
    throw std::invalid_argument("not a decimal: " + std::string(text));
  const cpp_int power = boost::multiprecision::pow(
      cpp_int(10), static_cast<unsigned>(exponent < 0 ? -exponent : exponent));
  if (exponent < 0) {
    value.denominator = power;
  } else {
    value.numerator *= power;
  }
  return value;
}

}  // namespace

// The 64-bit significand q and the shift s with 2^63 <= q < 2^64 and
// q · 2^-s the fraction rounded to nearest, ties to even: the value of the
// normal extended number nearest to the text.
Extended NearestExtended(const char* decimal) {
  const Fraction value = ReadDecimal(decimal);
  ExtendedBits bits{};
  if (value.numerator == 0) {
    bits.sign_exponent = value.negative ? 0x8000 : 0;
    return ExtendedFromBits(bits);
  }
  const cpp_int low = cpp_int(1) << 63;
  const cpp_int high = cpp_int(1) << 64;
  long long shift = 63 - (static_cast<long long>(msb(value.numerator)) -
                          static_cast<long long>(msb(value.denominator)));
  cpp_int quotient;
  cpp_int remainder;
  cpp_int divisor;
  for (;;) {
    cpp_int dividend = value.numerator;
    divisor = value.denominator;
    if (shift >= 0) {
      dividend <<= static_cast<unsigned>(shift);
    } else {
      divisor <<= static_cast<unsigned>(-shift);
    }
    divide_qr(dividend, divisor, quotient, remainder);
    if (quotient >= high) {
      --shift;
    } else if (quotient < low) {
      ++shift;
    } else {
      break;
    }
  }
  const cpp_int twice = remainder * 2;
  if (twice > divisor || (twice == divisor && bit_test(quotient, 0))) ++quotient;
  if (quotient == high) {
    quotient >>= 1;
    --shift;
  }
  const long long biased = 63 - shift + 16383;
  if (biased <= 0 || biased >= 0x7FFF) throw std::out_of_range("outside the normal extended range");
  bits.sign_exponent =
      static_cast<std::uint16_t>((value.negative ? 0x8000 : 0) | static_cast<unsigned>(biased));
  bits.significand = static_cast<std::uint64_t>(quotient);
  return ExtendedFromBits(bits);
}

}  // namespace cecalc::test

namespace cecalc {
void PrintTo(PortableExtended value, std::ostream* out) {
  *out << test::ExtendedHex(ExtendedFromBits(value.Bits()));
}
}  // namespace cecalc
