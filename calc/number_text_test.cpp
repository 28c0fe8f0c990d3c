#include "calc/number_text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "calc/errors.h"
#include "calc/portability.h"
#include "calc/test_support.h"

namespace cecalc {
namespace {

// A fixed sequence of pseudo-random 64-bit words (xorshift), for the random
// cases below.
class XorShift {
 public:
  explicit XorShift(std::uint64_t seed) : state_(seed) {}
  std::uint64_t operator()() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }

 private:
  std::uint64_t state_;
};

std::string InvalidMessage(std::string_view text) {
  return "'" + std::string(text) + "' is not a valid floating point value";
}

// ---------------------------------------------------------------------------
// Texts that are numbers, and the double each one is stored as.

struct ValidText {
  std::string_view text;  // exactly as typed into a field
  char separator;         // the decimal separator in force
  double stored;          // the narrowed value, compared bit for bit
};

constexpr ValidText kValidTexts[] = {
    // blanks: spaces only, any number, on either side
    {" 1.5 ", '.', 0x1.8p+0},
    {"      7", '.', 7.0},
    {"0.10   ", '.', 0x1.999999999999ap-4},
    // mantissa shapes: a lone separator is a mantissa
    {"5.", '.', 5.0},
    {".5", '.', 0.5},
    {".", '.', 0.0},
    {"+.25", '.', 0.25},
    {"-.", '.', -0.0},  // negative zero
    {"-0", '.', -0.0},
    {"007", '.', 7.0},
    // exponent: missing digits mean 0, either letter case
    {"1e", '.', 1.0},
    {"1E+", '.', 1.0},
    {"1e-", '.', 1.0},
    {"1.5e3", '.', 1500.0},
    {"2.5E-3 ", '.', 0x1.47ae147ae147bp-9},
    {".E5", '.', 0.0},
    {"0E4999", '.', 0.0},
    {"1E0000000002", '.', 100.0},  // leading zeros keep the exponent below 500
    // the separator "," in force
    {"1,5", ',', 1.5},
    {"-,5e1", ',', -5.0},
    // the double range: the largest double and the ties around it
    {"1.7976931348623158E308", '.', 0x1.fffffffffffffp+1023},
    // below the normal range: subnormals and zero, no error
    {"2.5E-324", '.', 0x0.0000000000001p-1022},
    {"2.4E-324", '.', 0.0},
    {"1E-400", '.', 0.0},
    {"-1E-400", '.', -0.0},
    // the extended value lies exactly halfway between two doubles: to even
    {"7900595.28916646773", '.', 0x1.e236cd281b412p+22},
    // more than 19 digits: M is rounded at every step
    {"12345678901234567890123", '.', 0x1.4ea15b273b38ap+73},
};

TEST(ParseNumberText, AcceptsNumbersAndStoresTheExpectedDouble) {
  for (const ValidText& tc : kValidTexts) {
    SCOPED_TRACE("text: '" + std::string(tc.text) + "' separator " + tc.separator);
    const double stored = NarrowToDouble(ParseNumberText(tc.text, tc.separator));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(stored), std::bit_cast<std::uint64_t>(tc.stored))
        << stored;
  }
}

// ---------------------------------------------------------------------------
// Texts that are not numbers. The message quotes each one verbatim.

struct InvalidText {
  std::string_view text;
  char separator;
};

constexpr InvalidText kInvalidTexts[] = {
    // empty and blank-only
    {"", '.'},
    {"   ", '.'},
    // only the space is a blank
    {"\t1.5", '.'},
    {"1.5\t", '.'},
    {"\xC2\xA0"
     "1",
     '.'},  // no-break space
    {"\xE3\x80\x80"
     "1",
     '.'},  // ideographic space
    // no mantissa
    {"+", '.'},
    {"-", '.'},
    {"E5", '.'},
    {"e", '.'},
    // blanks inside, doubled signs and separators
    {"1 E5", '.'},
    {"1E 5", '.'},
    {"- 5", '.'},
    {"+-5", '.'},
    {"1.5.3", '.'},
    {"1E5.", '.'},
    {"1e+-2", '.'},
    // grouping, other separators, other notations
    {"1,5", '.'},
    {"1,000", '.'},
    {"1.5", ','},
    {"0x10", '.'},
    {"INF", '.'},
    {"NaN", '.'},
    {"1d5", '.'},
    {"\xEF\xBC\x91", '.'},  // full-width digit one
    {"1\x80", '.'},
    {std::string_view("1\0", 2), '.'},
    // the exponent stops taking digits at 500 or more
    {"1E5000", '.'},
    {"1E49990", '.'},
    {"1E-5000", '.'},
    // beyond the extended range
    {"1.19E4932", '.'},
    {"2E4932", '.'},
    {"1E4999", '.'},
    {"-1E4999", '.'},
};

