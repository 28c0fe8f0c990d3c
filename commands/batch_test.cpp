/*
 * Runs small CSV texts through the batch command and compares the whole output, the tally of rows
 * and the error message with exact expected text. Many tests go through RunText, which runs one
 * text held in memory; others drive RunBatch or BatchRunner themselves to watch pauses, stops and
 * failing input. Expected lines are put together from one shared header, one typical row and its
 * results, so a change to those constants reaches many tests at once. The later tests compare runs
 * with each other instead, over generated rows cut into different blocks, pieces and thread
 * counts.
 */
#include "commands/batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "calc/number_text.h"
#include "test_support/batch_test_support.h"
#include "test_support/composition_generator.h"

namespace cecalc {
namespace {

using test::BatchRun;
using test::Lines;

// The defaults give CSV on one thread with a decimal point, so a test names only what it varies. A
// run that ends early comes back as a value too: its message is in error, which is empty after a
// complete run.
BatchRun RunText(std::string_view input, OutputFormat format = OutputFormat::kCsv,
                 unsigned jobs = 1, std::size_t block_bytes = CsvChunker::kDefaultBlockBytes,
                 char decimal_separator = '.') {
  return test::RunBatchOn(input, test::RunOptions(format, jobs, block_bytes, decimal_separator));
}

// Tests cut this string and kTypical by position: substr(2) drops "C," and substr(5) drops "C,Mn,"
// from the names, but substr(5) drops "0.16," from the values. Changing the order or the first
// fields changes what those tests feed in.
const std::string kElements = "C,Mn,Si,Ni,Cr,Mo,V,Cu,B,Nb,P,Co";
// For these values CE_IIW is C + Mn/6 + (Cr + Mo + V)/5 + (Ni + Cu)/15 = 0.16 + 0.233333 + 0.034 +
// 0.023333 = 0.450667, the first number in kTypicalResults.
const std::string kTypical = "0.16,1.40,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0";
const std::string kResultHeader =
    "CE_IIW,CEQ_JIS_WES,PCM,CE_ASM,CE_ASM_QUENCHED,CE_US_NAVY,CE_AWS,CE_SOVIET,CE_CZECH,"
    "CE_BRITISH,error";
// The report of the typical low-alloy steel, line by line.
const std::string kTypicalResults =
    "0.450666666666667,0.446845238095238,0.265333333333333,0.455705128205128,0.474,0.509,"
    "0.472788461538462,0.475538461538462,0.458205128205128,0.450666666666667";
// Each comma opens one empty cell, so an error text placed after this string needs a comma of its
// own.
const std::string kNoResults = ",,,,,,,,,,";  // ten empty results

TEST(BatchHeader, FindsTheElementColumnsByNameInAnyOrderAndCase) {
  struct Case {
    const char* name;
    std::string header;
    std::string row;
    std::string out_header;  // when not the header itself
  };
  // The cases give the same contents under differently written headers, so the results must not
  // change. Columns such as Cu2 and C_ have to pass through as plain text: their cells hold x and
  // y, which would fail the row if they were taken for element contents.
  const Case cases[] = {
      {"field order", kElements, kTypical, ""},
      {"any case", "c,MN,sI,ni,CR,mo,v,CU,b,NB,p,cO", kTypical, ""},
      {"reversed, among other columns", "heat,Co,P,Nb,B,Cu,V,Mo,Cr,Ni,Si,Mn,C,note",
       "H1,0,0.015,0.03,0.0005,0.15,0.02,0.05,0.10,0.20,0.35,1.40,0.16,ok", ""},
      {"names near a symbol are other columns", "Cu2,C_,Mn," + kElements.substr(5) + ",C",
       "x,y,1.40,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0,0.16", ""},
      // Spaces around a name are not part of it, as around a value; the
      // output keeps the names as written.
      {"spaces around the names", " C, Mn , Si,Ni  ,Cr,Mo,V,Cu,B,Nb,P, Co", kTypical, ""},
      {"spaces around a quoted name", "\" C\"," + kElements.substr(2), kTypical,
       " C," + kElements.substr(2)},
      {"byte order mark", "\xEF\xBB\xBF" + kElements, kTypical, kElements},
      {"byte order mark before a quoted name", "\xEF\xBB\xBF\"C\"," + kElements.substr(2), kTypical,
       kElements},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const BatchRun run = RunText(tc.header + "\n" + tc.row + "\n");
    EXPECT_EQ(run.error, "");
    const std::string& header = tc.out_header.empty() ? tc.header : tc.out_header;
    // The input cells come back as written, followed by the ten results. The last comma opens the
    // error cell, which stays empty for a good row.
    EXPECT_EQ(run.out,
              header + "," + kResultHeader + "\n" + tc.row + "," + kTypicalResults + ",\n");
    EXPECT_EQ(run.tally.rows, 1u);
    EXPECT_EQ(run.tally.failed, 0u);
  }
}

TEST(BatchHeader, MissingOrRepeatedElementColumnEndsTheRunBeforeAnyRow) {
  struct Case {
    std::string input;
    const char* error;
  };
  // Messages count columns from 1: in the repeated cases Mn is the second name, and the extra one
  // follows the twelve elements as the 13th. Names are matched without their surrounding spaces
  // and without regard to case, but the message quotes them as written.
  const Case cases[] = {
      {"Mn,Si,Ni,Cr,Mo,V,Cu,B,Nb,P,Co\n1,2,3,4,5,6,7,8,9,10,11\n",
       "data.csv: the header row has no column C; it must name the columns C, Mn, Si, Ni, Cr, "
       "Mo, V, Cu, B, Nb, P and Co"},
      {"C,Mn,Si,Ni,Cr,Mo,V,Cu,B,P,Co,Nb2\n",
       "data.csv: the header row has no column Nb; it must name the columns C, Mn, Si, Ni, Cr, "
       "Mo, V, Cu, B, Nb, P and Co"},
      // A tab is no space, around a name as around a value.
      {"\tC,Mn,Si,Ni,Cr,Mo,V,Cu,B,Nb,P,Co\n",
       "data.csv: the header row has no column C; it must name the columns C, Mn, Si, Ni, Cr, "
       "Mo, V, Cu, B, Nb, P and Co"},
      {kElements + ", mn \n" + kTypical + ",1\n",
       "data.csv: the element column Mn is repeated: columns 2 ('Mn') and 13 (' mn ')"},
      {kElements + ",mn\n" + kTypical + ",1\n",
       "data.csv: the element column Mn is repeated: columns 2 ('Mn') and 13 ('mn')"},
      {"C,M\"n,Si,Ni,Cr,Mo,V,Cu,B,Nb,P,Co\n",
       "data.csv: the header row has a quote inside an unquoted field (column 2)"},
      {kElements + "\r" + kTypical + "\r",
       "data.csv: the header row holds a CR that ends no line, so the lines seem to end in CR "
       "alone; they must end in LF or CR LF"},
      {kElements + "\r\r\n" + kTypical + "\r\r\n",
       "data.csv: the header row ends in CR CR LF (a file converted to CR LF twice?); lines must "
       "end in LF or CR LF"},
      {"", "data.csv: the input is empty; it needs a header row naming the columns"},
      {"\n\r\n\n", "data.csv: the input is empty; it needs a header row naming the columns"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.input);
    const BatchRun run = RunText(tc.input);
    EXPECT_EQ(run.error, tc.error);
    // Several cases have a data row below the bad header, so an empty output shows that neither
    // the header line nor a row is written once the header is refused.
    EXPECT_EQ(run.out, "");
  }
}

TEST(BatchRows, FailingRowsKeepTheirColumnsAndTellWhy) {
  // The formula row parses in full, since 1.7E308 is below the largest double, about 1.797E308. It
  // overflows in the sums: CE_IIW alone needs C + Cr/5 = 1.7E308 + 0.34E308 = 2.04E308. That is
  // why its message names no column.
  const std::string input =
      "heat," + kElements +
      "\n"
      "good," +
      kTypical +
      "\n"
      "mn,0.16,abc,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0\n"
      "empty C,,1.40,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0\n"
      "both bad,x,y,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0\n"
      "huge Si,0.16,1.40,1E309,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0\n"
      // Nb and Co are read but enter no formula: a bad Nb fails, a huge Co
      // is never narrowed to a double and so does not.
      "bad Nb,0.16,1.40,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,x,0.015,0\n"
      "huge Co," +
      kTypical.substr(0, kTypical.size() - 1) +
      "1E4000\n"
      "comma,0.16,\"1,40\",0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0\n"
      "tab, 0.16\t," +
      kTypical.substr(5) +
      "\n"
      "formula,1.7E308,0,0,0,1.7E308,0,0,0,0,0,0,0\n"
      "good again," +
      kTypical + "\n";
  const BatchRun run = RunText(input);
  EXPECT_EQ(run.error, "");
  // Only the first failing field is reported, so the row with a bad C and a bad Mn names C alone.
  // The message about '1,40' holds a comma itself and is therefore quoted as one cell.
  const std::vector<std::string> expected = {
      "heat," + kElements + "," + kResultHeader,
      "good," + kTypical + "," + kTypicalResults + ",",
      "mn,0.16,abc,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0" + kNoResults +
          ",Mn: 'abc' is not a valid floating point value",
      "empty C,,1.40,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0" + kNoResults +
          ",C: '' is not a valid floating point value",
      "both bad,x,y,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0" + kNoResults +
          ",C: 'x' is not a valid floating point value",
      "huge Si,0.16,1.40,1E309,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0" + kNoResults +
          ",Si: Floating point overflow",
      "bad Nb,0.16,1.40,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,x,0.015,0" + kNoResults +
          ",Nb: 'x' is not a valid floating point value",
      "huge Co," + kTypical.substr(0, kTypical.size() - 1) + "1E4000," + kTypicalResults + ",",
      "comma,0.16,\"1,40\",0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0" + kNoResults +
          ",\"Mn: '1,40' is not a valid floating point value\"",
      "tab, 0.16\t," + kTypical.substr(5) + kNoResults +
          ",C: ' 0.16\t' is not a valid floating point value",
      "formula,1.7E308,0,0,0,1.7E308,0,0,0,0,0,0,0" + kNoResults + ",Floating point overflow",
      "good again," + kTypical + "," + kTypicalResults + ",",
  };
  EXPECT_EQ(Lines(run.out), expected);
  EXPECT_EQ(run.tally.rows, 11u);
  // Of the eleven rows, good, huge Co and good again succeed, which leaves eight. The last good
  // row also shows that earlier failures leave nothing behind in its results or its error cell.
  EXPECT_EQ(run.tally.failed, 8u);
}

TEST(BatchRows, ErrorsNameTheColumnAsTheHeaderSpellsItAndGoInFieldOrder) {
  // Mn comes first in the file, but C is read first.
  const std::string input =
      "mn,c,Si,Ni,Cr,Mo,V,Cu,B,Nb,P,Co\n"
      "bad mn,bad c,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0\n"
      "bad mn,0.16,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0\n";
  const std::vector<std::string> lines = Lines(RunText(input).out);
  ASSERT_EQ(lines.size(), 3u);
  // Both cells of this row are bad, and the message is about c although mn stands to its left. The
  // next row has a good c, so there the error of mn comes through.
  EXPECT_TRUE(lines[1].ends_with(",c: 'bad c' is not a valid floating point value")) << lines[1];
  EXPECT_TRUE(lines[2].ends_with(",mn: 'bad mn' is not a valid floating point value")) << lines[2];
}

TEST(BatchRows, WrongFieldCountsAndMalformedFieldsFailTheRowOnly) {
  // The header has 13 columns, the twelve elements and note, so kTypical alone is one field short.
  // Seven rows fail, each in its own way, and the good row at the end shows that reading finds its
  // place again after malformed quotes.
  const std::string input = kElements + ",note\n" + kTypical + "\n" +  // one short
                            kTypical + ",a,b\n" +                      // one too many
                            kTypical + ",12\" pipe\n" +             // a quote in an unquoted field
                            kTypical + ",\"x\"y\n" +                // text after a closing quote
                            kTypical + ",\"0.3\"5\n" +              // the same, in a number
                            kTypical + ",ok,\"a,b\",\"c\"\"\"\n" +  // fields that need quotes
                            "\"0.16\"\"\"," + kTypical.substr(5) +
                            ",ok\n" +  // '0.16"', a bad number
                            kTypical + ",ok\n";
  const BatchRun run = RunText(input);
  // A short row is filled up with empty cells so that the error stays under its heading: after
  // kTypical come the empty note, ten empty results and the message. Fields beyond the header are
  // quoted as CSV inside the message, and the message is then quoted as a cell, so their quotes
  // are doubled a second time.
  const std::vector<std::string> expected = {
      kElements + ",note," + kResultHeader,
      kTypical + "," + kNoResults + ",12 fields where the header has 13",
      // What has no column is kept in the error, as CSV.
      kTypical + ",a" + kNoResults +
          ",14 fields where the header has 13; not written in a column: b",
      kTypical + ",\"12\"\" pipe\"" + kNoResults + ",note: a quote inside an unquoted field",
      // Written back, the field reads as the text the user wrote.
      kTypical + ",\"\"\"x\"\"y\"" + kNoResults +
          ",note: text after the closing quote of a quoted field",
      kTypical + ",\"\"\"0.3\"\"5\"" + kNoResults +
          ",note: text after the closing quote of a quoted field",
      kTypical + ",ok" + kNoResults +
          ",\"15 fields where the header has 13; not written in a column: "
          "\"\"a,b\"\",\"\"c\"\"\"\"\"\"\"",
      "\"0.16\"\"\"," + kTypical.substr(5) + ",ok" + kNoResults +
          ",\"C: '0.16\"\"' is not a valid floating point value\"",
      kTypical + ",ok," + kTypicalResults + ",",
  };
  EXPECT_EQ(Lines(run.out), expected);
  EXPECT_EQ(run.tally.failed, 7u);
}

TEST(BatchRows, QuotedInputIsUnquotedAndOutputQuotedOnlyWhereNeeded) {
  const std::string input =
      "\"heat, no.\",\"C\",Mn,Si,Ni,Cr,Mo,V,Cu,B,Nb,P,Co,\"remark\"\r\n"
      "\"H 1\",\"0.16\",\" 1.40 \",0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0,"
      "\"said \"\"ok\"\"\r\nsecond line\"\r\n";
  // Quotes are dropped from "C", "H 1" and " 1.40 ", whose text needs none, and kept where the
  // text holds a comma, a quote or a line end. The spaces around 1.40 survive in the output
  // although the number is read without them. The CR LF line ends of the input are used for the
  // output too.
  EXPECT_EQ(RunText(input).out,
            "\"heat, no.\",C,Mn,Si,Ni,Cr,Mo,V,Cu,B,Nb,P,Co,remark," + kResultHeader + "\r\n" +
                "H 1,0.16, 1.40 ,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0,"
                "\"said \"\"ok\"\"\r\nsecond line\"," +
                kTypicalResults + ",\r\n");
}

TEST(BatchRows, HeaderOnlyGivesHeaderOnly) {
  // The header here has no line end, yet it is a complete header, and the output line gets an LF.
  const BatchRun run = RunText(kElements);
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.out, kElements + "," + kResultHeader + "\n");
  EXPECT_EQ(run.tally.rows, 0u);
}

TEST(BatchRows, ResultsUseTheDecimalSeparator) {
  const BatchRun run = RunText(kElements +
                                   "\n\"0,16\",\"1,40\",\"0,35\",\"0,20\",\"0,10\",\"0,05\","
                                   "\"0,02\",\"0,15\",\"0,0005\",\"0,03\",\"0,015\",0\n",
                               OutputFormat::kCsv, 1, CsvChunker::kDefaultBlockBytes, ',');
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u);
  // With a comma as both field and decimal separator, each result that has decimals must be
  // quoted, or it would split into two cells. The lone 0 of Co needs no quotes.
  EXPECT_EQ(lines[1],
            "\"0,16\",\"1,40\",\"0,35\",\"0,20\",\"0,10\",\"0,05\",\"0,02\",\"0,15\",\"0,0005\","
            "\"0,03\",\"0,015\",0,\"0,450666666666667\",\"0,446845238095238\","
            "\"0,265333333333333\",\"0,455705128205128\",\"0,474\",\"0,509\","
            "\"0,472788461538462\",\"0,475538461538462\",\"0,458205128205128\","
            "\"0,450666666666667\",");
}

