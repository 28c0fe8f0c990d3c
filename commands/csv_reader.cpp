#include "commands/csv_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "commands/csv_stops.h"

namespace cecalc {
namespace {

// Where the scan stands between two bytes. Only '"', ',' and LF change what
// the next bytes mean; CR matters to the parser but never to where a record
// ends.
enum class ScanState : unsigned char {
  kFieldStart,     // after a separator or a line end
  kUnquoted,       // inside an unquoted field (or after a quoted one's text)
  kQuoted,         // inside a quoted field
  kQuoteInQuoted,  // just after a '"' inside a quoted field
};

struct Scan {
  char separator = ',';
  ScanState state = ScanState::kFieldStart;
  std::size_t position = 0;             // bytes scanned
  std::size_t boundary = 0;             // end of the last whole record
  std::uint64_t lines = 0;              // line feeds scanned
  std::uint64_t lines_at_boundary = 0;  // line feeds before the boundary
  std::uint64_t quoted_field_line = 0;  // line feeds before the open quote
  // The record that starts at the boundary is longer than the limit: the
  // scan stops there. Exact, so that the same input always fails at the
  // same record however the reads cut it.
  bool too_long = false;
};

// Ends a record at position end (just past its line feed). The limit is on
// the record without its line end, LF or CR LF, so that a record's length
// does not depend on which line ends a file has.
void EndRecord(const char* data, std::size_t end, std::size_t max_record_bytes, Scan& scan) {
  std::size_t length = end - 1 - scan.boundary;
  if (length != 0 && data[end - 2] == '\r') --length;
  if (length > max_record_bytes) {
    scan.too_long = true;
    return;
  }
  scan.boundary = end;
  scan.lines_at_boundary = scan.lines;
}

// A run without '"' cannot open or close a quoted field, so its records are
// its lines.
void ScanWithoutQuotes(const char* data, std::size_t end, std::size_t max_record_bytes,
                       Scan& scan) {
  const char* p = data + scan.position;
  const char* const stop = data + end;
  if (end - scan.boundary <= max_record_bytes) {
    // No record in reach can be too long, so only the last line end and
    // the count of them matter: two passes the C library vectorises.
    const auto size = static_cast<std::size_t>(stop - p);
    const std::uint64_t line_feeds = static_cast<std::uint64_t>(std::count(p, stop, '\n'));
    if (line_feeds != 0) {
      const char* last = static_cast<const char*>(memrchr(p, '\n', size));
      scan.boundary = static_cast<std::size_t>(last + 1 - data);
      scan.lines_at_boundary = scan.lines + line_feeds;
    }
    scan.lines += line_feeds;
  } else {
    while (const char* line_feed =
               static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(stop - p)))) {
      ++scan.lines;
      EndRecord(data, static_cast<std::size_t>(line_feed + 1 - data), max_record_bytes, scan);
      if (scan.too_long) return;
      p = line_feed + 1;
    }
  }
  const char last_byte = data[end - 1];
  scan.state = last_byte == scan.separator || last_byte == '\n' ? ScanState::kFieldStart
                                                                : ScanState::kUnquoted;
  scan.position = end;
}

void ScanEachByte(const char* data, std::size_t end, std::size_t max_record_bytes, Scan& scan) {
  ScanState state = scan.state;
  for (std::size_t i = scan.position; i < end; ++i) {
    const char c = data[i];
    if (c == '\n') ++scan.lines;
    switch (state) {
      case ScanState::kQuoted:
        if (c == '"') state = ScanState::kQuoteInQuoted;
        continue;
      case ScanState::kQuoteInQuoted:
        if (c == '"') {
          state = ScanState::kQuoted;
          continue;
        }
        break;
      case ScanState::kFieldStart:
        if (c == '"') {
          state = ScanState::kQuoted;
          scan.quoted_field_line = scan.lines;
          continue;
        }
        break;
      case ScanState::kUnquoted:
        break;
    }
    if (c == scan.separator) {
      state = ScanState::kFieldStart;
    } else if (c == '\n') {
      state = ScanState::kFieldStart;
      EndRecord(data, i + 1, max_record_bytes, scan);
      if (scan.too_long) return;
    } else {
      state = ScanState::kUnquoted;
    }
  }
  scan.state = state;
  scan.position = end;
}