// The double reading works in integers for the usual texts; reading as an
// extended value and narrowing is the definition. Texts of every length and
// scale, with signs, exponents and spaces; integers about 2^53 and decimals
// at the midpoint between two doubles (to 19 digits) put the narrowing on
// its ties and the double rounding on its cases.
TEST(ParseNumberTextAsDouble, StoresWhatTheExtendedReadingNarrowsTo) {
  std::vector<std::string> texts = {"0",     "-0",   "0,0",   "-0,000", "1",   "+1,",    ",5",
                                    "1E-19", "1e19", "1E-20", " 7 ",    "3e0", "0,1e-18"};
  for (std::uint64_t n :
       {(std::uint64_t{1} << 53) + 1, (std::uint64_t{1} << 53) + 3, (std::uint64_t{1} << 54) + 2,
        (std::uint64_t{1} << 63) + 1024, ~std::uint64_t{0}, std::uint64_t{9999999999999999999U}}) {
    texts.push_back(std::to_string(n));
    texts.push_back("0," + std::to_string(n));
  }
  XorShift next(0x2545F4914F6CDD1D);
  for (int i = 0; i < 300000; ++i) {
    std::string digits = std::to_string(next() % 10000000000000000000U);
    digits.resize(1 + static_cast<std::size_t>(next() % digits.size()));
    const auto point = static_cast<std::size_t>(next() % (digits.size() + 1));
    std::string text =
        (next() % 4 == 0 ? "-" : "") + digits.substr(0, point) + "," + digits.substr(point);
    if (next() % 8 == 0) text += "E-" + std::to_string(next() % 25);
    texts.push_back(text);
    const double value =
        std::ldexp(static_cast<double>(next() >> 11), -static_cast<int>(next() % 110));
    const long double midpoint =
        (static_cast<long double>(value) + std::nextafter(value, 1e300)) / 2;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.18Le", midpoint);
    std::string middle = buffer;
    std::replace(middle.begin(), middle.end(), '.', ',');
    texts.push_back(middle);
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const double wide = NarrowToDouble(ParseNumberText(text, ','));
    ASSERT_EQ(std::bit_cast<std::uint64_t>(ParseNumberTextAsDouble(text, ',')),
              std::bit_cast<std::uint64_t>(wide));
  }
  // Its errors are those of the two steps.
  EXPECT_THROW(ParseNumberTextAsDouble("1,5x", ','), EConvertError);
  EXPECT_THROW(ParseNumberTextAsDouble("1e400", ','), EOverflow);
  EXPECT_THROW(ParseNumberTextAsDouble("1e5000", ','), EConvertError);
  EXPECT_NO_THROW(CheckNumberText("1e400", ','));
  EXPECT_THROW(CheckNumberText("1e5000", ','), EConvertError);
  EXPECT_THROW(CheckNumberText("", ','), EConvertError);
  EXPECT_NO_THROW(CheckNumberText(std::string(300, '9') + ",5E-30", ','));
  EXPECT_THROW(CheckNumberText(std::string(5000, '9'), ','), EConvertError);
}

// Short texts in a padded buffer are read eight bytes at a time; every
// text of up to ten bytes drawn from digits, both separators, a sign, a
// space and an exponent must read as it reads unpadded, with the bytes
// after it anything at all.
TEST(ParseNumberTextAsDouble, ReadAheadReadsShortTextsTheSame) {
  constexpr std::string_view kAlphabet = "0123456789.,- eE";
  XorShift next(0x853C49E6748FEA9B);
  for (int i = 0; i < 15000; ++i) {
    char buffer[10 + kNumberTextReadAhead];
    for (char& byte : buffer) byte = static_cast<char>(next());
    const auto length = static_cast<std::size_t>(next() % 11);
    const bool digits_mostly = next() % 2 == 0;
    for (std::size_t j = 0; j < length; ++j) {
      buffer[j] = digits_mostly && next() % 8 != 0
                      ? kAlphabet[static_cast<std::size_t>(next() % 10)]
                      : kAlphabet[static_cast<std::size_t>(next() % kAlphabet.size())];
    }
    const std::string_view text(buffer, length);
    for (const char separator : {'.', ',', ' ', '-', '5'}) {
      SCOPED_TRACE(testing::Message() << '"' << text << "\" separator '" << separator << '\'');
      const NumberTextResult wide = ReadNumberText(text, separator);
      if (!wide.ok) {
        EXPECT_THROW(ParseNumberTextAsDouble(text, separator, TextPadding::kReadAhead),
                     EConvertError);
        EXPECT_THROW(CheckNumberText(text, separator, TextPadding::kReadAhead), EConvertError);
        continue;
      }
      EXPECT_NO_THROW(CheckNumberText(text, separator, TextPadding::kReadAhead));
      if (std::isinf(static_cast<double>(wide.value))) {
        EXPECT_THROW(ParseNumberTextAsDouble(text, separator, TextPadding::kReadAhead), EOverflow);
        continue;
      }
      ASSERT_EQ(std::bit_cast<std::uint64_t>(
                    ParseNumberTextAsDouble(text, separator, TextPadding::kReadAhead)),
                std::bit_cast<std::uint64_t>(NarrowToDouble(wide.value)));
    }
  }
}

