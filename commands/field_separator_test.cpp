// Semicolon and tab files, as spreadsheets save them, through the batch
// mode: the separator found from the header or a "sep=" line, decimal
// commas between semicolons, and the output in the same shape.
#include "commands/field_separator.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "commands/batch.h"
#include "test_support/batch_test_support.h"

namespace cecalc {
namespace {

using test::BatchRun;

// Runs the batch with the separator search switched on. A given of 0 leaves the choice to the
// header or a "sep=" line; another value stands for the option. The cells' decimal separator is
// not set here, so these runs test the one that follows from the field separator and
// locale_decimal.
BatchRun RunChoosing(std::string_view input, char given = 0,
                     OutputFormat format = OutputFormat::kCsv, char locale_decimal = '.') {
  BatchOptions options = test::RunOptions(format, 1, 64, locale_decimal);
  options.field_separator = given;
  options.choose_field_separator = true;
  return test::RunBatchOn(input, options);
}

// The columns appended to the input's own: ten results, then error. A row that succeeds leaves
// error empty; one that fails leaves the ten results empty and fills error.
const std::string kResults =
    "CE_IIW;CEQ_JIS_WES;PCM;CE_ASM;CE_ASM_QUENCHED;CE_US_NAVY;CE_AWS;CE_SOVIET;CE_CZECH;"
    "CE_BRITISH;error";
// Thirteen columns, hence twelve semicolons, a count that the messages expected in
// WhatCannotBeReadSaysWhatToDo repeat. A change to the columns has to change those messages too.
const std::string kSemicolonHeader = "heat;C;Mn;Si;Ni;Cr;Mo;V;Cu;B;Nb;P;Co";
// Eleven of the numbers hold a decimal comma, so a search that counted separators in the rows
// would find commas nearly as often as semicolons. The header holds no comma at all.
const std::string kSemicolonRow = "H1;0,16;1,40;0,35;0,20;0,10;0,05;0,02;0,15;0,0005;0,03;0,015;0";
// The ten results of kSemicolonRow without the empty error field, so expected rows add one more
// ";" after it. The first can be checked by hand: 0.16 + 1.40/6 + (0.10 + 0.05 + 0.02)/5 + (0.20 +
// 0.15)/15 = 0.450667.
const std::string kSemicolonResults =
    "0,450666666666667;0,446845238095238;0,265333333333333;0,455705128205128;0,474;0,509;"
    "0,472788461538462;0,475538461538462;0,458205128205128;0,450666666666667";

// Changes every occurrence, quoted or not. It suits a change to tabs and points, which the texts
// do not hold yet; turning ";" into "," this way would merge the separators with the decimal
// commas, which is why CommaSeparated exists.
std::string Replaced(std::string text, char from, char to) {
  for (char& c : text) {
    if (c == from) c = to;
  }
  return text;
}

// Expects the input's columns and line ends back, with the results appended. What comes before the
// header is normalised: a byte order mark and empty lines are dropped, and any accepted spelling
// of the "sep=" line is written as plain "sep=;".
TEST(FieldSeparator, SpreadsheetFilesComeBackInTheirOwnShape) {
  const std::string header = kSemicolonHeader + ";note";
  // The note holds a semicolon inside quotes. Were it split there, the row would have one field
  // too many; it also has to come out quoted again, or the output would gain a column.
  const std::string row = kSemicolonRow + ";\"a;b\"";
  const std::string out_header = header + ";" + kResults;
  // The last ";" opens the error field, which stays empty because the row succeeds.
  const std::string out_row = row + ";" + kSemicolonResults + ";";
  struct Case {
    const char* name;
    std::string input;
    std::string output;
  };
  // The tab cases end their row in "\tab", a tab followed by the note ab, in place of the quoted
  // "a;b": Replaced would turn the semicolon inside the quotes into a tab as well.
  const Case kCases[] = {
      {"semicolons and decimal commas", header + "\n" + row + "\n",
       out_header + "\n" + out_row + "\n"},
      {"an Excel sep= line, CR LF", "sep=;\r\n" + header + "\r\n" + row + "\r\n",
       "sep=;\r\n" + out_header + "\r\n" + out_row + "\r\n"},
      {"with a byte order mark", "\xEF\xBB\xBF" + header + "\n" + row + "\n",
       out_header + "\n" + out_row + "\n"},
      // The header is the first record, wherever the empty lines before it
      // end; so is the line that names the separator.
      {"empty lines before the header", "\n\r\n\n" + header + "\n" + row + "\n",
       out_header + "\n" + out_row + "\n"},
      {"a byte order mark, then empty lines", "\xEF\xBB\xBF\r\n" + header + "\r\n" + row + "\r\n",
       out_header + "\r\n" + out_row + "\r\n"},
      // The sep= line as Excel reads it: in any case, with spaces after it,
      // quoted as a CSV writer may have written it; it goes out as sep=.
      {"Sep= in another case", "Sep=;\n" + header + "\n" + row + "\n",
       "sep=;\n" + out_header + "\n" + out_row + "\n"},
      {"a sep= line with spaces after it", "SEP=;  \r\n" + header + "\r\n" + row + "\r\n",
       "sep=;\r\n" + out_header + "\r\n" + out_row + "\r\n"},
      {"a quoted sep= line", "\"sep=;\"\n" + header + "\n" + row + "\n",
       "sep=;\n" + out_header + "\n" + out_row + "\n"},
      {"a quoted sep= line with spaces after it", "\"sEp=;\" \r\n" + header + "\r\n" + row + "\r\n",
       "sep=;\r\n" + out_header + "\r\n" + out_row + "\r\n"},
      {"empty lines around a sep= line", "\n\nsep=;\n\n" + header + "\n" + row + "\n",
       "sep=;\n" + out_header + "\n" + out_row + "\n"},
      // A tab file keeps the locale's decimal separator.
      {"tabs",
       Replaced(Replaced(header, ';', '\t'), ',', '.') + "\n" +
           Replaced(Replaced(kSemicolonRow, ',', '.'), ';', '\t') + "\tab\n",
       Replaced(Replaced(out_header, ';', '\t'), ',', '.') + "\n" +
           Replaced(Replaced(kSemicolonRow + ";ab;" + kSemicolonResults + ";", ',', '.'), ';',
                    '\t') +
           "\n"},
      {"tabs after an empty line",
       "\n" + Replaced(Replaced(header, ';', '\t'), ',', '.') + "\n" +
           Replaced(Replaced(kSemicolonRow, ',', '.'), ';', '\t') + "\tab\n",
       Replaced(Replaced(out_header, ';', '\t'), ',', '.') + "\n" +
           Replaced(Replaced(kSemicolonRow + ";ab;" + kSemicolonResults + ";", ',', '.'), ';',
                    '\t') +
           "\n"},
  };
  for (const Case& tc : kCases) {
    SCOPED_TRACE(tc.name);
    const BatchRun run = RunChoosing(tc.input);
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.out, tc.output);
    // A row that fails is reported in its own error field and leaves run.error empty, so the tally
    // is checked besides the run's error.
    EXPECT_EQ(run.tally.failed, 0u);
  }
  // The same separator given finds the same.
  EXPECT_EQ(RunChoosing(header + "\n" + row + "\n", ';').out, out_header + "\n" + out_row + "\n");
}

TEST(FieldSeparator, CommaFilesAreReadAsBefore) {
  // The quoted note holds eleven semicolons and the header thirteen commas; neither the quoted
  // text nor a data row may sway the choice. The x in H2 makes that row fail, so the comparison
  // covers the text of an error as well as results.
  const std::string input =
      "heat,C,Mn,Si,Ni,Cr,Mo,V,Cu,B,Nb,P,Co,note\n"
      "H1,0.16,1.40,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0,\"a;b;c;d;e;f;g;h;i;j;k;l\"\n"
      "H2,0.16,x,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0,\n";
  const BatchRun before = test::RunBatchOn(input, test::RunOptions(OutputFormat::kCsv, 1, 64, '.'));
  // An assertion that ends the test, since a baseline that failed with no output would equal other
  // runs that failed the same way.
  ASSERT_EQ(before.error, "");
  EXPECT_EQ(RunChoosing(input).out, before.out);
  EXPECT_EQ(RunChoosing(input, ',').out, before.out);
}

// Two decimal separators are at work in one run: the extras' texts, such as "1.0", are read with
// the locale's point, while the cells between semicolons are read and written with commas, in JSON
// Lines too.
TEST(FieldSeparator, OptionsKeepTheLocalesDecimalSeparator) {
  BatchOptions options = test::RunOptions(OutputFormat::kJsonLines, 1, 64, '.');
  options.field_separator = 0;
  options.choose_field_separator = true;
  options.extras =
      test::ExtrasTexts{.enabled = true, .thickness = "20", .hydrogen = "5", .heat_input = "1.0"}
          .Read('.');
  // For this row CET is 0.17 + (1.45 + 0.02)/10 + (0.08 + 0.12)/20 + 0.10/40 = 0.3295. With 20 for
  // the thickness, 5 for the hydrogen and 1.0 for the heat input, the method B formula gives about
  // 78.7, written as 79. Had "1.0" been read with the cells' comma, the options would not have
  // parsed.
  const BatchRun run = test::RunBatchOn(
      "C;Mn;Si;Ni;Cr;Mo;V;Cu;B;Nb;P;Co\n0,17;1,45;0,30;0,10;0,08;0,02;0,01;0,12;0,0003;0,02;0,015;"
      "0\n",
      options);
  EXPECT_EQ(run.error, "");
  EXPECT_NE(run.out.find("\"CET\":\"0,3295\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"PREHEAT_C\":\"79\""), std::string::npos) << run.out;
}

// Fields separated by semicolons, separated by commas instead: those that
// hold a decimal comma quoted.
std::string CommaSeparated(std::string_view semicolons) {
  std::string out;
  // Has no condition because the last field is only known once it has been written: "1,40;0"
  // becomes "\"1,40\",0", and the return follows the 0.
  for (std::size_t start = 0;;) {
    // After the last semicolon find returns npos; min turns it into the text's size, so the rest
    // counts as a field and the test for the end below holds.
    const std::size_t end = std::min(semicolons.find(';', start), semicolons.size());
    const std::string_view field = semicolons.substr(start, end - start);
    // Only the first field starts at 0, as later ones start at end + 1, so this puts a comma
    // between fields and none in front.
    if (start != 0) out += ',';
    if (field.find(',') != std::string_view::npos) {
      out += "\"" + std::string(field) + "\"";
    } else {
      out += field;
    }
    if (end == semicolons.size()) return out;
    // After a trailing semicolon start equals the size, which substr accepts; the next round then
    // writes an empty field. The expected rows rely on this for their empty error field: "a;"
    // becomes "a,".
    start = end + 1;
  }
}

// Like RunChoosing, but the field separator is left to be found and the cells' decimal separator
// may be set. A cell_decimal of 0 sets none, which leaves the choice to the field separator and
// the locale.
BatchRun RunWithDecimal(std::string_view input, char cell_decimal, char locale_decimal = '.') {
  BatchOptions options = test::RunOptions(OutputFormat::kCsv, 1, 64, locale_decimal);
  options.field_separator = 0;
  options.choose_field_separator = true;
  options.cell_decimal_separator = cell_decimal;
  return test::RunBatchOn(input, options);
}

// The decimal separator of the cells, given, wins over the one the field
// separator and the locale would choose, for the numbers read and written.
TEST(FieldSeparator, TheCellsDecimalSeparatorCanBeGiven) {
  const std::string points = Replaced(kSemicolonRow, ',', '.');
  struct Case {
    const char* name;
    std::string input;
    char cell_decimal;
    char locale_decimal;
    std::string output;
  };
  // Outside the second case the given separator contradicts the one that would be chosen:
  // semicolons would bring "," where "." is given, and commas or tabs would bring the locale's "."
  // where "," is given. Ignoring the option would therefore make those rows fail.
  const Case kCases[] = {
      {"semicolons and decimal points", kSemicolonHeader + "\n" + points + "\n", '.', ',',
       kSemicolonHeader + ";" + kResults + "\n" + points + ";" +
           Replaced(kSemicolonResults, ',', '.') + ";\n"},
      {"semicolons and decimal commas, as without the option",
       kSemicolonHeader + "\n" + kSemicolonRow + "\n", ',', '.',
       kSemicolonHeader + ";" + kResults + "\n" + kSemicolonRow + ";" + kSemicolonResults + ";\n"},
      // Between commas a number with a decimal comma is quoted.
      {"commas and decimal commas",
       CommaSeparated(kSemicolonHeader) + "\n" + CommaSeparated(kSemicolonRow) + "\n", ',', '.',
       CommaSeparated(kSemicolonHeader + ";" + kResults) + "\n" +
           CommaSeparated(kSemicolonRow + ";" + kSemicolonResults + ";") + "\n"},
      {"tabs and decimal commas",
       Replaced(kSemicolonHeader, ';', '\t') + "\n" + Replaced(kSemicolonRow, ';', '\t') + "\n",
       ',', '.',
       Replaced(kSemicolonHeader + ";" + kResults, ';', '\t') + "\n" +
           Replaced(kSemicolonRow + ";" + kSemicolonResults + ";", ';', '\t') + "\n"},
  };
  for (const Case& tc : kCases) {
    SCOPED_TRACE(tc.name);
    const BatchRun run = RunWithDecimal(tc.input, tc.cell_decimal, tc.locale_decimal);
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.out, tc.output);
    EXPECT_EQ(run.tally.failed, 0u);
  }
}

