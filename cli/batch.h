// The batch mode: every row of a CSV input through the Calculate command,
// the ten report values of each row out as CSV or JSON Lines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calc/report.h"
#include "cli/batch_extras.h"
#include "cli/byte_buffer.h"
#include "cli/csv_reader.h"
#include "cli/io.h"

namespace cecalc {

class ProgressMeter;

enum class OutputFormat { kCsv, kJsonLines };

// The result columns, one per report line, then the error column.
inline constexpr std::array<std::string_view, kReportLineCount> kResultColumns = {
    "CE_IIW",     "CEQ_JIS_WES", "PCM",       "CE_ASM",   "CE_ASM_QUENCHED",
    "CE_US_NAVY", "CE_AWS",      "CE_SOVIET", "CE_CZECH", "CE_BRITISH"};
inline constexpr std::string_view kErrorColumn = "error";

// What the header row says: the input columns, and which of them holds each
// element.
class BatchLayout {
 public:
  // Finds the twelve element columns by their symbols, in any order and
  // regardless of case. A missing or repeated element column raises
  // BatchError naming it; so does a column named like one the output adds
  // (a result or the error), and, for JSON Lines, a name that is not
  // unique once written as a JSON key; so do line ends other than LF and
  // CR LF. input_name prefixes the messages.
  // With extras enabled, the extra columns follow the result columns, and
  // their names count as output names too.
  BatchLayout(const CsvRecord& header, OutputFormat format, char decimal_separator,
              std::string_view input_name, const ExtrasOptions& extras = {});

  OutputFormat format() const noexcept { return format_; }
  std::size_t column_count() const noexcept { return names_.size(); }
  const std::vector<std::string>& names() const noexcept { return names_; }
  // The column of each field of the Calculate command, in field order.
  const std::array<std::size_t, kFieldCount>& element_columns() const noexcept {
    return element_columns_;
  }
  char decimal_separator() const noexcept { return decimal_separator_; }
  // CSV records end as the header's did: CR LF or LF.
  std::string_view line_end() const noexcept { return line_end_; }

  const BatchExtras& extras() const noexcept { return extras_; }

  // The output's first line (CSV only; JSON Lines has no header).
  void AppendHeader(ByteBuffer& out) const;

  // Per column, '"name":' ready to copy (JSON Lines only).
  const std::vector<std::string>& json_keys() const noexcept { return json_keys_; }

 private:
  OutputFormat format_;
  std::vector<std::string> names_;
  std::array<std::size_t, kFieldCount> element_columns_{};
  char decimal_separator_;
  std::string_view line_end_;
  std::vector<std::string> json_keys_;
  BatchExtras extras_;
};

struct RowTally {
  std::uint64_t rows = 0;
  std::uint64_t failed = 0;
};

// Computes and writes every record of a block of whole records (which it
// unquotes in place). A row that fails keeps its input columns and gets the
// first failure in its error column; nothing here throws for a bad row.
RowTally ProcessRecords(const BatchLayout& layout, char* data, std::size_t size, ByteBuffer& out,
                        CsvRecord& scratch);

// The processors this process may run on.
unsigned UsableCpuCount() noexcept;

struct BatchOptions {
  OutputFormat format = OutputFormat::kCsv;
  char decimal_separator = '.';  // of the numbers read and written
  // Threads that compute; 1 computes on the calling thread. More threads
  // than usable processors take turns, so they cost neither memory nor
  // time.
  unsigned jobs = 1;
  std::string input_name = "standard input";
  ProgressMeter* progress = nullptr;  // drawn after each block, if given
  std::size_t block_bytes = CsvChunker::kDefaultBlockBytes;
  std::size_t max_record_bytes = CsvChunker::kDefaultMaxRecordBytes;
  ExtrasOptions extras;  // --extras and its preheat inputs
};

// Reads the whole input and writes the output, in input order and, for any
// number of jobs, byte for byte the same. Raises BatchError for what ends
// the run (see BatchError), threads that cannot be started among them;
// rows before the cause are written first. The memory it holds is bounded
// whatever the number of jobs.
RowTally RunBatch(ByteSource& input, ByteSink& output, const BatchOptions& options);

}  // namespace cecalc
