// The workbook's cells as the batch mode encodes them, read back with
// XlsxCellReader.
#include "commands/xlsx_cells.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/batch.h"
#include "commands/byte_buffer.h"
#include "test_support/batch_test_support.h"
#include "test_support/composition_generator.h"

namespace cecalc {
namespace {

// The cells of encoded rows, one vector a row; the texts point into bytes.
std::vector<std::vector<XlsxCell>> Rows(std::string_view bytes) {
  std::vector<std::vector<XlsxCell>> rows(1);
  XlsxCellReader reader(bytes);
  while (!reader.AtEnd()) {
    const XlsxCell cell = reader.Next();
    if (cell.kind == XlsxCell::Kind::kRowEnd) {
      rows.emplace_back();
    } else {
      rows.back().push_back(cell);
    }
  }
  rows.pop_back();  // after the last row's end
  return rows;
}

// The C library's reading of a number, which the encoding does not use.
double Strtod(std::string_view text) { return std::strtod(std::string(text).c_str(), nullptr); }

TEST(XlsxNumbers, EachHoldsTheDoubleNearestItsPrintedDigits) {
  struct Case {
    const char* text;
    double nearest;  // as the compiler reads the same digits
  };
  // Fixed and exponent forms, signs, whole numbers: the forms the results
  // are printed in.
  const Case cases[] = {
      {"0.293391538461538", 0.293391538461538},
      {"-1.08333333333333", -1.08333333333333},
      {"0.474", 0.474},
      {"450", 450},
      {"1.25E-5", 1.25E-5},
      {"9.99999999999999E21", 9.99999999999999E21},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.text);
    ByteBuffer out;
    AppendXlsxNumber(out, tc.text);
    AppendXlsxRowEnd(out);
    const std::vector<std::vector<XlsxCell>> rows = Rows(out.view());
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 1u);
    EXPECT_EQ(rows[0][0].kind, XlsxCell::Kind::kNumber);
    EXPECT_EQ(rows[0][0].text, tc.text);
    EXPECT_EQ(rows[0][0].number, tc.nearest);
  }
}

TEST(XlsxNumbers, EveryResultOfABatchHoldsItsPrintedDigitsNearestDouble) {
  StringSink generated;
  GenerateCompositions(3000, 11, generated);
  test::ExtrasTexts extras;
  extras.enabled = true;
  extras.thickness = "20";
  extras.hydrogen = "5";
  extras.heat_input = "1";
  extras.cooling.working_temperature = "100";
  extras.cooling.joint = "tee";
  extras.cooling.shape_factor = "0.5";
  extras.cooling.t85_target = "5:15";
  BatchOptions options = test::RunOptions(OutputFormat::kXlsx, 2, 4096, '.');
  options.extras = extras.Read();
  const test::BatchRun run = test::RunBatchOn(generated.data(), options);
  ASSERT_EQ(run.error, "");
  const std::vector<std::vector<XlsxCell>> rows = Rows(run.out);
  ASSERT_EQ(rows.size(), 3001u);
  std::size_t numbers = 0;
  std::size_t wrong = 0;
  for (const std::vector<XlsxCell>& row : rows) {
    for (const XlsxCell& cell : row) {
      if (cell.kind != XlsxCell::Kind::kNumber) continue;
      ++numbers;
      if (cell.number != Strtod(cell.text) && ++wrong <= 10) {
        ADD_FAILURE() << cell.text << " holds " << testing::PrintToString(cell.number);
      }
    }
  }
  EXPECT_EQ(wrong, 0u);
  // The ten report columns, CET, CEN, the preheat, the cooling time, the
  // transition thickness and the window, in most rows.
  EXPECT_GT(numbers, 3000u * 15);
}

}  // namespace
}  // namespace cecalc