TEST(ParseNumberText, RejectsOtherTextsQuotingThemVerbatim) {
  for (const InvalidText& tc : kInvalidTexts) {
    SCOPED_TRACE("text: '" + std::string(tc.text) + "' separator " + tc.separator);
    EXPECT_THAT([&] { (void)ParseNumberText(tc.text, tc.separator); },
                test::ThrowsWithMessage<EConvertError>(InvalidMessage(tc.text)));
  }
}

// The value-or-error reading: the same value where the throwing one returns,
// its message where it throws.
TEST(ReadNumberText, GivesTheValueOrTheMessageOfTheThrowingReading) {
  for (const InvalidText& tc : kInvalidTexts) {
    SCOPED_TRACE("text: '" + std::string(tc.text) + "' separator " + tc.separator);
    const NumberTextResult result = ReadNumberText(tc.text, tc.separator);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, InvalidMessage(tc.text));
  }
  for (const char* text : {"0,16", " -1,5E3 ", "1E4931", "0,000000000000000000000000001", "7"}) {
    SCOPED_TRACE(text);
    const NumberTextResult result = ReadNumberText(text, ',');
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(test::ExtendedHex(result.value), test::ExtendedHex(ParseNumberText(text, ',')));
  }
}

TEST(ParseNumberText, MessagesOfEmptyAndBlankTexts) {
  EXPECT_THAT([&] { (void)ParseNumberText("", '.'); },
              test::ThrowsWithMessage<EConvertError>("'' is not a valid floating point value"));
  EXPECT_THAT([&] { (void)ParseNumberText("   ", '.'); },
              test::ThrowsWithMessage<EConvertError>("'   ' is not a valid floating point value"));
  // Markup and format directives are only text.
  EXPECT_THAT([&] { (void)ParseNumberText("<b>%s&amp;</b>", '.'); },
              test::ThrowsWithMessage<EConvertError>(
                  "'<b>%s&amp;</b>' is not a valid floating point value"));
}

TEST(ParseNumberText, ErrorNamesItsClass) {
  try {
    ParseNumberText("x", '.');
    FAIL();
  } catch (const Exception& error) {
    EXPECT_STREQ(error.ClassName(), "EConvertError");
    // The caller's code, where the target has addresses of code to give.
    EXPECT_EQ(error.RaiseAddress() != nullptr, CECALC_HAVE_RETURN_ADDRESS != 0);
  }
}

TEST(ParseNumberText, ExponentDigitsAreTakenWhileBelowFiveHundred) {
  // "1E499", "1E500", "1E4999" and "1E0000000499" are whole exponents.
  EXPECT_EQ(ParseNumberText("1E499", '.'), ParseNumberText("1E0000000499", '.'));
  EXPECT_EQ(ParseNumberText("1E500", '.'), test::NearestExtended("1e500"));
  EXPECT_EQ(ParseNumberText("4E-4999", '.'), ParseNumberText("4e-4999  ", '.'));
}

TEST(ParseNumberText, SignedZeroes) {
  EXPECT_TRUE(SignBit(ParseNumberText("-0", '.')));
  EXPECT_TRUE(SignBit(ParseNumberText("-.", '.')));
  EXPECT_TRUE(SignBit(ParseNumberText("-0E4999", '.')));
  EXPECT_FALSE(SignBit(ParseNumberText("+0", '.')));
}

