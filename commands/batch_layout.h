// The column layout of a batch run: what the header row says, which input
// columns hold the elements, and which output columns follow them.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "calc/report.h"
#include "commands/batch_extras.h"
#include "commands/byte_buffer.h"
#include "commands/columns.h"
#include "commands/csv_reader.h"

namespace cecalc {

enum class OutputFormat { kCsv, kJsonLines, kXlsx };

class BatchLayout {
 public:
  // Finds the twelve element columns by their symbols, in any order and
  // regardless of case. A missing or repeated element column raises
  // BatchError naming it; so does a column named like one the output adds
  // (a shown column of kOutputColumns), and, for JSON Lines, a name that is
  // not unique once written as a JSON key; so do line ends other than LF
  // and CR LF. input_name prefixes the messages.
  // The numbers of the rows are read and written with decimal_separator.
  // input says where the rows come from (BatchExtras).
  BatchLayout(const CsvRecord& header, OutputFormat format, char decimal_separator,
              std::string_view input_name, const ExtrasRequest& extras = {},
              char field_separator = ',', BatchRowSource input = BatchRowSource::kCsv);

  OutputFormat format() const noexcept { return format_; }
  std::size_t column_count() const noexcept { return names_.size(); }
  const std::vector<std::string>& names() const noexcept { return names_; }
  // The column of each field of the Calculate command, in field order.
  const std::array<std::size_t, kFieldCount>& element_columns() const noexcept {
    return element_columns_;
  }
  char decimal_separator() const noexcept { return decimal_separator_; }
  // Between the fields of the input and of CSV output.
  char field_separator() const noexcept { return field_separator_; }
  // A line written before the header, as an Excel "sep=;" line was read
  // (CSV only); empty for none.
  void set_first_line(std::string line) { first_line_ = std::move(line); }
  // The decimal comma was not asked for but taken because the fields are
  // separated by semicolons: rows that fail on a number with a decimal
  // point are counted, for a hint (RowTally::decimal_point_rows).
  void set_decimal_comma_from_semicolons(bool taken) noexcept {
    decimal_comma_from_semicolons_ = taken;
  }
  bool decimal_comma_from_semicolons() const noexcept { return decimal_comma_from_semicolons_; }
  // CSV records end as the header's did: CR LF or LF.
  std::string_view line_end() const noexcept { return line_end_; }

  const BatchExtras& extras() const noexcept { return extras_; }
  // The shown extra columns, by ExtraColumnIndex, in output order.
  const std::vector<std::size_t>& shown_extras() const noexcept { return shown_extras_; }
  // The output columns after the input columns, error included.
  std::size_t output_column_count() const noexcept {
    return kReportLineCount + shown_extras_.size() + 1;
  }

  // The output's first line (CSV only; JSON Lines has no header).
  void AppendHeader(ByteBuffer& out) const;

  // Per input column, '"name":' ready to copy (JSON Lines only); where
  // several columns have no name, '"column N":' for each of them.
  const std::vector<std::string>& json_keys() const noexcept { return json_keys_; }

 private:
  OutputFormat format_;
  std::vector<std::string> names_;
  std::array<std::size_t, kFieldCount> element_columns_{};
  char decimal_separator_;
  char field_separator_;
  std::string_view line_end_;
  std::string first_line_;
  bool decimal_comma_from_semicolons_ = false;
  std::vector<std::string> json_keys_;
  BatchExtras extras_;
  std::vector<std::size_t> shown_extras_;
};

// Whether an input column of this name would clash with an output column
// the groups show.
bool IsOutputColumn(std::string_view name, const ColumnGroups& groups);

// '"name":' of a JSON object.
std::string JsonKey(std::string_view name);

}  // namespace cecalc
