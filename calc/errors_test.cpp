#include "calc/errors.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace cecalc {
namespace {

using std::string_view_literals::operator""sv;

struct PeriodCase {
  const char* name;
  std::string_view message;
  std::string_view shown;
};

// The byte before the end decides: 46 is "." itself, 47 "/" the first code
// above it. Non-ASCII text ends in a UTF-8 byte of 0x80 or more.
constexpr PeriodCase kPeriodCases[] = {
    {"empty", "", ""},
    {"letter", "Floating point overflow", "Floating point overflow."},
    {"digit", "code 7", "code 7."},
    {"period 46", "done.", "done."},
    {"slash 47", "a/", "a/."},
    {"hyphen 45", "a-", "a-"},
    {"comma 44", "a,", "a,"},
    {"parenthesis 41", "(a)", "(a)"},
    {"apostrophe 39", "'a'", "'a'"},
    {"exclamation 33", "a!", "a!"},
    {"space 32", "a ", "a "},
    {"line feed 10", "a\n", "a\n"},
    {"zero byte 0", "a\0"sv, "a\0"sv},
    {"colon 58", "a:", "a:."},
    {"question mark 63", "why?", "why?."},
    {"tilde 126", "a~", "a~."},
    {"chinese", "计算", "计算."},
    {"full-width period", "计算。", "计算。."},
    {"byte 255", "a\xff", "a\xff."},
};

TEST(ErrorBoxText, PeriodAfterALastByteAboveThePeriodsCode) {
  for (const PeriodCase& c : kPeriodCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorBoxText(c.message), c.shown);
  }
}

}  // namespace
}  // namespace cecalc