TEST(BatchJson, EveryLineParsesBackToTheRowsColumnsResultsAndError) {
  // The three rows cover a success, a value that is no number, and a row one field short: H3 with
  // the twelve contents makes 13 fields where the header has 14.
  const std::string input = "heat," + kElements +
                            ",note\n"
                            "H1," +
                            kTypical +
                            ",\"a \"\"quoted\"\"\tnote\"\n"
                            "H2,0.16,abc,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0,Stra\xDF"
                            "e\n"
                            "H3," +
                            kTypical + "\n";
  const BatchRun run = RunText(input, OutputFormat::kJsonLines);
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.tally.failed, 2u);
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u);

  // Contents and results are JSON strings, not numbers, so "1.40" keeps its last zero and each
  // result keeps the digits that the CSV output shows.
  const nlohmann::json good = nlohmann::json::parse(lines[0]);
  const nlohmann::json expected_good = {
      {"heat", "H1"},
      {"C", "0.16"},
      {"Mn", "1.40"},
      {"Si", "0.35"},
      {"Ni", "0.20"},
      {"Cr", "0.10"},
      {"Mo", "0.05"},
      {"V", "0.02"},
      {"Cu", "0.15"},
      {"B", "0.0005"},
      {"Nb", "0.03"},
      {"P", "0.015"},
      {"Co", "0"},
      {"note", "a \"quoted\"\tnote"},
      {"CE_IIW", "0.450666666666667"},
      {"CEQ_JIS_WES", "0.446845238095238"},
      {"PCM", "0.265333333333333"},
      {"CE_ASM", "0.455705128205128"},
      {"CE_ASM_QUENCHED", "0.474"},
      {"CE_US_NAVY", "0.509"},
      {"CE_AWS", "0.472788461538462"},
      {"CE_SOVIET", "0.475538461538462"},
      {"CE_CZECH", "0.458205128205128"},
      {"CE_BRITISH", "0.450666666666667"},
  };
  // Whole objects are compared, so a stray key, such as an error on a good row, would fail here.
  // The comparison does not see the order of the keys, which is why the raw line is checked as
  // well.
  EXPECT_EQ(good, expected_good);
  // The keys come in column order.
  EXPECT_TRUE(lines[0].starts_with("{\"heat\":\"H1\",\"C\":\"0.16\",\"Mn\":")) << lines[0];

  const nlohmann::json bad = nlohmann::json::parse(lines[1]);
  EXPECT_EQ(bad.size(), 15u);  // 14 input columns and the error, no results
  EXPECT_EQ(bad["Mn"], "abc");
  // The literal is split because a hex escape takes in all hex digits that follow it, and e is
  // one.
  EXPECT_EQ(bad["note"],
            "Stra\xEF\xBF\xBD"
            "e");  // not UTF-8: one U+FFFD
  EXPECT_EQ(bad["error"], "Mn: 'abc' is not a valid floating point value");
  EXPECT_FALSE(bad.contains("CE_IIW"));

  const nlohmann::json short_row = nlohmann::json::parse(lines[2]);
  // Unlike CSV, where a missing cell is written as empty, a JSON line leaves out the key of a
  // column that the row does not reach. Co, the 13th and last field present, is still there.
  EXPECT_EQ(short_row["error"], "13 fields where the header has 14");
  EXPECT_EQ(short_row["Co"], "0");
  EXPECT_FALSE(short_row.contains("note"));
}

