#include "commands/csv_writer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/csv_reader.h"
#include "test_support/csv_test_support.h"

namespace cecalc {
namespace {

TEST(CsvWriter, QuotesExactlyWhereRfc4180AsksForIt) {
  struct Case {
    std::string text;
    std::string written;
  };
  const Case cases[] = {
      {"", ""},
      {"abc", "abc"},
      {" 1.5 ", " 1.5 "},  // spaces are text, not a reason to quote
      {"\t", "\t"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"l1\nl2", "\"l1\nl2\""},
      {"l1\rl2", "\"l1\rl2\""},
      {"l1\r\nl2", "\"l1\r\nl2\""},
      {"第一个", "第一个"},
      {"\xEF\xBB\xBFnote", "\"\xEF\xBB\xBFnote\""},
      {"a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.text);
    ByteBuffer out;
    AppendCsvField(out, tc.text);
    EXPECT_EQ(out.view(), tc.written);

    // Read back as a record of its own, the field is the text again.
    out.Append(",end\n");
    CsvRecordParser parser(out.data(), out.size());
    CsvRecord record;
    ASSERT_TRUE(parser.Next(record));
    ASSERT_EQ(record.fields.size(), 2u);
    EXPECT_EQ(record.fields[0], tc.text);
    EXPECT_EQ(record.problem, CsvProblem::kNone);
  }
}

// A first field that starts with what looks like a byte order mark keeps
// it when the file is read back from its start.
TEST(CsvWriter, ByteOrderMarkAsTextSurvivesAtTheStartOfAFile) {
  ByteBuffer out;
  AppendCsvField(out, "\xEF\xBB\xBFnote");
  out.Append(",C\n");
  const test::CsvReading reading = test::ReadAll(out.view(), "out.csv", 1 << 16, 1 << 16, 1 << 16);
  ASSERT_EQ(reading.error, "");
  ASSERT_EQ(reading.records.size(), 1u);
  EXPECT_EQ(reading.records[0].fields, (std::vector<std::string>{"\xEF\xBB\xBFnote", "C"}));
}

}  // namespace
}  // namespace cecalc
