// The reference files in testdata/ come from an independent implementation
// that models both formats with exact rational arithmetic.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "calc/errors.h"
#include "calc/number_text.h"
#include "calc/report.h"
#include "calc/test_support.h"

namespace cecalc {
namespace {

using testing::BitsOf;
using testing::ExtendedHex;
using testing::ReadJsonLines;

std::uint64_t ParseHex(const std::string& hex) { return std::stoull(hex, nullptr, 16); }

TEST(ReferenceVectors, TextsToValues) {
  const auto cases = ReadJsonLines("testdata/parse.jsonl");
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const std::string& text = c.at("text").text;
    SCOPED_TRACE("text: '" + text + "'");
    if (c.count("error") != 0) {
      EXPECT_THROW_MSG(ParseNumberText(text, '.'), EConvertError, c.at("error").text);
      continue;
    }
    const Extended value = ParseNumberText(text, '.');
    EXPECT_EQ(ExtendedHex(value), c.at("extended").text);
    if (c.count("store_error") != 0) {
      EXPECT_THROW_MSG(NarrowToDouble(value), EOverflow, c.at("store_error").text);
    } else {
      EXPECT_EQ(BitsOf(NarrowToDouble(value)), ParseHex(c.at("double").text));
    }
  }
}

TEST(ReferenceVectors, ValuesToTexts) {
  const auto cases = ReadJsonLines("testdata/format.jsonl");
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const double value = testing::DoubleFromBits(ParseHex(c.at("double").text));
    SCOPED_TRACE("double: " + c.at("double").text);
    EXPECT_EQ(FormatNumberText(value, '.'), c.at("text").text);
  }
}

TEST(ReferenceVectors, CompositionsToReports) {
  const auto cases = ReadJsonLines("testdata/report.jsonl");
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const std::vector<std::string>& texts = c.at("texts").items;
    ASSERT_EQ(texts.size(), kFieldCount);
    FieldTexts fields;
    std::string trace = "texts:";
    for (std::size_t i = 0; i < kFieldCount; ++i) {
      fields[i] = texts[i];
      trace += " '" + texts[i] + "'";
    }
    SCOPED_TRACE(trace);
    if (c.count("error") != 0) {
      try {
        CalculateCommand(fields, '.');
        ADD_FAILURE() << "expected an error";
      } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), c.at("error").text);
      }
      continue;
    }
    std::string expected;
    for (const std::string& line : c.at("lines").items) {
      if (!expected.empty()) expected += '\r';
      expected += line;
    }
    EXPECT_EQ(CalculateCommand(fields, '.'), expected);
  }
}

}  // namespace
}  // namespace cecalc
