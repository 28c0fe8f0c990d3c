#include "cli/csv_writer.h"

#include <string>

#include <gtest/gtest.h>

#include "cli/csv_reader.h"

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

}  // namespace
}  // namespace cecalc