// A semicolon file whose numbers have decimal points fails on every such
// row; the rows that fail so are counted, for a hint at the end of the run.
TEST(FieldSeparator, RowsThatFailOnADecimalPointAreCounted) {
  const std::string points = Replaced(kSemicolonRow, ',', '.');
  // Whole numbers read alike with either decimal separator, so this row succeeds in every case.
  const std::string whole = "H2;0;1;0;0;0;0;0;0;0;0;0;0";
  // Fails with either decimal separator, and not because of a point: it counts in failed but must
  // stay out of decimal_point_rows.
  const std::string bad = "H3;abc;1;0;0;0;0;0;0;0;0;0;0";
  struct Case {
    const char* name;
    std::string input;
    char cell_decimal;
    char locale_decimal;
    std::uint64_t failed;
    std::uint64_t decimal_point_rows;
  };
  // Four rows, two of them with decimal points. Read with commas, both of those and H3 fail,
  // giving 3 failed and 2 for the hint; read with points, H3 alone fails, giving 1 and 0.
  const std::string semicolons =
      kSemicolonHeader + "\n" + points + "\n" + whole + "\n" + bad + "\n" + points + "\n";
  const Case kCases[] = {
      {"semicolons, found", semicolons, 0, '.', 3, 2},
      {"semicolons, named by a sep= line", "sep=;\n" + semicolons, 0, ',', 3, 2},
      // Asked for, the decimal comma is no mistake to point out.
      {"a decimal comma asked for", semicolons, ',', '.', 3, 0},
      {"a decimal point asked for", semicolons, '.', '.', 1, 0},
      // The locale's decimal comma between tabs is not the semicolons'.
      {"tabs in a locale with a decimal comma", Replaced(semicolons, ';', '\t'), 0, ',', 3, 0},
  };
  for (const Case& tc : kCases) {
    SCOPED_TRACE(tc.name);
    const BatchRun run = RunWithDecimal(tc.input, tc.cell_decimal, tc.locale_decimal);
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.tally.rows, 4u);
    EXPECT_EQ(run.tally.failed, tc.failed);
    EXPECT_EQ(run.tally.decimal_point_rows, tc.decimal_point_rows);
  }
  // The rows' output is what it was: the hint is the run's.
  EXPECT_EQ(test::Lines(RunWithDecimal(semicolons, 0).out)[1],
            points + ";;;;;;;;;;;C: '0.16' is not a valid floating point value");
}