void ScanRecords(const char* data, std::size_t end, std::size_t max_record_bytes, Scan& scan) {
  if (scan.position != end) {
    const char* quote =
        static_cast<const char*>(std::memchr(data + scan.position, '"', end - scan.position));
    if (quote == nullptr && scan.state != ScanState::kQuoted) {
      ScanWithoutQuotes(data, end, max_record_bytes, scan);
    } else {
      ScanEachByte(data, end, max_record_bytes, scan);
    }
  }
  // However the record still open ends, it is already too long; one byte
  // over is a CR that may yet be followed by its LF.
  const std::size_t open = end - scan.boundary;
  if (!scan.too_long && open > max_record_bytes &&
      (open - max_record_bytes > 1 || data[end - 1] != '\r')) {
    scan.too_long = true;
  }
}

// What ends an unquoted field, or needs a second look inside one, besides
// the separator.
constexpr std::array<bool, 256> kUnquotedStops = [] {
  std::array<bool, 256> stops{};
  stops[static_cast<unsigned char>('\n')] = true;
  stops[static_cast<unsigned char>('\r')] = true;
  stops[static_cast<unsigned char>('"')] = true;
  return stops;
}();

using csv_stops::FindStops16;
using csv_stops::StopBits;

// The first of the separator, LF, CR or '"' in [p, end), or end. Fields are
// short, so one 16-byte step usually finds it; the last bytes of a block go
// one by one, as a wider load there would read past the block.
char* FindUnquotedStop(char* p, const char* end, char separator) noexcept {
  while (end - p >= 16) {
    const StopBits stops = FindStops16(p, separator);
    if (const unsigned any = stops.commas | stops.others; any != 0) {
      return p + std::countr_zero(any);
    }
    p += 16;
  }
  while (p != end && !kUnquotedStops[static_cast<unsigned char>(*p)] && *p != separator) ++p;
  return p;
}

// Turns each "" of a quoted field's text into " in place; returns the new
// length. Every '"' in [text, end) is the first of such a pair.
std::size_t Undouble(char* text, const char* end) noexcept {
  char* out = text;
  const char* p = text;
  for (;;) {
    const char* quote =
        static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
    const char* const stop = quote != nullptr ? quote : end;
    const std::size_t run = static_cast<std::size_t>(stop - p);
    if (out != p && run != 0) std::memmove(out, p, run);
    out += run;
    if (quote == nullptr) break;
    *out++ = '"';
    p = quote + 2;
  }
  return static_cast<std::size_t>(out - text);
}

void Flag(CsvRecord& record, CsvProblem problem) noexcept {
  if (record.problem == CsvProblem::kNone) {
    record.problem = problem;
    record.problem_field = record.fields.size();
  }
}

}  // namespace

CsvChunker::CsvChunker(ByteSource& source, std::string name, std::size_t block_bytes,
                       std::size_t max_record_bytes, char separator)
    : source_(source),
      separator_(separator),
      name_(std::move(name)),
      block_bytes_(std::max<std::size_t>(block_bytes, 1)),
      max_record_bytes_(std::max<std::size_t>(max_record_bytes, 1)) {}