// Excel writes a CSV's empty columns with empty names. JSON Lines keys each
// column without a name, where there are more than one, by its number, so
// that the keys stay unique; a single one keeps the empty key.
TEST(BatchJson, ColumnsWithoutANameAreKeyedByTheirNumber) {
  struct Case {
    const char* name;
    std::string extra_columns;
    std::vector<std::string> keys;  // of the columns after the elements
  };
  // The elements take columns 1 to 12, so added columns start at 13. A number that is already
  // taken as a name gets a suffix, and the suffix moves on until the key is free: in the last case
  // column 14 has no name, "column 14" and "column 14 (2)" are both names in the header, so its
  // key is "column 14 (3)".
  const Case kCases[] = {
      {"two empty columns at the end, as Excel writes them", ",,", {"column 13", "column 14"}},
      {"empty columns among named ones", ",,note,", {"column 13", "note", "column 15"}},
      {"one empty column", ",", {""}},
      {"a named column called like a number",
       ",column 14,,",
       {"column 14", "column 14 (2)", "column 15"}},
      {"named columns called like the numbers",
       ",,,column 14,column 14 (2)",
       {"column 13", "column 14 (3)", "column 14", "column 14 (2)"}},
  };
  for (const Case& tc : kCases) {
    SCOPED_TRACE(tc.name);
    // One comma for each added column gives the row as many empty cells, so its field count
    // matches the header and the row does not fail.
    const std::string cells(
        static_cast<std::size_t>(std::count(tc.extra_columns.begin(), tc.extra_columns.end(), ',')),
        ',');
    const BatchRun run = RunText(kElements + tc.extra_columns + "\n" + kTypical + cells + "\n",
                                 OutputFormat::kJsonLines);
    ASSERT_EQ(run.error, "");
    const nlohmann::json line = nlohmann::json::parse(run.out);
    // An absent key would give "missing" instead of the empty cell, so this one comparison checks
    // both that the key exists and that its value is empty.
    for (const std::string& key : tc.keys) EXPECT_EQ(line.value(key, "missing"), "") << key;
    // Keys in column order, right after Co.
    const std::string after_co = run.out.substr(run.out.find("\"Co\":\"0\"") + 8);
    std::string expected_keys;
    for (const std::string& key : tc.keys) expected_keys += ",\"" + key + "\":\"\"";
    EXPECT_TRUE(after_co.starts_with(expected_keys + ",\"CE_IIW\":")) << run.out;
  }
  // The CSV output keeps the names as they are.
  EXPECT_TRUE(RunText(kElements + ",,\n" + kTypical + ",,\n").out.starts_with(kElements + ",,,"));
}