// Builds the tallies by hand, without a run. The hint depends on decimal_point_rows being other
// than zero, not on its share: one such row among three failures is enough, and the first case,
// which leaves the field at its default, gets no hint.
TEST(FieldSeparator, TheRunsMessageSaysHowToReadDecimalPoints) {
  struct Case {
    RowTally tally;
    const char* message;
  };
  const Case kCases[] = {
      {{.rows = 5, .failed = 2}, "2 of 5 rows failed"},
      {{.rows = 5, .failed = 5, .decimal_point_rows = 5},
       "5 of 5 rows failed; 5 of them on a number with a decimal point, but semicolon files are "
       "read with decimal commas: give --decimal point"},
      {{.rows = 5, .failed = 3, .decimal_point_rows = 1},
       "3 of 5 rows failed; 1 of them on a number with a decimal point, but semicolon files are "
       "read with decimal commas: give --decimal point"},
  };
  for (const Case& tc : kCases) {
    SCOPED_TRACE(tc.message);
    EXPECT_EQ(RowsFailedMessage(tc.tally, "--decimal"), tc.message);
  }
  // The second argument is the name the hint tells the user to set, so a caller whose setting is
  // no command line option passes its own key.
  EXPECT_EQ(RowsFailedMessage({.rows = 1, .failed = 1, .decimal_point_rows = 1}, "decimal"),
            "1 of 1 rows failed; 1 of them on a number with a decimal point, but semicolon files "
            "are read with decimal commas: give decimal point");
}