bool CsvChunker::Next(CsvBlock& block) {
  block.bytes.clear();
  block.bytes.Append(tail_.view());
  tail_.clear();
  block.first_line = next_line_;
  block.input_paused = false;

  Scan scan;
  scan.separator = separator_;
  try {
    if (at_start_) DropByteOrderMark(block);
    for (;;) {
      ScanRecords(block.bytes.data(), block.bytes.size(), max_record_bytes_, scan);
      if (scan.too_long) {
        if (scan.boundary != 0) break;  // the records before it go first
        throw BatchError(TooLongMessage(block));
      }
      if (at_end_ || (scan.boundary != 0 && block.bytes.size() >= block_bytes_)) break;
      // Someone typing rows, or a live feed, sees each row's result as soon
      // as the input pauses; a file or a busy pipe never gets here with
      // nothing ready, so its blocks stay full.
      if (scan.boundary != 0 && !source_.Ready(kPauseWait)) {
        block.input_paused = true;
        break;
      }
      ReadMore(block);
    }
  } catch (const InputPending&) {
    // Nothing was handed out: what was read waits for the next call,
    // which scans it again with what has come by then.
    std::swap(tail_, block.bytes);
    block.bytes.clear();
    throw;
  }

  // The last record of the input has no line end: a CR that ends it is
  // its own.
  if (!scan.too_long && at_end_ && block.bytes.size() - scan.boundary > max_record_bytes_) {
    if (scan.boundary == 0) throw BatchError(TooLongMessage(block));
    scan.too_long = true;
  }
  std::size_t end = scan.boundary;
  std::uint64_t lines = scan.lines_at_boundary;
  if (!scan.too_long && at_end_ && end != block.bytes.size()) {
    // What follows the last line feed is the final record, without its line
    // end, unless it is a quoted field that never closes.
    if (scan.state != ScanState::kQuoted) {
      end = block.bytes.size();
      lines = scan.lines;
    } else if (end == 0) {
      throw BatchError(name_ + ":" + std::to_string(block.first_line + scan.quoted_field_line) +
                       ": the quoted field opened on this line is not closed at the end of "
                       "the input");
    }
  }
  tail_.Append(block.bytes.view().substr(end));
  block.bytes.Truncate(end);
  next_line_ = block.first_line + lines;
  bytes_consumed_ += end;
  return end != 0;
}

void CsvChunker::ReadMore(CsvBlock& block) {
  // Reads of this size keep the system calls few without holding much.
  constexpr std::size_t kReadBytes = std::size_t{64} * 1024;
  const std::size_t want =
      std::max(kReadBytes, block_bytes_ - std::min(block_bytes_, block.bytes.size()));
  const std::size_t got = source_.Read(block.bytes.Reserve(want), want);
  if (got == 0) {
    at_end_ = true;
  } else {
    block.bytes.Commit(got);
  }
}

std::string_view CsvChunker::PeekFirstLine() {
  CsvBlock peek;
  peek.bytes = std::move(tail_);
  try {
    if (at_start_) DropByteOrderMark(peek);
    for (;;) {
      DropEmptyLines(peek);
      if (std::memchr(peek.bytes.data(), '\n', peek.bytes.size()) != nullptr || at_end_ ||
          peek.bytes.size() > max_record_bytes_) {
        break;
      }
      ReadMore(peek);
    }
  } catch (const InputPending&) {
    tail_ = std::move(peek.bytes);
    throw;
  }
  tail_ = std::move(peek.bytes);
  const std::string_view bytes = tail_.view();
  return bytes.substr(0, std::min(bytes.find('\n'), bytes.size()));
}

// The parser skips them too; dropped here as they come, they neither hide
// the header's separator nor pile up in memory however many there are.
void CsvChunker::DropEmptyLines(CsvBlock& block) {
  const std::string_view bytes = block.bytes.view();
  std::size_t dropped = 0;
  std::uint64_t lines = 0;
  for (;;) {
    if (bytes.substr(dropped).starts_with('\n')) {
      dropped += 1;
    } else if (bytes.substr(dropped).starts_with("\r\n")) {
      dropped += 2;
    } else {
      break;
    }
    ++lines;
  }
  if (dropped == 0) return;
  std::memmove(block.bytes.data(), block.bytes.data() + dropped, bytes.size() - dropped);
  block.bytes.Truncate(bytes.size() - dropped);
  bytes_consumed_ += dropped;
  next_line_ += lines;
}