TEST(BatchHeader, ANameThatWouldBeAmbiguousInTheOutputEndsTheRun) {
  struct Case {
    std::string extra_columns;
    OutputFormat format;
    std::string error;  // after "data.csv: "
  };
  // Far apart, so that a search that gives up early would miss them.
  std::string wide = ",x";
  // Together with the x at each end this makes 100,002 added columns, with the two equal names
  // first and last among them.
  for (int column = 0; column < 100000; ++column) wide += ",c" + std::to_string(column);
  wide += ",x";
  const Case cases[] = {
      {",x,x", OutputFormat::kJsonLines,
       "the column name 'x' is repeated; JSON Lines output needs every name once"},
      {wide, OutputFormat::kJsonLines,
       "the column name 'x' is repeated; JSON Lines output needs every name once"},
      {",CE_IIW", OutputFormat::kJsonLines,
       "the column name 'CE_IIW' is also an output column; JSON Lines output needs every name "
       "once"},
      {",error", OutputFormat::kJsonLines,
       "the column name 'error' is also an output column; JSON Lines output needs every name "
       "once"},
      // Bytes that are not UTF-8 become U+FFFD, so these two are one key.
      {",a\xFF,a\xFE", OutputFormat::kJsonLines,
       "the column names of columns 13 and 14 are the same once written as JSON "
       "(\"a\xEF\xBF\xBD\": "
       "bytes that are not UTF-8 become U+FFFD); JSON Lines output needs every name once"},
      // A run on its own output.
      {",x,CE_BRITISH", OutputFormat::kCsv,
       "the column name 'CE_BRITISH' (column 14) is also an output column; CSV output needs the "
       "result and error names once, so rename or drop that column"},
      {",error", OutputFormat::kCsv,
       "the column name 'error' (column 13) is also an output column; CSV output needs the "
       "result and error names once, so rename or drop that column"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.error);
    const BatchRun run = RunText(kElements + tc.extra_columns + "\n" + kTypical + "\n", tc.format);
    EXPECT_EQ(run.error, "data.csv: " + tc.error);
    // The header is checked as a whole before anything is written, so the refused runs leave no
    // partial output.
    EXPECT_EQ(run.out, "");
  }
  // CSV keeps both columns, so there a repeated name loses nothing; names
  // that differ only in case or in bytes that are not UTF-8 are two keys.
  EXPECT_EQ(RunText(kElements + ",x,x\n").error, "");
  EXPECT_EQ(RunText(kElements + ",ce_iiw,a\xFF,a\n", OutputFormat::kJsonLines).error, "");
}