TEST(ParseNumberText, ExtendedRangeBoundsAndDoubleNarrowing) {
  // Valid as extended values, too large to store as doubles.
  for (std::string_view text : {"1E4932", "1.18E4932", "1E0000000499", "1.7976931348623159E308",
                                "-1.7976931348623159E308"}) {
    SCOPED_TRACE(text);
    const Extended value = ParseNumberText(text, '.');
    EXPECT_THAT([&] { (void)NarrowToDouble(value); },
                test::ThrowsWithMessage<EOverflow>("Floating point overflow"));
  }
  try {
    NarrowToDouble(test::NearestExtended("1e309"));
    FAIL();
  } catch (const Exception& error) {
    EXPECT_STREQ(error.ClassName(), "EOverflow");
  }
  // The largest double itself, and the smallest subnormal, store quietly.
  EXPECT_EQ(NarrowToDouble(ParseNumberText("-1.7976931348623158E308", '.')),
            -0x1.fffffffffffffp+1023);
  EXPECT_EQ(NarrowToDouble(ParseNumberText("4.9406564584124654E-324", '.')), 0x1p-1074);
}

TEST(ParseNumberText, FieldsOfHundredThousandBytes) {
  // Long fields are read in one linear pass; a wrong result here usually
  // means a counter overflowed.
  const std::string spaces(100000, ' ');
  EXPECT_THAT([&] { (void)ParseNumberText(spaces, '.'); },
              test::ThrowsWithMessage<EConvertError>(InvalidMessage(spaces)));
  EXPECT_EQ(ParseNumberText(spaces + "2" + spaces, '.'), Extended(2));

  const std::string nines(100000, '9');
  EXPECT_THAT([&] { (void)ParseNumberText(nines, '.'); },
              test::ThrowsWithMessage<EConvertError>(InvalidMessage(nines)));
  // Building M overflows the extended range, wherever the separator stands.
  EXPECT_THROW(ParseNumberText("0." + nines, '.'), EConvertError);
  // More than 5119 fraction digits scale M to zero.
  EXPECT_EQ(ParseNumberText("0." + std::string(100000, '0') + "1", '.'), Extended(0));
  EXPECT_EQ(ParseNumberText(std::string(100000, '0') + "3", '.'), Extended(3));
  EXPECT_EQ(ParseNumberText("." + std::string(100000, '0'), '.'), Extended(0));
}

TEST(ParseNumberText, UsesTheGivenSeparator) {
  EXPECT_EQ(ParseNumberText("1,5", ','), Extended(1.5));
  EXPECT_THROW(ParseNumberText("1.5", ','), EConvertError);
  EXPECT_EQ(ParseNumberText("1.5", '.'), Extended(1.5));
}

// ---------------------------------------------------------------------------
// Values to texts.

struct FormatCase {
  double value;
  std::string_view text;
};

constexpr FormatCase kFormatCases[] = {
    // zero of either sign, small integers
    {0.0, "0"},
    {-0.0, "0"},
    {-1.5, "-1.5"},
    {100.0, "100"},
    {12345678901234.5, "12345678901234.5"},
    // 15 digits, rounded half up from the 18-digit form
    {0.30000000000000004, "0.3"},
    {1.0 / 3.0, "0.333333333333333"},
    {2.0 / 3.0, "0.666666666666667"},
    {796157296707876.5, "796157296707877"},  // a tie at the 16th digit
    // exact value -2.32217586804289499724...: its 18-digit form ends in 500
    {-2.322175868042895, "-2.3221758680429"},
    // the fixed/scientific boundaries
    {1e14, "100000000000000"},
    {999999999999999.0, "999999999999999"},
    {1e15, "1E15"},
    {999999999999999.9, "1E15"},  // carries into a 16th integer digit
    {1e21, "1E21"},
    {123456789012345678.0, "1.23456789012346E17"},
    {0.0001, "0.0001"},
    {0.00012345, "0.00012345"},
    {0.00001, "1E-5"},
    {0.000099999, "9.9999E-5"},
    {0.00009999999999999999, "0.0001"},
    {-1e-300, "-1E-300"},
    // the ends of the double range
    {0x1.fffffffffffffp+1023, "1.79769313486232E308"},
    {0x1p-1074, "4.94065645841247E-324"},
    {0x1p-1022, "2.2250738585072E-308"},
    // binades where the first exponent estimate is one too high
    {0x1p-681, "9.96719495109757E-206"},
    {1e-205, "1E-205"},
    {0x1p-877, "9.9241610332961E-265"},
};