void CsvChunker::DropFirstLine() {
  const std::string_view bytes = tail_.view();
  const std::size_t line_feed = bytes.find('\n');
  const std::size_t dropped = line_feed == std::string_view::npos ? bytes.size() : line_feed + 1;
  std::memmove(tail_.data(), tail_.data() + dropped, tail_.size() - dropped);
  tail_.Truncate(tail_.size() - dropped);
  bytes_consumed_ += dropped;
  if (line_feed != std::string_view::npos) ++next_line_;
}

// Spreadsheets and shells write one before the header; it is no part of the
// first name, and left in place it would make a quoted first name look like
// a quote inside an unquoted one.
void CsvChunker::DropByteOrderMark(CsvBlock& block) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  while (!at_end_ && block.bytes.size() < kByteOrderMark.size()) ReadMore(block);
  at_start_ = false;
  if (!block.bytes.view().starts_with(kByteOrderMark)) return;
  const std::size_t rest = block.bytes.size() - kByteOrderMark.size();
  std::memmove(block.bytes.data(), block.bytes.data() + kByteOrderMark.size(), rest);
  block.bytes.Truncate(rest);
  bytes_consumed_ += kByteOrderMark.size();
}

std::string CsvChunker::TooLongMessage(const CsvBlock& block) const {
  std::string message = name_ + ":" + std::to_string(block.first_line) +
                        ": the record that starts on this line is longer than " +
                        std::to_string(max_record_bytes_) + " bytes";
  // Whether a quoted field is open where the limit falls, which unlike
  // where the scan stopped does not depend on how the input was read.
  Scan prefix;
  prefix.separator = separator_;
  ScanEachByte(block.bytes.data(), max_record_bytes_, static_cast<std::size_t>(-1), prefix);
  if (prefix.state == ScanState::kQuoted) {
    message += "; the quoted field opened on line " +
               std::to_string(block.first_line + prefix.quoted_field_line) +
               " is not closed within it";
  } else if (std::memchr(block.bytes.data(), '\n', max_record_bytes_) == nullptr &&
             std::memchr(block.bytes.data(), '\r', max_record_bytes_) != nullptr) {
    message +=
        "; it holds CR but no LF, so its lines seem to end in CR alone: lines must end "
        "in LF or CR LF";
  }
  return message;
}

std::string_view CsvProblemText(CsvProblem problem) noexcept {
  switch (problem) {
    case CsvProblem::kNone:
      return "";
    case CsvProblem::kQuoteInUnquotedField:
      return "a quote inside an unquoted field";
    case CsvProblem::kTextAfterClosingQuote:
      return "text after the closing quote of a quoted field";
  }
  return "";
}

bool CsvRecordParser::Next(CsvRecord& record) {
  if (!SkipEmptyLines()) return false;

  record.fields.clear();
  record.problem = CsvProblem::kNone;
  record.problem_field = 0;
  record.crlf = false;
  record.bare_cr = false;
  record.plain = true;
  const char* const record_start = p_;
  if (ReadPlainRecord(record, record_start)) return true;

  for (;;) {
    if (p_ != end_ && *p_ == '"') {
      ReadQuotedField(record);
    } else {
      ReadUnquotedField(record);
    }
    if (p_ == end_ || *p_ != separator_) break;
    ++p_;
  }
  EndRecord(record, record_start);
  return true;
}

bool CsvRecordParser::SkipEmptyLines() noexcept {
  for (;;) {
    if (p_ == end_) return false;
    if (*p_ == '\n') {
      ++p_;
    } else if (*p_ == '\r' && end_ - p_ >= 2 && p_[1] == '\n') {
      p_ += 2;
    } else {
      return true;
    }
  }
}