// Hands out its pieces one by one and says between them that nothing is
// ready; before each piece after the first, it notes what had been written.
class PausingSource : public ByteSource {
 public:
  // Keeps a reference to the sink, so the sink has to be created first and outlive the source.
  PausingSource(std::vector<std::string> pieces, const StringSink& sink)
      : pieces_(std::move(pieces)), sink_(sink) {}
  std::size_t Read(char* buffer, std::size_t n) override {
    // Returning 0 marks the end of the input. Nothing is noted for that call, so there is one
    // entry fewer than there are pieces.
    if (next_ == pieces_.size()) return 0;
    if (next_ != 0) written_before_.push_back(Lines(sink_.data()).size());
    const std::string& piece = pieces_[next_++];
    // A piece is handed out in a single call, so it has to fit into the n bytes offered: next_ has
    // already moved on, and what did not fit would not be offered again.
    piece.copy(buffer, n);
    return std::min(piece.size(), n);
  }
  // Saying no at once, without waiting, makes each gap between pieces look like a pause to the
  // run, which should then write what it has before it calls Read again.
  bool Ready(std::chrono::milliseconds) override { return false; }
  const std::vector<std::size_t>& written_before() const { return written_before_; }

 private:
  std::vector<std::string> pieces_;
  const StringSink& sink_;
  std::size_t next_ = 0;
  std::vector<std::size_t> written_before_;
};

