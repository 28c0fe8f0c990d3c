// Reading CSV (RFC 4180) as a stream of blocks of whole records.
//
// The reading is split in two so that several threads can share it: the
// chunker runs on one thread and only finds where records end (cheaply: a
// block without a quote character is cut at its last line feed), the record
// parser then splits each block into fields wherever the block is worked on.
// Both follow the same grammar:
//
//   - fields are separated by "," (or another separator: ";" and tab are
//     what spreadsheets write), records end in LF or CR LF, and the last
//     record may lack its line end;
//   - a field that begins with '"' is quoted: it runs to the next lone '"',
//     "" inside it stands for one '"', and commas, CR and LF in it are text;
//   - empty lines are skipped (an empty line is never a valid row here: the
//     header has at least twelve columns);
//   - what RFC 4180 does not allow, a '"' inside an unquoted field or text
//     between a closing quote and the next separator, is kept as text and
//     flagged on the record, so one bad row does not end the run; its line
//     end still ends the record. Such a field is kept exactly as written,
//     quotes and all, so that writing it back changes nothing the user
//     typed;
//   - a UTF-8 byte order mark at the very start of the input is dropped.
//
// A quoted field still open at the end of the input, and a record longer
// than the record limit (which is what an unclosed quote early in a large
// file looks like), end the run with the line number in the message. The
// limit is on a record without its line end.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calc/number_text.h"
#include "commands/byte_buffer.h"
#include "commands/io.h"

namespace cecalc {

// Some whole records, as read.
struct CsvBlock {
  ByteBuffer bytes;
  std::uint64_t first_line = 1;  // line number of the block's first byte
  // The block was cut short because no more input was ready: the rows so
  // far should go out now rather than wait for more.
  bool input_paused = false;
};

class CsvChunker {
 public:
  static constexpr std::size_t kDefaultBlockBytes = std::size_t{64} * 1024;
  static constexpr std::size_t kDefaultMaxRecordBytes = std::size_t{1024} * 1024;

  // name is how error messages refer to the input ("data.csv", "standard
  // input").
  CsvChunker(ByteSource& source, std::string name, std::size_t block_bytes = kDefaultBlockBytes,
             std::size_t max_record_bytes = kDefaultMaxRecordBytes, char separator = ',');

  // The separator between fields, which may be set before the first Next.
  char separator() const noexcept { return separator_; }
  void set_separator(char separator) noexcept { separator_ = separator; }

  // The first line of the input that is not empty, up to its first LF (or
  // the end of the input, or max_record_bytes), read and kept for the first
  // Next, with a UTF-8 byte order mark and the empty lines before it
  // dropped: enough to find the separator from.
  std::string_view PeekFirstLine();
  // Drops that line, up to and with its LF (an Excel "sep=;" line).
  void DropFirstLine();

  // Fills block with the next records: about block_bytes of them, at least
  // one, or fewer when the input pauses after a whole record (a person
  // typing, a live feed). Returns false when the input is used up. Raises BatchError for a
  // quoted field left open at the end of the input or a record beyond the
  // limit, after every record before it was handed out.
  bool Next(CsvBlock& block);

  // Where the source raises InputPending (a FeedSource that has handed out
  // all it was fed), PeekFirstLine and Next raise it too, with everything
  // they read kept for the next call: called again once more is fed, they
  // go on from where they stopped, and no byte is lost or read twice.

  // Bytes handed out in blocks so far.
  std::uint64_t bytes_consumed() const noexcept { return bytes_consumed_; }

  // How long a pause in the input may last before the records read so far
  // are handed out.
  static constexpr std::chrono::milliseconds kPauseWait{10};

 private:
  void ReadMore(CsvBlock& block);
  void DropByteOrderMark(CsvBlock& block);
  // Drops the empty lines, LF or CR LF, at the start of block, counting
  // them.
  void DropEmptyLines(CsvBlock& block);
  std::string TooLongMessage(const CsvBlock& block) const;

  ByteSource& source_;
  char separator_;
  std::string name_;
  std::size_t block_bytes_;
  std::size_t max_record_bytes_;
  ByteBuffer tail_;  // read past the end of the last block
  std::uint64_t next_line_ = 1;
  std::uint64_t bytes_consumed_ = 0;
  bool at_end_ = false;
  bool at_start_ = true;  // the byte order mark is still to be looked for
};

// Where a record breaks the rules it is still read; the first such field is
// named here.
enum class CsvProblem : unsigned char {
  kNone,
  kQuoteInUnquotedField,   // a"b
  kTextAfterClosingQuote,  // "a"b
};

struct CsvRecord {
  std::vector<std::string_view> fields;
  CsvProblem problem = CsvProblem::kNone;
  std::size_t problem_field = 0;
  bool crlf = false;  // the record ended in CR LF
  // A CR outside quotes that ends no line: what line ends of CR alone, or
  // CR CR LF, look like once they are read as LF or CR LF.
  bool bare_cr = false;
  // The record as read, without its line end. When plain, no field was
  // quoted or holds a CR or a '"', so raw is the fields joined by the
  // separator, byte for byte what writing them as CSV gives.
  std::string_view raw;
  bool plain = true;
  // Whether kNumberTextReadAhead bytes after every field may be read: set
  // by the caller that knows the block is followed by them.
  TextPadding padding = TextPadding::kNone;
};

// Describes a problem for a message ("a quote inside an unquoted field").
std::string_view CsvProblemText(CsvProblem problem) noexcept;

// Splits a block of whole records into fields. Quoted fields are unquoted in
// place, so the field views point into the block and stay valid as long as
// it does.
class CsvRecordParser {
 public:
  CsvRecordParser(char* data, std::size_t size, char separator = ',') noexcept
      : p_(data), end_(data + size), separator_(separator) {}

  // Reads the next record; false when the block holds no more.
  bool Next(CsvRecord& record);

  // The first byte not yet read.
  const char* position() const noexcept { return p_; }

 private:
  bool SkipEmptyLines() noexcept;
  bool ReadPlainRecord(CsvRecord& record, const char* record_start);
  void ReadQuotedField(CsvRecord& record);
  void ReadUnquotedField(CsvRecord& record);
  void SkipUnquoted(CsvRecord& record) noexcept;
  bool AtFieldEnd() const noexcept;
  void EndRecord(CsvRecord& record, const char* record_start) noexcept;

  char* p_;
  char* end_;
  char separator_;
};

}  // namespace cecalc
