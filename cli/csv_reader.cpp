#include "cli/csv_reader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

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

// Ends a record at position end (just past its line feed).
void EndRecord(std::size_t end, std::size_t max_record_bytes, Scan& scan) {
  if (end - scan.boundary > max_record_bytes) {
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
      EndRecord(static_cast<std::size_t>(line_feed + 1 - data), max_record_bytes, scan);
      if (scan.too_long) return;
      p = line_feed + 1;
    }
  }
  const char last_byte = data[end - 1];
  scan.state =
      last_byte == ',' || last_byte == '\n' ? ScanState::kFieldStart : ScanState::kUnquoted;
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
    if (c == ',') {
      state = ScanState::kFieldStart;
    } else if (c == '\n') {
      state = ScanState::kFieldStart;
      EndRecord(i + 1, max_record_bytes, scan);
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
  // However the record still open ends, it is already too long.
  if (!scan.too_long && end - scan.boundary > max_record_bytes) scan.too_long = true;
}

// What ends an unquoted field, or needs a second look inside one.
constexpr std::array<bool, 256> kUnquotedStops = [] {
  std::array<bool, 256> stops{};
  stops[static_cast<unsigned char>(',')] = true;
  stops[static_cast<unsigned char>('\n')] = true;
  stops[static_cast<unsigned char>('\r')] = true;
  stops[static_cast<unsigned char>('"')] = true;
  return stops;
}();

// The first of ',', LF, CR or '"' in [p, end), or end. Fields are short, so
// one 16-byte step usually finds it; the last bytes of a block go one by
// one, as a wider load there would read past the block.
char* FindUnquotedStop(char* p, const char* end) noexcept {
#if defined(__SSE2__)
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i line_feed = _mm_set1_epi8('\n');
  const __m128i carriage_return = _mm_set1_epi8('\r');
  const __m128i quote = _mm_set1_epi8('"');
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i stops = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, comma), _mm_cmpeq_epi8(bytes, line_feed)),
        _mm_or_si128(_mm_cmpeq_epi8(bytes, carriage_return), _mm_cmpeq_epi8(bytes, quote)));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
    if (mask != 0) return p + std::countr_zero(mask);
    p += 16;
  }
#endif
  while (p != end && !kUnquotedStops[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

}  // namespace

CsvChunker::CsvChunker(ByteSource& source, std::string name, std::size_t block_bytes,
                       std::size_t max_record_bytes)
    : source_(source),
      name_(std::move(name)),
      block_bytes_(std::max<std::size_t>(block_bytes, 1)),
      max_record_bytes_(std::max<std::size_t>(max_record_bytes, 1)) {}

bool CsvChunker::Next(CsvBlock& block) {
  // Reads of this size keep the system calls few without holding much.
  constexpr std::size_t kReadBytes = std::size_t{64} * 1024;

  block.bytes.clear();
  block.bytes.Append(tail_.view());
  tail_.clear();
  block.first_line = next_line_;

  Scan scan;
  for (;;) {
    ScanRecords(block.bytes.data(), block.bytes.size(), max_record_bytes_, scan);
    if (scan.too_long) {
      if (scan.boundary != 0) break;  // the records before it go first
      std::string message = name_ + ":" + std::to_string(block.first_line) +
                            ": the record that starts on this line is longer than " +
                            std::to_string(max_record_bytes_) + " bytes";
      // Whether a quoted field is open where the limit falls, which
      // unlike where the scan stopped does not depend on how the input
      // was read.
      Scan prefix;
      ScanEachByte(block.bytes.data(), max_record_bytes_, static_cast<std::size_t>(-1), prefix);
      if (prefix.state == ScanState::kQuoted) {
        message += "; the quoted field opened on line " +
                   std::to_string(block.first_line + prefix.quoted_field_line) +
                   " is not closed within it";
      }
      throw BatchError(message);
    }
    if (at_end_ || (scan.boundary != 0 && block.bytes.size() >= block_bytes_)) break;
    const std::size_t want =
        std::max(kReadBytes, block_bytes_ - std::min(block_bytes_, block.bytes.size()));
    const std::size_t got = source_.Read(block.bytes.Reserve(want), want);
    if (got == 0) {
      at_end_ = true;
    } else {
      block.bytes.Commit(got);
    }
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
  // Empty lines.
  for (;;) {
    if (p_ == end_) return false;
    if (*p_ == '\n') {
      ++p_;
    } else if (*p_ == '\r' && end_ - p_ >= 2 && p_[1] == '\n') {
      p_ += 2;
    } else {
      break;
    }
  }

  record.fields.clear();
  record.problem = CsvProblem::kNone;
  record.problem_field = 0;
  record.crlf = false;
  record.plain = true;
  const char* const record_start = p_;

  // Plain records, the common case, 16 bytes at a time: until an LF, a CR
  // or a '"' comes up, every comma ends a field. An LF then ends the record;
  // anything else leaves the rest of the record, from the start of the
  // field it is in, to the general loop below, as do the last bytes of the
  // block, where a 16-byte load would read past its end. Without SSE2 the
  // general loop takes every record.
#if defined(__SSE2__)
  {
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i line_feed = _mm_set1_epi8('\n');
    const __m128i carriage_return = _mm_set1_epi8('\r');
    const __m128i quote = _mm_set1_epi8('"');
    char* field_start = p_;
    while (end_ - p_ >= 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_));
      const auto commas = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, comma)));
      const auto others = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
          _mm_cmpeq_epi8(bytes, line_feed),
          _mm_or_si128(_mm_cmpeq_epi8(bytes, carriage_return), _mm_cmpeq_epi8(bytes, quote)))));
      // The commas before the first other stop.
      const unsigned separators = others == 0 ? commas : commas & ((others & (0U - others)) - 1);
      for (unsigned m = separators; m != 0; m &= m - 1) {
        char* const at = p_ + std::countr_zero(m);
        record.fields.emplace_back(field_start, static_cast<std::size_t>(at - field_start));
        field_start = at + 1;
      }
      if (others != 0) {
        char* const at = p_ + std::countr_zero(others);
        if (*at == '\n') {
          record.fields.emplace_back(field_start, static_cast<std::size_t>(at - field_start));
          record.raw = std::string_view(record_start, static_cast<std::size_t>(at - record_start));
          p_ = at + 1;
          return true;
        }
        break;
      }
      p_ += 16;
    }
    p_ = field_start;
  }
