/*
 * Checks that CSV input gives the same records however it is cut into reads and blocks. Bytes go
 * from a source that limits each read, through CsvChunker, which hands out blocks, to
 * CsvRecordParser, which takes the records out of one block at a time. The table of cases compares
 * copies of the records; the other tests drive the chunker or the parser directly and look at
 * block bounds, line numbers, pauses, the size limit and the exact text of errors.
 */
#include "commands/csv_reader.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/csv_test_support.h"

namespace cecalc {
namespace {

// Members left out of an initializer keep these defaults, so a row that lists fields alone also
// demands that no problem and no bare CR was reported.
struct Record {
  std::vector<std::string> fields;
  CsvProblem problem = CsvProblem::kNone;
  std::size_t problem_field = 0;
  bool bare_cr = false;

  // Compares all four members: a record with the right text but a missing flag still fails.
  bool operator==(const Record&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Record.
void PrintTo(const Record& record, std::ostream* os) {
  *os << "{";
  // The brackets make empty fields and blanks visible: the fields "a" and "" print as [a][].
  for (const std::string& field : record.fields) *os << "[" << field << "]";
  *os << " problem " << static_cast<int>(record.problem) << " at " << record.problem_field
      << (record.bare_cr ? " bare CR" : "") << "}";
}

// Reads all of input in blocks of about block_bytes, from a source that
// hands out at most max_read bytes at a time.
std::vector<Record> ReadAll(std::string_view input, std::size_t block_bytes, std::size_t max_read,
                            std::size_t max_record_bytes = CsvChunker::kDefaultMaxRecordBytes) {
  // The input name given here is the one that would stand at the front of an error message.
  const test::CsvReading reading =
      test::ReadAll(input, "data.csv", block_bytes, max_read, max_record_bytes);
  // EXPECT and not ASSERT, since a function that returns a value cannot use ASSERT; the records
  // read so far still go back to be compared.
  EXPECT_EQ(reading.error, "");
  EXPECT_TRUE(reading.blocks_parsed_to_end);
  std::vector<Record> records;
  for (const test::OwnedRecord& record : reading.records) {
    records.push_back({record.fields, record.problem, record.problem_field, record.bare_cr});
  }
  return records;
}

using Fields = std::vector<std::string>;

// One input and the records it must give, whatever the block and read sizes.
struct ReadCase {
  const char* name;
  std::string input;
  std::vector<Record> records;
};

// In each row the outer braces are the list of records, the next ones a record, the innermost its
// fields. In "a\r\r\nb\n" the second CR belongs to the CR LF and the first to the field, so the
// row expects "a\r" with the bare CR flag set, then a plain "b".
const ReadCase kReadCases[] = {
    // line ends
    {"LF", "a,b\nc,d\n", {{{"a", "b"}}, {{"c", "d"}}}},
    {"CR LF", "a,b\r\nc,d\r\n", {{{"a", "b"}}, {{"c", "d"}}}},
    {"last line without its line end", "a,b\nc,d", {{{"a", "b"}}, {{"c", "d"}}}},
    {"mixed line ends", "a\r\nb\nc", {{{"a"}}, {{"b"}}, {{"c"}}}},
    // a CR that is not part of CR LF belongs to the field
    {"lone CR", "a\rb,c\r\n", {{{"a\rb", "c"}, CsvProblem::kNone, 0, true}}},
    {"CR at the very end", "a,b\r", {{{"a", "b\r"}, CsvProblem::kNone, 0, true}}},
    {"CR CR LF", "a\r\r\nb\n", {{{"a\r"}, CsvProblem::kNone, 0, true}, {{"b"}}}},
    {"CR inside quotes is no bare CR", "\"a\rb\"\n", {{{"a\rb"}}}},
    // a byte order mark is dropped at the start of the input only
    {"byte order mark before a quoted field", "\xEF\xBB\xBF\"a\nb\",c\n", {{{"a\nb", "c"}}}},
    {"byte order mark later on",
     "a\n\xEF\xBB\xBF\"b\"\n",
     {{{"a"}}, {{"\xEF\xBB\xBF\"b\""}, CsvProblem::kQuoteInUnquotedField, 0}}},
    // empty fields and blanks
    {"empty fields", ",,\na,\n,b", {{{"", "", ""}}, {{"a", ""}}, {{"", "b"}}}},
    {"spaces and tabs are text", " 1.5 ,\t2 \n", {{{" 1.5 ", "\t2 "}}}},
    {"empty lines are skipped", "\na\n\r\n\nb\n\n", {{{"a"}}, {{"b"}}}},
    // quoted fields
    {"quoted separators and line ends",
     "\"x,y\",\"l1\r\nl2\",\"l3\nl4\"\n",
     {{{"x,y", "l1\r\nl2", "l3\nl4"}}}},
    {"doubled quotes", "\"say \"\"hi\"\"\",\"\"\"\"\n", {{{"say \"hi\"", "\""}}}},
    {"quoted empty fields", "\"\",\"\"\r\n\"\"", {{{"", ""}}, {{""}}}},
    {"quoted field before CR LF", "\"a\"\r\nb\n", {{{"a"}}, {{"b"}}}},
    {"quoted empty line is a record", "\"\"\n", {{{""}}}},
    // what RFC 4180 forbids is kept as text and flagged
    {"quote inside an unquoted field",
     "12\" pipe,x\nnext\n",
     {{{"12\" pipe", "x"}, CsvProblem::kQuoteInUnquotedField, 0}, {{"next"}}}},
    // a field with text after its closing quote stays as written
    {"text after the closing quote",
     "x,\"ab\"c\"d,e\nnext\n",
     {{{"x", "\"ab\"c\"d", "e"}, CsvProblem::kTextAfterClosingQuote, 1}, {{"next"}}}},
    {"doubled quotes before text after the closing quote",
     "\"0.3\"\"\"5,\"a\"\"b\"\n",
     {{{"\"0.3\"\"\"5", "a\"b"}, CsvProblem::kTextAfterClosingQuote, 0}}},
    {"lone CR after the closing quote",
     "\"a\"\rb\n",
     {{{"\"a\"\rb"}, CsvProblem::kTextAfterClosingQuote, 0, true}}},
    // records longer than 16 bytes, where whole runs of bytes are looked at
    // at once
    {"long plain records",
     "aaaaaaaaaaaaaaaaaaaa,bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb,c,,d\nlong-line-of-text,with,many,,,\n",
     {{{std::string(20, 'a'), std::string(30, 'b'), "c", "", "d"}},
      {{"long-line-of-text", "with", "many", "", "", ""}}}},
    {"line feed and comma at the end of a 16-byte run",
     "aaaaaaa,bbbbbbbb\naaaaaaaaaaaaaaa,b\n",
     {{{"aaaaaaa", "bbbbbbbb"}}, {{"aaaaaaaaaaaaaaa", "b"}}}},
    {"quoted field after a long start",
     "aaaaaaaaaaaaaaaaaaaaaaa,\"quoted, with \"\"comma\"\"\",tail,of,the,record\n",
     {{{std::string(23, 'a'), "quoted, with \"comma\"", "tail", "of", "the", "record"}}}},
    {"CR LF after a long start",
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa,b\r\ncccccccccccccccccccccccccccc\r\n",
     {{{std::string(32, 'a'), "b"}}, {{std::string(28, 'c')}}}},
    {"lone CR after a long start",
     "aaaaaaaaaaaaaaaaaaa\rbbb,c,dddddddddddddddddd\n",
     {{{std::string(19, 'a') + "\rbbb", "c", std::string(18, 'd')}, CsvProblem::kNone, 0, true}}},
    {"stray quote after a long start",
     "aaaaaaaaaaaaaaaaaaaaaaaa,12\" pipe,xxxxxxxxxxxxxxxxxxx\n",
     {{{std::string(24, 'a'), "12\" pipe", std::string(19, 'x')},
       CsvProblem::kQuoteInUnquotedField,
       1}}},
    {"first problem wins",
     "a,b\"c,\"d\"e\n",
     {{{"a", "b\"c", "\"d\"e"}, CsvProblem::kQuoteInUnquotedField, 1}}},
};

// Each case is read 16 times: once in large pieces, then with five block sizes times three read
// sizes.
TEST(CsvReader, ReadsRecordsAlikeWhereverTheInputIsCut) {
  for (const ReadCase& tc : kReadCases) {
    SCOPED_TRACE(tc.name);
    // Each input here is far shorter than 65536 bytes, so the source may hand it out in a single
    // read: a failure here lies in the parsing itself, not in the joining of pieces.
    EXPECT_EQ(ReadAll(tc.input, CsvChunker::kDefaultBlockBytes, 1 << 16), tc.records);
    // Blocks of one byte upwards cut after every possible record, and reads
    // of one byte upwards stop at every possible byte.
    for (const std::size_t block_bytes : std::initializer_list<std::size_t>{1, 2, 3, 5, 8}) {
      // Reads of one byte part every CR LF, doubled quote and byte order mark; reads of 2 and 7
      // part them at some places and leave them whole at others.
      for (const std::size_t max_read : std::initializer_list<std::size_t>{1, 2, 7}) {
        SCOPED_TRACE(testing::Message() << "block " << block_bytes << " read " << max_read);
        EXPECT_EQ(ReadAll(tc.input, block_bytes, max_read), tc.records);
      }
    }
  }
}

// With a block size of one byte any record fills a block, so each block holds exactly one record
// and its line number can be checked alone.
TEST(CsvReader, BlocksHoldWholeRecordsAndKnowTheirFirstLine) {
  const std::string input = "h1,h2\n\"multi\nline\",x\ny,z\n\"q\"\"\",w\nlast,row";
  StringSource source(input, 3);
  CsvChunker chunker(source, "data.csv", 1);
  CsvBlock block;
  std::vector<std::pair<std::string, std::uint64_t>> blocks;
  // The same block is filled anew by each call, so its bytes are copied into a string before the
  // next one.
  while (chunker.Next(block))
    blocks.emplace_back(std::string(block.bytes.view()), block.first_line);
  const std::vector<std::pair<std::string, std::uint64_t>> expected = {{"h1,h2\n", 1},
                                                                       {"\"multi\nline\",x\n", 2},
                                                                       {"y,z\n", 4},
                                                                       {"\"q\"\"\",w\n", 5},
                                                                       {"last,row", 6}};
  EXPECT_EQ(blocks, expected);
  // The blocks leave nothing out: 6 + 15 + 4 + 8 + 8 = 41 bytes, the size of the input.
  EXPECT_EQ(chunker.bytes_consumed(), input.size());
}

// Hands out its pieces one by one and says between them that nothing is
// ready, as a pipe does while whoever writes it is waiting.
class PausingSource : public ByteSource {
 public:
  explicit PausingSource(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}
  // Gives one piece per call, however much room is left in the buffer; 0 means the end of the
  // input.
  std::size_t Read(char* buffer, std::size_t n) override {
    if (next_ == pieces_.size()) return 0;
    const std::string& piece = pieces_[next_++];
    // A piece longer than n would lose its tail, as next_ has already moved on; the expectation
    // reports that, while the copy stays within n.
    EXPECT_LE(piece.size(), n);
    piece.copy(buffer, n);
    return std::min(piece.size(), n);
  }
  // Answers without waiting, and says no even after the last piece: only a further Read tells that
  // the input has ended.
  bool Ready(std::chrono::milliseconds) override { return false; }
  std::size_t pieces_read() const { return next_; }

 private:
  std::vector<std::string> pieces_;
  // Index of the piece to hand out next, and so also the number handed out.
  std::size_t next_ = 0;
};

// At each pause the records that are whole go out and the rest waits. "r1" stays behind after the
// first piece and is completed by the second, whose own open quote keeps "q back in turn.
TEST(CsvReader, HandsOutTheWholeRecordsReadSoFarWhenTheInputPauses) {
  PausingSource source({"h1,h2\nr1", ",x\nr2,y\n\"q", "\n\"\n", "r3,z"});
  // The default block size is used so that the pauses, not a full block, decide where blocks end.
  CsvChunker chunker(source, "data.csv");
  CsvBlock block;
  std::vector<std::pair<std::string, bool>> blocks;
  while (chunker.Next(block))
    blocks.emplace_back(std::string(block.bytes.view()), block.input_paused);
  // The last piece has no line end, so "r3,z" is known to be whole only once Read returns 0; it
  // goes out as the end of the input, not as a pause.
  const std::vector<std::pair<std::string, bool>> expected = {
      {"h1,h2\n", true}, {"r1,x\nr2,y\n", true}, {"\"q\n\"\n", true}, {"r3,z", false}};
  EXPECT_EQ(blocks, expected);
}

// Both the message and the number of records delivered before it must be the same for all six
// pairs of block and read size.
TEST(CsvReader, UnreadableInputEndsTheRunWithItsLineNumber) {
  struct Case {
    const char* name;
    std::string input;
    // The limit leaves out the line end of the record but counts line ends inside quotes.
    std::size_t max_record_bytes;
    std::size_t records_before;  // handed out before the error
    const char* message;
  };
  const Case cases[] = {
      {"quote open at the end", "a,b\nc,\"d\ne,f\n", 1024, 1,
       "data.csv:2: the quoted field opened on this line is not closed at the end of the input"},
      {"lines inside quoted fields count", "\"1\n2\",x\n\"3\r\n4\",y\nz,\"open\n\n", 1024, 2,
       "data.csv:5: the quoted field opened on this line is not closed at the end of the input"},
      {"quote open on a later line of the record", "a\n\"b\nc\",\"d\n", 1024, 1,
       "data.csv:3: the quoted field opened on this line is not closed at the end of the input"},
      {"a record beyond the limit", "a,b\n" + std::string(100, 'x') + "\nc,d\n", 64, 1,
       "data.csv:2: the record that starts on this line is longer than 64 bytes"},
      {"the limit counts the lines inside quotes",
       "a,b\n\"x\n\"" + std::string(61, 'x') + "\r\nc,d\n", 64, 1,
       "data.csv:2: the record that starts on this line is longer than 64 bytes"},
      {"one byte over the limit", "a\n" + std::string(65, 'x') + "\r\nb\n", 64, 1,
       "data.csv:2: the record that starts on this line is longer than 64 bytes"},
      {"one byte over the limit at the end", "a\n" + std::string(64, 'x') + "\r", 64, 1,
       "data.csv:2: the record that starts on this line is longer than 64 bytes"},
      // Whether a quote is open counts where the limit falls, not where the
      // reading happened to notice the record's length (found by fuzzing).
      {"a quote closed past the limit", "a\n\"" + std::string(70, 'x') + "\",y\n", 64, 1,
       "data.csv:2: the record that starts on this line is longer than 64 bytes; the quoted "
       "field opened on line 2 is not closed within it"},
      {"a quote closed within the limit", "a\n\"xx\"," + std::string(70, 'y') + "\n", 64, 1,
       "data.csv:2: the record that starts on this line is longer than 64 bytes"},
      {"line ends of CR alone", "a,b\r" + std::string(100, 'x') + "\r", 64, 0,
       "data.csv:1: the record that starts on this line is longer than 64 bytes; it holds CR but "
       "no LF, so its lines seem to end in CR alone: lines must end in LF or CR LF"},
      {"an open quote makes the record too long", "a,b\nc,\"d\n" + std::string(100, 'x') + "\n", 64,
       1,
       "data.csv:2: the record that starts on this line is longer than 64 bytes; the quoted "
       "field opened on line 2 is not closed within it"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    for (const std::size_t block_bytes : std::initializer_list<std::size_t>{1, 16, 4096}) {
      // Reads of 5 bytes let the limit or the open quote be noticed in the middle of a record;
      // reads of 4096 bring the whole input at once.
      for (const std::size_t max_read : std::initializer_list<std::size_t>{5, 4096}) {
        SCOPED_TRACE(testing::Message() << "block " << block_bytes << " read " << max_read);
        StringSource source(tc.input, max_read);
        CsvChunker chunker(source, "data.csv", block_bytes, tc.max_record_bytes);
        CsvBlock block;
        CsvRecord record;
        // Declared outside the try block, so that the count survives the exception.
        std::size_t records = 0;
        try {
          while (chunker.Next(block)) {
            CsvRecordParser parser(block.bytes.data(), block.bytes.size());
            while (parser.Next(record)) ++records;
          }
          // Reached only when the whole input was read without an exception.
          ADD_FAILURE() << "no error";
        } catch (const BatchError& error) {
          EXPECT_STREQ(error.what(), tc.message);
        }
        // Good records must not be lost with the bad one, even where a block of 4096 bytes would
        // have room for both.
        EXPECT_EQ(records, tc.records_before);
      }
    }
  }
}

// The counterpart to the cases one byte over: exactly 64 bytes must pass under a limit of 64.
TEST(CsvReader, RecordAtTheLimitIsRead) {
  // 64 bytes without the line end, whichever it is, or with none at the
  // end of the input.
  const std::string full(64, 'x');
  for (const std::size_t block_bytes : std::initializer_list<std::size_t>{1, 64, 4096}) {
    for (const std::string_view line_end : {"\n", "\r\n"}) {
      // Prints the length of the line end: 1 stands for LF, 2 for CR LF.
      SCOPED_TRACE(testing::Message() << "block " << block_bytes << " CR LF " << line_end.size());
      // With CR LF the CR is a 65th byte after the text, yet must not count, since an LF follows
      // it.
      EXPECT_EQ(ReadAll("a\n" + full + std::string(line_end) + "b", block_bytes, 5, 64),
                (std::vector<Record>{{{"a"}}, {{full}}, {{"b"}}}));
      // Here the full record comes last and has no line end, so the end of the input closes it.
      EXPECT_EQ(ReadAll("a" + std::string(line_end) + full, block_bytes, 5, 64),
                (std::vector<Record>{{{"a"}}, {{full}}}));
    }
    // A record of 63 bytes and a CR LF is not taken for lines of CR alone.
    EXPECT_EQ(ReadAll("a\r\n\"" + std::string(61, 'x') + "\"\r\n", block_bytes, 5, 64),
              (std::vector<Record>{{{"a"}}, {{std::string(61, 'x')}}}));
  }
}

// A record closed by the end of the input, like "e" here, reports no CR LF, just as one closed by
// LF does.
TEST(CsvReader, TellsWhichRecordsEndInCrLf) {
  char input[] = "a,b\r\n\"c\"\r\nd\ne";
  // The size leaves out the NUL that ends the literal, which would otherwise be read as part of
  // the last field.
  CsvRecordParser parser(input, sizeof input - 1);
  CsvRecord record;
  std::vector<bool> crlf;
  while (parser.Next(record)) crlf.push_back(record.crlf);
  EXPECT_EQ(crlf, (std::vector<bool>{true, true, false, false}));
}

}  // namespace
}  // namespace cecalc