TEST(BatchRows, RowsReadBeforeTheInputPausesAreWrittenAtOnce) {
  for (const OutputFormat format : {OutputFormat::kCsv, OutputFormat::kJsonLines}) {
    for (const unsigned jobs : {1u, 2u}) {
      SCOPED_TRACE(testing::Message() << "jobs " << jobs);
      StringSink sink;
      // The third row is cut inside its first value: 0.1 ends the second piece and 6 begins the
      // third. It cannot be written at the second pause, but must come out whole as 0.16
      // afterwards.
      PausingSource source({kElements + "\n", kTypical + "\n" + kTypical + "\n0.1",
                            "6," + kTypical.substr(5) + "\n"},
                           sink);
      BatchOptions options;
      options.format = format;
      options.jobs = jobs;
      RunBatch(source, sink, options);
      // The header has no line of its own in JSON Lines.
      const std::size_t header = format == OutputFormat::kCsv ? 1 : 0;
      // Before the second piece only the header can be out; before the third, the two complete
      // rows as well. For CSV that is {1, 3}, for JSON Lines {0, 2}.
      EXPECT_EQ(source.written_before(), (std::vector<std::size_t>{header, header + 2}));
      EXPECT_EQ(Lines(sink.data()).size(), header + 3);
    }
  }
}

// Generated rows with failing ones mixed in.
std::string MixedRows(std::uint64_t rows) {
  StringSink generated;
  GenerateCompositions(rows, 7, generated);
  std::string input;
  std::size_t line = 0;
  for (const std::string& text : Lines(generated.data())) {
    ++line;
    if (line % 97 == 0) {
      // The length runs from the first comma to the last one and includes the last, so the first
      // field becomes bad and the last becomes x while the field count stays the same: "H,1,2,0"
      // would become "bad,1,2,x".
      input += "bad," + text.substr(text.find(',') + 1, text.rfind(',') - text.find(',')) + "x\n";
    } else if (line % 101 == 0) {
      input += text + ",extra\n";
    } else if (line % 103 == 0) {
      // A quoted line end inside the first field means that a cut between rows cannot simply go by
      // LF. The CR LF at the end also mixes two kinds of line end within one input.
      input += "\"multi\nline\"" + text.substr(text.find(',')) + "\r\n";
    } else {
      input += text + "\n";
    }
  }
  return input;
}

