// A second CSV reader, for the fuzzer to hold the fast one against: the
// same grammar (cli/csv_reader.h), read byte by byte in one pass over the
// whole input, with nothing shared with the fast reader but the names of
// its results. Slow and plain on purpose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/csv_reader.h"
#include "test_support/csv_test_support.h"

namespace cecalc::fuzz {

using ScalarRecord = test::OwnedRecord;

struct ScalarReading {
  enum class End { kComplete, kQuoteOpen, kTooLong };

  std::vector<ScalarRecord> records;  // every record before the end
  End end = End::kComplete;
  // For kQuoteOpen the line where the quote opened, for kTooLong the line
  // where the record starts.
  std::uint64_t line = 0;
};

// Records longer than max_record_bytes, counted from the end of the one
// before up to their line end (LF or CR LF, not counted), end the reading.
ScalarReading ReadCsvByteByByte(std::string_view input, std::size_t max_record_bytes);

}  // namespace cecalc::fuzz