TEST(FormatNumberText, WritesFifteenSignificantDigits) {
  for (const FormatCase& tc : kFormatCases) {
    SCOPED_TRACE(tc.text);
    EXPECT_EQ(FormatNumberText(tc.value, '.'), tc.text);
  }
}

// The double overload works in integers; the extended code is the
// definition. Doubles of few bits put the product and the integer rounding
// exactly on their ties (t * 2^-j times 10^n is a half-integer for some n),
// the neighbours of powers of ten test the estimate of the exponent, and
// random bit patterns cover every binade.
TEST(FormatNumberText, DoublesGiveTheTextOfTheirExtendedValue) {
  std::vector<double> values;
  for (std::uint64_t t = 1; t < 4096; t += 2) {
    for (int j = -70; j <= 90; ++j) values.push_back(std::ldexp(static_cast<double>(t), -j));
  }
  for (int n = -320; n <= 308; ++n) {
    const double power = std::pow(10.0, n);
    values.push_back(power);
    values.push_back(std::nextafter(power, 0.0));
    values.push_back(std::nextafter(power, std::numeric_limits<double>::infinity()));
    // 18-digit forms ending in 500 and 499..., about the 16th digit's tie
    values.push_back(power * 1.234567890123455);
    values.push_back(power * 9.999999999999995);
  }
  XorShift next(0x9E3779B97F4A7C15);
  // The extended product d * 10^n lies on a tie when the odd part of d times
  // 5^n has exactly 65 bits: t odd in [2^64 / 5^n, 2^65 / 5^n), scaled into
  // the decade whose digits take 10^n.
  std::uint64_t five = 1;
  for (int n = 1; n <= 27; ++n) {
    five *= 5;
    const double decade = std::pow(10.0, 17 - n);
    const auto low = static_cast<std::uint64_t>(std::ldexp(1.0, 64) / static_cast<double>(five));
    if (low >= (std::uint64_t{1} << 53) || low < 2) continue;
    for (std::uint64_t t = low | 1; t < 2 * low && t < low + 4000; t += 2) {
      const double odd = static_cast<double>(t);
      const int j = static_cast<int>(std::round(std::log2(3 * decade / odd)));
      values.push_back(std::ldexp(odd, j));
      values.push_back(std::ldexp(odd, j + 1));
    }
  }
  for (int i = 0; i < 400000; ++i) {
    const std::uint64_t bits = next();
    values.push_back(std::bit_cast<double>(bits));
    // and realistic results: a few decimals, then an operation
    values.push_back(static_cast<double>(bits % 2000000) / 1000000.0 / 3.0);
  }
  for (const double value : {0.0, -0.0, std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::quiet_NaN(), 0x1p-1074, 0x1p-1023,
                             std::numeric_limits<double>::max()}) {
    values.push_back(value);
  }
  for (const double value : values) {
    if (std::isnan(value)) continue;
    char fast[kFormatBufferSize];
    char wide[kFormatBufferSize];
    const std::size_t fast_length = FormatNumberText(value, ',', fast);
    const std::size_t wide_length = FormatNumberText(Extended(value), ',', wide);
    ASSERT_EQ(std::string_view(fast, fast_length), std::string_view(wide, wide_length))
        << std::hexfloat << value;
  }
}

TEST(FormatNumberText, UsesTheGivenSeparator) {
  EXPECT_EQ(FormatNumberText(1.5, ','), "1,5");
  EXPECT_EQ(FormatNumberText(0.000015, ','), "1,5E-5");
  EXPECT_EQ(FormatNumberText(-0.25, ','), "-0,25");
  EXPECT_EQ(FormatNumberText(100.0, ','), "100");
  EXPECT_EQ(FormatNumberText(2.5, ','), "2,5");
  EXPECT_EQ(FormatNumberText(2.5, '.'), "2.5");
}

TEST(FormatNumberText, ExtendedValuesOutsideTheDoubleRange) {
  EXPECT_EQ(FormatNumberText(test::NearestExtended("1e4000"), '.'), "1E4000");
  EXPECT_EQ(FormatNumberText(test::NearestExtended("-1.5e-4000"), '.'), "-1.5E-4000");
  EXPECT_EQ(FormatNumberText(std::numeric_limits<Extended>::infinity(), '.'), "INF");
}

