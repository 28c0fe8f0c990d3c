// The reference files in testdata/ come from an independent implementation
// that models both formats with exact rational arithmetic.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "calc/errors.h"
#include "calc/number_text.h"
#include "calc/report.h"
#include "calc/test_support.h"
#include "test_support/json_lines.h"

namespace cecalc {
namespace {

using test::ExtendedHex;
using test::ReadJsonLines;

std::string Text(const nlohmann::json& value) { return value.get<std::string>(); }

std::uint64_t ParseHex(const std::string& hex) { return std::stoull(hex, nullptr, 16); }

TEST(ReferenceVectors, TextsToValues) {
  const auto cases = ReadJsonLines(CECALC_TESTDATA_DIR "/parse.jsonl");
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const std::string text = Text(c.at("text"));
    SCOPED_TRACE("text: '" + text + "'");
    if (c.contains("error")) {
      EXPECT_THAT([&] { (void)ParseNumberText(text, '.'); },
                  test::ThrowsWithMessage<EConvertError>(Text(c.at("error"))));
      continue;
    }
    const Extended value = ParseNumberText(text, '.');
    EXPECT_EQ(ExtendedHex(value), Text(c.at("extended")));
    if (c.contains("store_error")) {
      EXPECT_THAT([&] { (void)NarrowToDouble(value); },
                  test::ThrowsWithMessage<EOverflow>(Text(c.at("store_error"))));
    } else {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(NarrowToDouble(value)),
                ParseHex(Text(c.at("double"))));
    }
  }
}

TEST(ReferenceVectors, ValuesToTexts) {
  const auto cases = ReadJsonLines(CECALC_TESTDATA_DIR "/format.jsonl");
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const double value = std::bit_cast<double>(ParseHex(Text(c.at("double"))));
    SCOPED_TRACE("double: " + Text(c.at("double")));
    EXPECT_EQ(FormatNumberText(value, '.'), Text(c.at("text")));
  }
}

// report-order.jsonl holds compositions whose digits change when two
// adjacent terms of a formula are added in the other order.
class CompositionsToReports : public ::testing::TestWithParam<const char*> {};

TEST_P(CompositionsToReports, EveryLine) {
  const auto cases = ReadJsonLines(GetParam());
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const auto texts = c.at("texts").get<std::vector<std::string>>();
    ASSERT_EQ(texts.size(), kFieldCount);
    FieldTexts fields;
    std::string trace = "texts:";
    for (std::size_t i = 0; i < kFieldCount; ++i) {
      fields[i] = texts[i];
      trace += " '" + texts[i] + "'";
    }
    SCOPED_TRACE(trace);
    if (c.contains("error")) {
      try {
        CalculateCommand(fields, '.');
        ADD_FAILURE() << "expected an error";
      } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), Text(c.at("error")));
      }
      continue;
    }
    std::string expected;
    for (const std::string& line : c.at("lines").get<std::vector<std::string>>()) {
      if (!expected.empty()) expected += '\r';
      expected += line;
    }
    EXPECT_EQ(CalculateCommand(fields, '.'), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(ReferenceVectors, CompositionsToReports,
                         ::testing::Values(CECALC_TESTDATA_DIR "/report.jsonl",
                                           CECALC_TESTDATA_DIR "/report-order.jsonl"));

}  // namespace
}  // namespace cecalc