TEST(FieldSeparator, DecimalOptionValues) {
  EXPECT_EQ(DecimalFromOption("comma"), ',');
  EXPECT_EQ(DecimalFromOption("point"), '.');
  // The match is exact: case counts, and so does the whole word. The characters themselves are
  // refused too, unlike in SeparatorFromOption, which takes "," as well as "comma".
  for (const std::string_view text : {"", ",", ".", "Comma", "points", "period"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(DecimalFromOption(text), 0);
  }
  EXPECT_EQ(DecimalProblem("--decimal", "dot"), "--decimal needs comma or point, not 'dot'");
}

// Messages count the lines that were skipped to find the header.
TEST(FieldSeparator, LinesAreNumberedFromTheStartOfTheInput) {
  // The quote in H2 is not closed, so the field runs to the end of the input; the error names the
  // line where it opened, the third of these.
  const std::string rows = kSemicolonHeader + "\n" + kSemicolonRow + "\nH2;\"0,16\n";
  struct Case {
    const char* name;
    std::string input;
    const char* error;
  };
  // The skipped lines add to that 3: two empty lines give 5, and two empty lines with a "sep="
  // line give 6. A line ending in CR LF counts once.
  const Case kCases[] = {
      {"no empty lines", rows,
       "data.csv:3: the quoted field opened on this line is not closed at the end of the input"},
      {"empty lines before the header", "\n\r\n" + rows,
       "data.csv:5: the quoted field opened on this line is not closed at the end of the input"},
      {"empty lines before a sep= line", "\n\nsep=;\r\n" + rows,
       "data.csv:6: the quoted field opened on this line is not closed at the end of the input"},
  };
  for (const Case& tc : kCases) {
    SCOPED_TRACE(tc.name);
    const BatchRun run = RunChoosing(tc.input);
    EXPECT_EQ(run.error, tc.error);
    // The row before the bad one is written all the same.
    EXPECT_TRUE(run.out.ends_with(kSemicolonRow + ";" + kSemicolonResults + ";\n")) << run.out;
  }
}

TEST(FieldSeparator, WhatCannotBeReadSaysWhatToDo) {
  struct Case {
    const char* name;
    std::string input;
    char given;
    std::string error;
  };
  using namespace std::string_literals;
  // These texts leave out the "data.csv: " prefix, which the loop over kEncodings adds; the
  // entries of kCases below spell it out.
  const std::string utf16 =
      "the input seems to be UTF-16 (a spreadsheet's \"Unicode text\"); save it as \"CSV "
      "UTF-8\", or convert it, for example with iconv -f UTF-16 -t UTF-8";
  const std::string utf32 =
      "the input seems to be UTF-32; save it as \"CSV UTF-8\", or convert it, for example with "
      "iconv -f UTF-32 -t UTF-8";
  // What falls through to this message: eight NULs lie on both sides of the byte pairs, and U+0000
  // is not accepted as UTF-32. A single NUL after the header makes 37 bytes, or 19 pairs, and
  // UTF-16 needs NULs in at least a quarter of them: 4 * 1 is less than 19.
  const std::string binary =
      "the input is binary data, not CSV text (its first line holds NUL bytes); save the table "
      "as \"CSV UTF-8\"";
  // The s suffix keeps the NULs inside these texts, where a plain literal would end at the first
  // one. "\x7F" stands apart from "ELF" because E is a hexadecimal digit and would be taken into
  // the escape. After an empty first line, little-endian UTF-16 leaves the zero half of its line
  // feed in front, which moves the NULs to the other side of the pairs; either side is accepted.
  const Case kEncodings[] = {
      {"UTF-16 BE", "\xFE\xFF\0h\0e"s, 0, utf16},
      {"UTF-16 BE without its mark", "\0h\0e\0a\0t\0\n\0C"s, 0, utf16},
      {"UTF-16 beginning with a character beyond ASCII", "\x89\x70h\0e\0\n\0"s, 0, utf16},
      {"UTF-16 after an empty line", "\n\0h\0e\0a\0t\0\n\0"s, 0, utf16},
      {"UTF-32 LE", "\xFF\xFE\0\0h\0\0\0e\0\0\0"s, 0, utf32},
      {"UTF-32 BE", "\0\0\xFE\xFF\0\0\0h\0\0\0e"s, 0, utf32},
      {"UTF-32 LE without its mark", "h\0\0\0e\0\0\0a\0\0\0t\0\0\0\n\0\0\0"s, 0, utf32},
      {"UTF-32 BE without its mark", "\0\0\0h\0\0\0e\0\0\0\n"s, 0, utf32},
      {"an .xlsx workbook", "PK\x03\x04\x14\0\x06\0\x08\0\0\0!\0b\xEE\x9Dh^\x01\0\0"s, 0,
       "the input is a zip archive, such as an .xlsx workbook, not CSV; save the sheet as \"CSV "
       "UTF-8\", or convert it, for example with xlsx2csv heats.xlsx | cecalc-cli --csv"},
      {"gzip", "\x1F\x8B\x08\0\0\0\0\0\0\x03\xCB"s, 0,
       "the input is compressed with gzip; decompress it first, for example with gunzip -c "
       "heats.csv.gz | cecalc-cli --csv"},
      {"a program",
       "\x7F"
       "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0\x01\0\0\0"s,
       0, binary},
      {"an old Excel workbook", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0\0\0\0\0\0"s, 0, binary},
      {"NUL characters", "\0\0\0\0\0\0\0\0\n"s, 0, binary},
      {"one NUL among text", "heat;C;Mn;Si;Ni;Cr;Mo;V;Cu;B;Nb;P;Co\0\n"s, 0, binary},
  };
  for (const Case& tc : kEncodings) {
    SCOPED_TRACE(tc.name);
    // Given a separator or not, the input is named the same.
    for (const char given : {'\0', ';'}) {
      // The check of the bytes comes before the given separator is looked at, so ";" must not
      // replace this message with one about separators.
      const BatchRun run = RunChoosing(tc.input, given);
      EXPECT_EQ(run.error, "data.csv: " + tc.error);
      // The refusal comes before the header is written, so nothing of an unreadable input reaches
      // the output.
      EXPECT_EQ(run.out, "");
    }
  }
  // Covers UTF-16 with and without a mark, options that contradict the input, and inputs without a
  // header. The two UTF-16 texts pass their length, 6 and 10 bytes, to keep their NULs. A
  // separator asked for is refused when the header lacks it but holds another, here 12 times
  // between 13 columns, or when a "sep=" line names a different one.
  const Case kCases[] = {
      {"UTF-16 LE", std::string("\xFF\xFEh\0e\0", 6), 0,
       "data.csv: the input seems to be UTF-16 (a spreadsheet's \"Unicode text\"); save it as "
       "\"CSV UTF-8\", or convert it, for example with iconv -f UTF-16 -t UTF-8"},
      {"UTF-16 without its mark", std::string("h\0e\0a\0t\0\n\0", 10), 0,
       "data.csv: the input seems to be UTF-16 (a spreadsheet's \"Unicode text\"); save it as "
       "\"CSV UTF-8\", or convert it, for example with iconv -f UTF-16 -t UTF-8"},
      {"semicolons where commas are asked for", kSemicolonHeader + "\n", ',',
       "data.csv: the header row is one column that holds ';' 12 times: its fields seem to be "
       "separated by ';', not ','; give --separator semicolon or leave --separator out"},
      {"tabs where semicolons are asked for", Replaced(kSemicolonHeader, ';', '\t') + "\n", ';',
       "data.csv: the header row is one column that holds tab 12 times: its fields seem to be "
       "separated by tab, not ';'; give --separator tab or leave --separator out"},
      {"a sep= line against the option", "sep=;\n" + kSemicolonHeader + "\n", '\t',
       "data.csv: the first line says the fields are separated by ';', but the option asks for "
       "tab; leave the option out"},
      // A file of nothing but the line that names the separator is no empty
      // file: it lacks the header.
      {"only a sep= line", "sep=;", 0,
       "data.csv: the input has no header row after its sep= line; it needs one naming the "
       "columns"},
      {"only a sep= line and empty lines", "\"SEP=\t\"\r\n\r\n\n", 0,
       "data.csv: the input has no header row after its sep= line; it needs one naming the "
       "columns"},
      {"empty lines only", "\n\r\n", 0,
       "data.csv: the input is empty; it needs a header row naming the columns"},
  };
  for (const Case& tc : kCases) {
    SCOPED_TRACE(tc.name);
    const BatchRun run = RunChoosing(tc.input, tc.given);
    EXPECT_EQ(run.error, tc.error);
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace cecalc