#endif

  auto flag = [&record](CsvProblem problem) {
    if (record.problem == CsvProblem::kNone) {
      record.problem = problem;
      record.problem_field = record.fields.size();
    }
  };
  // Moves p_ to the end of an unquoted stretch: the next separator, LF or
  // CR LF, or the block's end. Every '"' on the way is text.
  auto skip_unquoted = [this, &flag, &record] {
    for (;;) {
      p_ = FindUnquotedStop(p_, end_);
      if (p_ == end_ || *p_ == ',' || *p_ == '\n') return;
      if (*p_ == '"') {
        flag(CsvProblem::kQuoteInUnquotedField);
      } else if (end_ - p_ >= 2 && p_[1] == '\n') {  // CR LF
        return;
      }
      record.plain = false;
      ++p_;  // a lone CR is text
    }
  };

  for (;;) {
    if (p_ != end_ && *p_ == '"') {
      record.plain = false;
      ++p_;
      char* const text = p_;
      char* out = p_;  // "" becomes " by moving the rest of the field left
      for (;;) {
        char* quote = static_cast<char*>(std::memchr(p_, '"', static_cast<std::size_t>(end_ - p_)));
        // A block only ends inside a quoted field at the end of the input,
        // which the chunker rejects; take the rest as text all the same.
        char* const stop = quote != nullptr ? quote : end_;
        const std::size_t run = static_cast<std::size_t>(stop - p_);
        if (out != p_ && run != 0) std::memmove(out, p_, run);
        out += run;
        p_ = stop;
        if (quote == nullptr) break;
        ++p_;
        if (p_ == end_ || *p_ != '"') break;
        *out++ = '"';
        ++p_;
      }
      const bool field_ends = p_ == end_ || *p_ == ',' || *p_ == '\n' ||
                              (*p_ == '\r' && end_ - p_ >= 2 && p_[1] == '\n');
      if (!field_ends) {
        flag(CsvProblem::kTextAfterClosingQuote);
        // Keep what follows as text, after the quoted part.
        char* const rest = p_;
        skip_unquoted();
        const std::size_t run = static_cast<std::size_t>(p_ - rest);
        if (out != rest) std::memmove(out, rest, run);
        out += run;
      }
      record.fields.emplace_back(text, static_cast<std::size_t>(out - text));
    } else {
      char* const text = p_;
      skip_unquoted();
      record.fields.emplace_back(text, static_cast<std::size_t>(p_ - text));
    }

    if (p_ != end_ && *p_ == ',') {
      ++p_;
      continue;
    }
    record.raw = std::string_view(record_start, static_cast<std::size_t>(p_ - record_start));
    if (p_ == end_) return true;
    if (*p_ == '\r') {
      record.crlf = true;
      ++p_;
    }
    ++p_;  // LF
    return true;
  }
}

}  // namespace cecalc
