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
  // Starts with one open row, and each row end opens another. A row end is not stored as a cell,
  // so a row's size is the number of its cells, and empty bytes give no rows at all.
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
  // Expects the bytes to finish with a row end: cells after the last one would be dropped here
  // together with the open row.
  rows.pop_back();  // after the last row's end
  return rows;
}

// The C library's reading of a number, which the encoding does not use.
double Strtod(std::string_view text) { return std::strtod(std::string(text).c_str(), nullptr); }

// The digits must come back unchanged and the double must be equal exactly, not within a
// tolerance, since a difference in the last bit is what this test is after.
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
    // Without this row end, Rows would discard the cell as part of an unfinished row.
    AppendXlsxRowEnd(out);
    const std::vector<std::vector<XlsxCell>> rows = Rows(out.view());
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 1u);
    EXPECT_EQ(rows[0][0].kind, XlsxCell::Kind::kNumber);
    EXPECT_EQ(rows[0][0].text, tc.text);
    EXPECT_EQ(rows[0][0].number, tc.nearest);
  }
}

// Checks the same property on computed results instead of chosen ones. All the extras are switched
// on and filled in, so that their numbers are in the output as well.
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
  // Guards against passing on too little: with few or no number cells, wrong would stay 0, so the
  // count must exceed 45,000 at the end.
  std::size_t numbers = 0;
  std::size_t wrong = 0;
  for (const std::vector<XlsxCell>& row : rows) {
    for (const XlsxCell& cell : row) {
      // Text and empty cells hold no number to compare.
      if (cell.kind != XlsxCell::Kind::kNumber) continue;
      ++numbers;
      // wrong goes up on each mismatch, as the second operand is evaluated only then, but just the
      // first ten are printed. The total is still checked below.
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

// One invalid sequence makes the whole text Windows-1252; valid parts are not kept apart. Each
// rule of IsUtf8 has a case that breaks it alone.
TEST(XlsxText, TextThatIsNotUtf8IsReadAsWindows1252) {
  struct Case {
    const char* name;
    std::string text;
    std::string utf8;  // as the cell holds it
    bool windows_1252;
  };
  // In the last case E2 82 lacks its third byte, so each byte is read by itself: E2 is U+00E2,
  // written C3 A2, and 82 is U+201A, written E2 80 9A. The unassigned bytes keep their numbers, so
  // 81 becomes U+0081, written C2 81.
  const Case cases[] = {
      {"UTF-8", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", false},
      {"U+FFFF is UTF-8", "\xEF\xBF\xBF", "\xEF\xBF\xBF", false},
      {"Latin-1 letters", "caf\xE9 na\xEFve", "caf\xC3\xA9 na\xC3\xAFve", true},
      {"the bytes 0x80 to 0x9F", "\x80\x85\x8A\x91\x92\x99\x9F",
       "\xE2\x82\xAC\xE2\x80\xA6\xC5\xA0\xE2\x80\x98\xE2\x80\x99\xE2\x84\xA2\xC5\xB8", true},
      {"the unassigned ones", "\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D",
       true},
      {"a sequence longer than needed", "\xC0\xAF", "\xC3\x80\xC2\xAF", true},
      {"a surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC", true},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC", true},
      {"a sequence cut short", "\xE2\x82", "\xC3\xA2\xE2\x80\x9A", true},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(IsUtf8(tc.text), !tc.windows_1252);
    ByteBuffer out;
    AppendXlsxText(out, tc.text);
    AppendXlsxRowEnd(out);
    const std::vector<std::vector<XlsxCell>> rows = Rows(out.view());
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 1u);
    EXPECT_EQ(rows[0][0].kind, XlsxCell::Kind::kText);
    EXPECT_EQ(rows[0][0].text, tc.utf8);
    // The reader learns this from the cell's tag alone; the converted text looks like any other
    // UTF-8.
    EXPECT_EQ(rows[0][0].windows_1252, tc.windows_1252);
  }
}

// Tests the XML form only. The encoded cells hold their text unescaped, so this goes to
// AppendXlsxEscaped directly.
TEST(XlsxText, WhatAReaderWouldTakeForAnotherCharacterIsEscaped) {
  struct Case {
    std::string text;
    std::string xml;
  };
  // In "b__x0041_" only the second "_" begins a sequence, so the first stays as it is. The text
  // with a NUL is built with its length, 7, because a plain literal would end at the NUL.
  const Case cases[] = {
      {"_x000D_", "_x005F_x000D_"},
      {"a_x00e9_b__x0041_", "a_x005F_x00e9_b__x005F_x0041_"},
      {"_x005F_", "_x005F_x005F_"},
      // Not such a sequence.
      {"_X000D_ _x00G0_ _x000D _x0D_", "_X000D_ _x00G0_ _x000D _x0D_"},
      {std::string("nul\0end", 7), "nul_x0000_end"},
      {"\xEF\xBF\xBE \xEF\xBF\xBF \xEF\xBF\xBD", "_xFFFE_ _xFFFF_ \xEF\xBF\xBD"},
      // The library's.
      {"\r\x01\x1F\t\n", "\r\x01\x1F\t\n"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.text);
    std::string xml;
    AppendXlsxEscaped(xml, tc.text);
    EXPECT_EQ(xml, tc.xml);
  }
}

// n times text.
std::string Repeat(std::string_view text, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += text;
  return out;
}

// The expected lengths must agree with what AppendXlsxEscaped would write, as the limit applies to
// the escaped form.
TEST(XlsxText, ACellsLengthCountsCharactersNotBytes) {
  struct Case {
    std::string text;
    std::size_t length;
  };
  // "_x00" is too short for a sequence, so "a_b _x00" counts its 8 characters singly. A lone NUL
  // counts 7, for "_x0000_".
  const Case cases[] = {
      {"abc", 3},
      {"caf\xC3\xA9", 4},
      {Repeat("\xE4\xB8\xAD", 11000), 11000},  // 33,000 bytes of Chinese
      {"\xF0\x9F\x98\x80", 2},                 // beyond U+FFFF: two UTF-16 units
      {"a_b _x00", 8},
      {"_x000D_", 13},  // held as _x005F_x000D_
      {std::string("\0", 1), 7},
      {"\xEF\xBF\xBF", 7},
  };
  for (const Case& tc : cases) {
    // Only the first 20 bytes label the case, which keeps a failure readable for the text of
    // 33,000 bytes.
    SCOPED_TRACE(tc.text.substr(0, 20));
    EXPECT_EQ(XlsxTextLength(tc.text), tc.length);
  }
}

// Covers both sides of the limit, and texts whose bytes, characters and UTF-16 units differ in
// number.
TEST(XlsxText, AnOverlongMessageIsCutToWhatACellHoldsEndingInAnEllipsis) {
  const std::string ellipsis = "\xE2\x80\xA6";
  struct Case {
    const char* name;
    std::string text;
    std::string cell;
  };
  const std::string chinese = Repeat("\xE4\xB8\xAD", 11000);
  // The Chinese text has more bytes than the limit but only 11,000 characters, so it must stay
  // whole. With characters of two units, 1 + 2 * 16382 = 32765 fits; one more would reach 32767
  // and leave no place for the ellipsis. The 40,000 Windows-1252 bytes count one each, so 32,766
  // of them remain.
  const Case cases[] = {
      {"short", "Mn: 'abc' is not a valid floating point value",
       "Mn: 'abc' is not a valid floating point value"},
      {"11,000 Chinese characters", chinese, chinese},
      {"as long as a cell holds", std::string(32767, 'x'), std::string(32767, 'x')},
      {"one more", std::string(32768, 'x'), std::string(32766, 'x') + ellipsis},
      {"characters of two units", "a" + Repeat("\xF0\x9F\x98\x80", 20000),
       "a" + Repeat("\xF0\x9F\x98\x80", 16382) + ellipsis},
      {"Windows-1252", std::string(40000, '\xE9'), Repeat("\xC3\xA9", 32766) + ellipsis},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    ByteBuffer out;
    AppendXlsxMessage(out, tc.text);
    AppendXlsxRowEnd(out);
    const std::vector<std::vector<XlsxCell>> rows = Rows(out.view());
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 1u);
    // Compared inside EXPECT_TRUE so that a failure prints the size in bytes instead of two texts
    // of tens of thousands of characters.
    EXPECT_TRUE(rows[0][0].text == tc.cell) << rows[0][0].text.size() << " bytes";
    // At most, not exactly: the text of two-unit characters ends up at 32766, one below the limit.
    EXPECT_LE(XlsxTextLength(rows[0][0].text), kXlsxMaxCellCharacters);
  }
}

}  // namespace
}  // namespace cecalc
