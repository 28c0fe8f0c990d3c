#include "calc/report.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "calc/errors.h"
#include "calc/number_text.h"
#include "calc/test_support.h"
#include "test_support/typical_steel.h"

namespace cecalc {
namespace {

std::vector<std::string> SplitLines(const std::string& report) {
  std::vector<std::string> lines(1);
  for (char c : report) {
    if (c == '\r') {
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

// The value printed behind each label.
std::vector<std::string> Values(const std::string& report) {
  std::vector<std::string> lines = SplitLines(report);
  EXPECT_EQ(lines.size(), kReportLineCount);
  std::vector<std::string> values;
  for (std::size_t i = 0; i < lines.size() && i < kReportLineCount; ++i) {
    EXPECT_EQ(lines[i].rfind(ReportLabels[i], 0), 0u) << "line " << i + 1 << ": " << lines[i];
    values.push_back(lines[i].substr(ReportLabels[i].size()));
  }
  return values;
}

FieldTexts AllFields(std::string_view text) {
  FieldTexts texts;
  texts.fill(text);
  return texts;
}

TEST(CalculateCommand, TypicalLowAlloySteel) {
  const std::vector<std::string> expected(test::kTypicalSteelValues.begin(),
                                          test::kTypicalSteelValues.end());
  EXPECT_EQ(Values(CalculateCommand(test::kTypicalSteel, '.')), expected);
}

TEST(CalculateCommand, ReportShape) {
  const std::string report = CalculateCommand(AllFields("0"), '.');
  EXPECT_EQ(std::count(report.begin(), report.end(), '\r'), 9);
  EXPECT_EQ(report.find('\n'), std::string::npos);
  EXPECT_EQ(report.rfind("第一个：", 0), 0u);
  EXPECT_NE(report.back(), '\r');
  EXPECT_EQ(Values(report), std::vector<std::string>(kReportLineCount, "0"));

  // Exactly the 29 pieces: labels and values joined by lone CRs.
  std::string expected;
  for (std::size_t i = 0; i < kReportLineCount; ++i) {
    expected += std::string(ReportLabels[i]) + "0" + (i + 1 < kReportLineCount ? "\r" : "");
  }
  EXPECT_EQ(report, expected);
}

TEST(CalculateCommand, SingleElementReports) {
  FieldTexts texts = AllFields("0");
  texts[0] = "1";
  EXPECT_EQ(Values(CalculateCommand(texts, '.')), std::vector<std::string>(kReportLineCount, "1"));
  texts[0] = "0.00001";
  EXPECT_EQ(Values(CalculateCommand(texts, '.')),
            std::vector<std::string>(kReportLineCount, "1E-5"));
}

TEST(CalculateCommand, BritishLineFollowsItsOwnFormulaNotTheCzechOne) {
  // With Si, P and V the IIW and Czech expressions part: line 10 must be
  // C + Mn/6 + (Cr + Mo + V)/5 + (Ni + Cu)/15 = 0.2 + 0.2 + 0.05 + 0.02.
  const FieldTexts texts = {"0.2", "1.2",  "0.3", "0.15", "0.1", "0.05",
                            "0.1", "0.15", "0",   "0",    "0.4", "0"};
  const std::vector<std::string> values = Values(CalculateCommand(texts, '.'));
  EXPECT_EQ(values[9], "0.47");
  EXPECT_EQ(values[9], values[0]);
  EXPECT_NE(values[9], values[8]);
}

TEST(CalculateCommand, DecimalSeparatorComma) {
  const FieldTexts texts = {"0,16", "1,40", "0,35",   "0,20", "0,10",  "0,05",
                            "0,02", "0,15", "0,0005", "0,03", "0,015", "0"};
  const std::vector<std::string> values = Values(CalculateCommand(texts, ','));
  EXPECT_EQ(values[0], "0,450666666666667");
  EXPECT_EQ(values[4], "0,474");
  EXPECT_THAT([&] { (void)CalculateCommand(AllFields("0.5"), ','); },
              test::ThrowsWithMessage<EConvertError>("'0.5' is not a valid floating point value"));
}

struct FailureCase {
  const char* name;
  FieldTexts texts;
  const char* message;
};

const FailureCase kFailures[] = {
    {"all fields empty: Edit1's empty text", {}, "'' is not a valid floating point value"},
    {"first failing field in field order",
     {"0.2", "abc", "", "0", "0", "0", "0", "0", "0", "0", "0", "0"},
     "'abc' is not a valid floating point value"},
    {"Nb is validated",
     {"0", "0", "0", "0", "0", "0", "0", "0", "0", "x", "0", "0"},
     "'x' is not a valid floating point value"},
    {"Co is validated",
     {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", " 0 0"},
     "' 0 0' is not a valid floating point value"},
    {"overflow at the store ends the reading before a later invalid field",
     {"0", "1E400", "bad", "0", "0", "0", "0", "0", "0", "0", "0", "0"},
     "Floating point overflow"},
    {"P is stored and range-checked",
     {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "-2E308", "0"},
     "Floating point overflow"},
    {"overflow in a formula",
     {"1.7E308", "0", "0", "0", "1.7E308", "0", "0", "0", "0", "0", "0", "0"},
     "Floating point overflow"},
    {"the text is quoted with its markup and directives",
     {"<b>1</b>", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"},
     "'<b>1</b>' is not a valid floating point value"},
};

TEST(CalculateCommand, Failures) {
  for (const FailureCase& tc : kFailures) {
    SCOPED_TRACE(tc.name);
    try {
      CalculateCommand(tc.texts, '.');
      ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message(), tc.message);
    }
  }
}

TEST(CalculateCommand, NbAndCoAreNeverRangeChecked) {
  // Valid extended values far beyond the double range, never narrowed.
  FieldTexts texts = AllFields("0");
  texts[9] = "1E4000";
  texts[11] = "-1E4932";
  EXPECT_EQ(Values(CalculateCommand(texts, '.')), std::vector<std::string>(kReportLineCount, "0"));
}

TEST(CalculateCommand, ReadElementContentsNamesTheFailingField) {
  FieldTexts texts = AllFields("0");
  texts[6] = "v?";
  std::size_t field = 99;
  EXPECT_THROW(ReadElementContents(texts, '.', field), EConvertError);
  EXPECT_EQ(field, 6u);
  texts[6] = "0.25";
  const TElementContents contents = ReadElementContents(texts, '.', field);
  EXPECT_EQ(contents.v, 0.25);
  EXPECT_EQ(field, kFieldCount);
}

TEST(CalculateCommand, FieldsGoToTheirElements) {
  const FieldTexts texts = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
  const TElementContents c = ReadElementContents(texts, '.');
  EXPECT_EQ((std::array{c.c, c.mn, c.si, c.ni, c.cr, c.mo, c.v, c.cu, c.b, c.p}),
            (std::array{1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 11.0}));
}

}  // namespace
}  // namespace cecalc
