// The rows of a batch run: each record computed, and written as CSV or as
// JSON Lines after the layout's columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "commands/batch_layout.h"
#include "commands/byte_buffer.h"
#include "commands/csv_reader.h"

namespace cecalc {

struct RowTally {
  std::uint64_t rows = 0;
  std::uint64_t failed = 0;
  // Of the failed, those that failed on an element's number with a decimal
  // point where the layout took a decimal comma because the fields are
  // separated by semicolons (BatchLayout::decimal_comma_from_semicolons).
  std::uint64_t decimal_point_rows = 0;
};

// Computes one record: fills error with why the row fails, or leaves it
// empty and fills results (and the shown extras' texts). decimal_point is
// set where the layout counts rows that fail on a decimal point and this
// one does. Where contents_out is given, it receives the contents read.
void ComputeRow(const BatchLayout& layout, const CsvRecord& record, TCarbonEquivalents& results,
                ExtraTexts& extras, std::string& error, bool& decimal_point,
                TElementContents* contents_out);

// Writes one record's row: its input fields, then the results (or, where
// results is null, empty cells) and the error, in the layout's format.
void AppendRow(const BatchLayout& layout, const CsvRecord& record,
               const TCarbonEquivalents* results, const ExtraTexts& extras,
               const std::string& error, ByteBuffer& out);

// Computes and writes every record of a block of whole records (which it
// unquotes in place). A row that fails keeps its input columns and gets the
// first failure in its error column; nothing here throws for a bad row.
// The block must be followed by kNumberTextReadAhead bytes that are set.
RowTally ProcessRecords(const BatchLayout& layout, char* data, std::size_t size, ByteBuffer& out,
                        CsvRecord& scratch);

}  // namespace cecalc