TEST(FormatNumberText, RoundTripsThroughParse) {
  // A formatted double parses back to a value that formats the same.
  for (double v : {0.450666666666667, 1.0 / 7.0, 6.02214076e23, 1e-310, 123.456, -9.87654321e-5}) {
    SCOPED_TRACE(v);
    const std::string text = FormatNumberText(v, '.');
    EXPECT_EQ(FormatNumberText(NarrowToDouble(ParseNumberText(text, '.')), '.'), text);
  }
}

// A bound's text, read back as a field is read.
double ReadBack(const std::string& text, char separator) {
  return NarrowToDouble(ParseNumberText(text, separator));
}

TEST(FormatBoundText, PrintsTheNearestTextOrTheNextOneOutward) {
  struct Case {
    double value;
    Bound bound;
    const char* text;
  };
  const Case kCases[] = {
      // printed exactly, or the nearest text reads back on the bound's side
      {1.0, Bound::kLower, "1"},
      {1.0, Bound::kUpper, "1"},
      {0.5, Bound::kUpper, "0.5"},
      {0.0, Bound::kLower, "0"},
      // 1/3 prints below itself: a lower bound goes one digit up
      {1.0 / 3.0, Bound::kUpper, "0.333333333333333"},
      {1.0 / 3.0, Bound::kLower, "0.333333333333334"},
      {-1.0 / 3.0, Bound::kLower, "-0.333333333333333"},
      {-1.0 / 3.0, Bound::kUpper, "-0.333333333333334"},
      // 2/3 prints above itself
      {2.0 / 3.0, Bound::kLower, "0.666666666666667"},
      {2.0 / 3.0, Bound::kUpper, "0.666666666666666"},
      // just below a power of ten, the digits below it are a tenth as far apart
      {std::nextafter(1.0, 0.0), Bound::kUpper, "0.999999999999999"},
      {std::nextafter(1.0, 0.0), Bound::kLower, "1"},
      {std::nextafter(1.0, 2.0), Bound::kUpper, "1"},
      {std::nextafter(1.0, 2.0), Bound::kLower, "1.00000000000001"},
      {-std::nextafter(1.0, 0.0), Bound::kLower, "-0.999999999999999"},
      // in exponent form
      {1.0 / 3.0 * 1e-7, Bound::kLower, "3.33333333333334E-8"},
      {2.0 / 3.0 * 1e20, Bound::kUpper, "6.66666666666666E19"},
      // the largest double prints above itself, and nothing prints above it
      {std::numeric_limits<double>::max(), Bound::kUpper, "1.79769313486231E308"},
      {std::numeric_limits<double>::max(), Bound::kLower, "1.79769313486232E308"},
  };
  for (const Case& tc : kCases) {
    SCOPED_TRACE(tc.text);
    EXPECT_EQ(FormatBoundText(tc.value, '.', tc.bound), tc.text);
  }
  EXPECT_EQ(FormatBoundText(1.0 / 3.0, ',', Bound::kLower), "0,333333333333334");
}

TEST(FormatBoundText, ReadsBackOnTheBoundsSideAndIsOneDigitFromTheNearest) {
  XorShift next(0x9E3779B97F4A7C15);
  int stepped = 0;
  for (int i = 0; i < 20000; ++i) {
    // Finite doubles of every magnitude the windows can hold, both signs.
    const double value = std::ldexp(1.0 + static_cast<double>(next() >> 11) / 9007199254740992.0,
                                    static_cast<int>(next() % 400) - 200) *
                         ((next() & 1) != 0 ? -1 : 1);
    const std::string nearest = FormatNumberText(value, '.');
    for (const Bound bound : {Bound::kLower, Bound::kUpper}) {
      const bool lower = bound == Bound::kLower;
      const std::string text = FormatBoundText(value, '.', bound);
      SCOPED_TRACE(nearest + " " + text);
      const double back = ReadBack(text, '.');
      EXPECT_TRUE(lower ? back >= value : back <= value);
      const double nearest_back = ReadBack(nearest, '.');
      if (lower ? nearest_back >= value : nearest_back <= value) {
        EXPECT_EQ(text, nearest);
        continue;
      }
      ++stepped;
      // One unit in the 15th digit: at most 1e-14 of the value apart, with
      // the reading's roundings; no printed text lies between, as the
      // nearest is on the other side.
      EXPECT_NE(text, nearest);
      EXPECT_LE(std::fabs(back - nearest_back), std::fabs(value) * 1.05e-14);
      EXPECT_TRUE(lower ? nearest_back < value : nearest_back > value);
    }
  }
  // Most 15-digit texts do not read back as the double they came from.
  EXPECT_GT(stepped, 10000);
}

}  // namespace
}  // namespace cecalc