TEST(BatchJobs, AnyNumberOfThreadsAndAnyBlockSizeGiveTheSameBytes) {
  const std::string input = MixedRows(3000);
  for (const OutputFormat format : {OutputFormat::kCsv, OutputFormat::kJsonLines}) {
    const BatchRun one = RunText(input, format, 1);
    EXPECT_EQ(one.error, "");
    EXPECT_EQ(one.tally.rows, 3000u);
    // Counted with the header, 3001 lines hold 30 multiples of 97 and 29 of 101, with none in
    // common. That makes 59 altered rows, so the bound shows that failing rows really take part in
    // the comparison.
    EXPECT_GT(one.tally.failed, 50u);
    // The run with one job and default blocks is the measure. A block size of 1 is smaller than
    // any row, so blocks must stretch to hold a whole record, and 256 jobs have far more threads
    // than the rows need.
    for (const auto& [jobs, block_bytes] : std::vector<std::pair<unsigned, std::size_t>>{
             {1, 1}, {2, 4096}, {2, 1}, {3, 700}, {256, 700}}) {
      SCOPED_TRACE(testing::Message() << jobs << " jobs, blocks of " << block_bytes);
      const BatchRun many = RunText(input, format, jobs, block_bytes);
      EXPECT_EQ(many.error, "");
      EXPECT_EQ(many.tally.rows, one.tally.rows);
      EXPECT_EQ(many.tally.failed, one.tally.failed);
      EXPECT_TRUE(many.out == one.out);  // not EXPECT_EQ: a diff of 1 MB helps nobody
    }
  }
}

TEST(BatchJobs, AStopEndsTheOutputWithTheLastWholeBlock) {
  StringSink generated;
  GenerateCompositions(3000, 7, generated);
  const std::string full = RunText(generated.data()).out;
  for (const unsigned jobs : {1u, 2u, 7u}) {
    SCOPED_TRACE(jobs);
    std::atomic<bool> stop{false};
    BatchOptions options = test::RunOptions(OutputFormat::kCsv, jobs, 4096, '.');
    options.stop = &stop;
    std::uint64_t rows_written = 0;
    unsigned blocks = 0;
    options.progress = [&](std::uint64_t rows, std::uint64_t) {
      rows_written = rows;
      // The stop is set from inside the progress call of the third block. That block is already
      // written and has to stay; with several jobs, later blocks may be computed by then and must
      // be dropped.
      if (++blocks == 3) stop = true;
    };
    StringSource source(generated.data(), 4096);
    StringSink sink;
    EXPECT_THROW(RunBatch(source, sink, options), RunInterrupted);
    EXPECT_EQ(blocks, 3u);
    EXPECT_GT(rows_written, 0u);
    // The header and the rows of the three blocks, each whole.
    std::size_t end = 0;
    for (std::uint64_t line = 0; line <= rows_written; ++line) end = full.find('\n', end) + 1;
    EXPECT_TRUE(sink.data() == full.substr(0, end)) << sink.data().size() << " bytes, not " << end;
  }
}

TEST(BatchJobs, RowsBeforeAnUnclosedQuoteAreWrittenThenTheRunEnds) {
  const std::string complete = MixedRows(500);
  const std::string input = complete + "H9,\"0.16\n" + kTypical.substr(5) + "\n";
  const BatchRun one = RunText(input, OutputFormat::kCsv, 1, 1000);
  // The quote opens on the last line but one, and with N line ends in the input that is line N -
  // 1. Lines are counted as they stand in the file, so line ends inside quoted fields count too.
  EXPECT_EQ(one.error,
            "data.csv:" + std::to_string(std::count(input.begin(), input.end(), '\n') - 1) +
                ": the quoted field opened on this line is not closed at the end of the input");
  // The unclosed record itself leaves no trace in the output, neither as a row nor as an error
  // cell.
  EXPECT_TRUE(one.out == RunText(complete).out);
  const BatchRun two = RunText(input, OutputFormat::kCsv, 2, 1000);
  EXPECT_EQ(two.error, one.error);
  EXPECT_TRUE(two.out == one.out);
}

// --- Input fed piece by piece ------------------------------------------------

