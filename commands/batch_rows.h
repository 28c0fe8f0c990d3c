// The rows of a batch run: each record computed, and written as CSV or as
// JSON Lines after the layout's columns.
#pragma once

#include <cstddef>
#include <cstdint>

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

// Computes and writes every record of a block of whole records (which it
// unquotes in place). A row that fails keeps its input columns and gets the
// first failure in its error column; nothing here throws for a bad row.
RowTally ProcessRecords(const BatchLayout& layout, char* data, std::size_t size, ByteBuffer& out,
                        CsvRecord& scratch);

}  // namespace cecalc