// Plain records, the common case, 16 bytes at a time: until an LF, a CR or
// a '"' comes up, every comma ends a field. An LF then ends the record
// (true); anything else leaves the rest of the record, from the start of
// the field it is in, to the field by field reading, as do the last bytes
// of the block, where a 16-byte load would read past its end.
bool CsvRecordParser::ReadPlainRecord(CsvRecord& record, const char* record_start) {
  char* field_start = p_;
  // Read once: the stores of the fields below could alias a member.
  const char separator = separator_;
  while (end_ - p_ >= 16) {
    const StopBits stops = FindStops16(p_, separator);
    // The commas before the first other stop.
    const unsigned separators = stops.others == 0
                                    ? stops.commas
                                    : stops.commas & ((stops.others & (0U - stops.others)) - 1);
    for (unsigned m = separators; m != 0; m &= m - 1) {
      char* const at = p_ + std::countr_zero(m);
      record.fields.emplace_back(field_start, static_cast<std::size_t>(at - field_start));
      field_start = at + 1;
    }
    if (stops.others != 0) {
      char* const at = p_ + std::countr_zero(stops.others);
      if (*at != '\n') break;
      record.fields.emplace_back(field_start, static_cast<std::size_t>(at - field_start));
      record.raw = std::string_view(record_start, static_cast<std::size_t>(at - record_start));
      p_ = at + 1;
      return true;
    }
    p_ += 16;
  }
  p_ = field_start;
  return false;
}

void CsvRecordParser::ReadQuotedField(CsvRecord& record) {
  record.plain = false;
  char* const opening_quote = p_;
  char* const text = p_ + 1;
  // The closing quote is the first '"' that is not one of a pair. A block
  // only ends inside a quoted field at the end of the input, which the
  // chunker rejects; the rest is taken as text all the same.
  char* closing_quote = end_;
  bool doubled = false;
  p_ = text;
  while (char* quote =
             static_cast<char*>(std::memchr(p_, '"', static_cast<std::size_t>(end_ - p_)))) {
    if (end_ - quote >= 2 && quote[1] == '"') {
      doubled = true;
      p_ = quote + 2;
      continue;
    }
    closing_quote = quote;
    p_ = quote + 1;
    break;
  }
  if (closing_quote == end_) p_ = end_;

  if (!AtFieldEnd()) {
    // Text after the closing quote: the field stays as written, quotes and
    // all, rather than be pieced together into something the user never
    // typed.
    Flag(record, CsvProblem::kTextAfterClosingQuote);
    SkipUnquoted(record);
    record.fields.emplace_back(opening_quote, static_cast<std::size_t>(p_ - opening_quote));
    return;
  }
  const std::size_t length =
      doubled ? Undouble(text, closing_quote) : static_cast<std::size_t>(closing_quote - text);
  record.fields.emplace_back(text, length);
}

void CsvRecordParser::ReadUnquotedField(CsvRecord& record) {
  char* const text = p_;
  SkipUnquoted(record);
  record.fields.emplace_back(text, static_cast<std::size_t>(p_ - text));
}

// Moves p_ to the end of an unquoted stretch: the next separator, LF or
// CR LF, or the block's end. Every '"' on the way is text, and so is a CR
// that ends no line.
void CsvRecordParser::SkipUnquoted(CsvRecord& record) noexcept {
  for (;;) {
    p_ = FindUnquotedStop(p_, end_, separator_);
    if (p_ == end_ || *p_ == separator_ || *p_ == '\n') return;
    if (*p_ == '"') {
      Flag(record, CsvProblem::kQuoteInUnquotedField);
    } else if (end_ - p_ >= 2 && p_[1] == '\n') {  // CR LF
      return;
    } else {
      record.bare_cr = true;
    }
    record.plain = false;
    ++p_;
  }
}

bool CsvRecordParser::AtFieldEnd() const noexcept {
  return p_ == end_ || *p_ == separator_ || *p_ == '\n' ||
         (*p_ == '\r' && end_ - p_ >= 2 && p_[1] == '\n');
}

void CsvRecordParser::EndRecord(CsvRecord& record, const char* record_start) noexcept {
  record.raw = std::string_view(record_start, static_cast<std::size_t>(p_ - record_start));
  if (p_ == end_) return;
  if (*p_ == '\r') {
    record.crlf = true;
    ++p_;
  }
  ++p_;  // LF
}

}  // namespace cecalc