// However the input is cut, the output, the tally and the message are those
// of the same input read at once: byte order marks, "sep=" lines, headers,
// quoted line ends and the record limit cut at any byte.
TEST(BatchFed, AnyCutOfTheInputGivesTheSameRun) {
  std::string semicolons = MixedRows(120);
  std::replace(semicolons.begin(), semicolons.end(), ',', ';');
  BatchOptions chosen;
  // Separator 0 together with choose_field_separator leaves the choice to the run, which has to
  // find the semicolon from a sep= line or from the header itself.
  chosen.field_separator = 0;
  chosen.choose_field_separator = true;
  BatchOptions json;
  json.format = OutputFormat::kJsonLines;
  BatchOptions short_records;
  // The header has 31 bytes and the typical row 59, so both pass the limit of 100; only the 150
  // digits without a line end go beyond it.
  short_records.max_record_bytes = 100;
  struct Case {
    const char* name;
    std::string input;
    BatchOptions options;
  };
  const Case cases[] = {
      {"mixed rows", MixedRows(300), {}},
      {"mixed rows, JSON Lines", MixedRows(120), json},
      {"byte order mark and a sep= line", "\xEF\xBB\xBFsep=;\r\n" + semicolons, chosen},
      {"separator found from the header", semicolons, chosen},
      {"empty lines before a header the separator is found from", "\n\r\n\n" + semicolons, chosen},
      {"empty lines around a sep= line", "\r\n\nsep=;\n\r\n" + semicolons, chosen},
      {"empty lines before the header", "\n\r\n\n" + kElements + "\n" + kTypical + "\n", {}},
      {"an unclosed quote at the end", MixedRows(40) + "H9,\"0.16\n" + kTypical + "\n", {}},
      {"a record beyond the limit", kElements + "\n" + kTypical + "\n" + std::string(150, '1'),
       short_records},
      {"header only, no line end", kElements, {}},
      {"empty", "", {}},
      {"only a sep= line", "sep=;\r\n", chosen},
  };
  for (const Case& c : cases) {
    const BatchRun whole = test::RunBatchOn(c.input, c.options);
    for (const unsigned jobs : {1u, 2u}) {
      // One byte at a time cuts at each possible place, including within a byte order mark, CR LF
      // or a doubled quote. The last size exceeds the input, so all of it arrives in one piece.
      for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7},
                                      std::size_t{61}, std::size_t{4096}, c.input.size() + 1}) {
        SCOPED_TRACE(testing::Message() << c.name << ", " << jobs << " jobs, pieces of " << piece);
        BatchOptions options = c.options;
        options.jobs = jobs;
        const test::FedBatchRun fed = test::RunBatchFed(c.input, piece, options);
        EXPECT_EQ(fed.run.error, whole.error);
        EXPECT_EQ(fed.run.tally.rows, whole.tally.rows);
        EXPECT_EQ(fed.run.tally.failed, whole.tally.failed);
        EXPECT_TRUE(fed.run.out == whole.out)
            << fed.run.out.size() << " bytes, not " << whole.out.size();
        // A run that reads to the end waited for each piece and for the end.
        if (whole.error.empty() || whole.error.find("not closed at the end") != std::string::npos) {
          // The division rounds up to the number of pieces, and one more wait is for the end: the
          // 31 bytes of the lone header in pieces of 7 make 5 pieces and at least 6 waits. Runs
          // with other errors are left out because they may end before all the input is fed.
          EXPECT_GE(fed.waits, (c.input.size() + piece - 1) / piece + 1);
        }
      }
    }
  }
}

// A run that waits for input has written the row of every whole record fed
// so far: the page shows its progress as output, not only as bytes read.
TEST(BatchFed, EveryWholeRecordFedIsWrittenBeforeTheRunWaits) {
  for (const unsigned jobs : {1u, 2u}) {
    SCOPED_TRACE(testing::Message() << jobs << " jobs");
    FeedSource source("data.csv");
    StringSink sink;
    BatchOptions options;
    options.jobs = jobs;
    BatchRunner runner(source, sink, options);
    // Puts the text where the source wants it, then says how much arrived. Continue must throw
    // InputPending each time, as the end has not been announced, and the same runner must be able
    // to go on from there at the next call.
    const auto feed = [&](std::string_view text) {
      std::copy_n(text.data(), text.size(), source.Space(text.size()));
      source.Feed(text.size());
      EXPECT_THROW(runner.Continue(), InputPending);
    };
    EXPECT_THROW(runner.Continue(), InputPending);
    feed(kElements + "\n");
    EXPECT_EQ(Lines(sink.data()).size(), 1u);
    // At the top of each round the sink holds the header and row - 1 rows, which is row lines. The
    // first nine bytes, 0.16,1.40, must not add to that; the rest with its line end adds one.
    for (std::size_t row = 1; row <= 5; ++row) {
      // A record cut before its line end waits for the rest.
      feed(kTypical.substr(0, 9));
      EXPECT_EQ(Lines(sink.data()).size(), row);
      feed(kTypical.substr(9) + "\n");
      EXPECT_EQ(Lines(sink.data()).size(), 1 + row);
    }
    source.End();
    // Only after End does Continue return instead of throwing, and its tally covers all the calls,
    // not just the last.
    EXPECT_EQ(runner.Continue().rows, 5u);
    EXPECT_EQ(Lines(sink.data()).back(), kTypical + "," + kTypicalResults + ",");
  }
}

// An input that cannot be read any further ends the run as an unreadable
// file does, after the rows before.
TEST(BatchFed, AnInputThatFailsEndsTheRunAfterTheRowsBefore) {
  FeedSource source("heats.csv");
  StringSink sink;
  BatchRunner runner(source, sink, BatchOptions{});
  const std::string text = kElements + "\n" + kTypical + "\n0.1";
  std::copy_n(text.data(), text.size(), source.Space(text.size()));
  source.Feed(text.size());
  EXPECT_THROW(runner.Continue(), InputPending);
  // The bytes 0.1 are still waiting for their line end at this point. They must not be taken for a
  // last row, as they would be if the input had simply ended.
  source.Fail();
  try {
    runner.Continue();
    ADD_FAILURE() << "the run went on";
  } catch (const BatchError& error) {
    EXPECT_STREQ(error.what(), "cannot read heats.csv");
  }
  EXPECT_EQ(Lines(sink.data()).size(), 2u);
}

}  // namespace
}  // namespace cecalc
