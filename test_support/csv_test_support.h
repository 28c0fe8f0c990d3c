// A CSV text read whole, the way the batch mode reads it, for the tests and
// the fuzzers: the chunker cuts it into blocks, the record parser each block
// into records, and every record keeps its own copy of its fields.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/csv_reader.h"
#include "commands/io.h"

namespace cecalc::test {

struct OwnedRecord {
  std::vector<std::string> fields;
  CsvProblem problem = CsvProblem::kNone;
  std::size_t problem_field = 0;
  bool crlf = false;
  bool bare_cr = false;

  bool operator==(const OwnedRecord&) const = default;
};

struct CsvReading {
  std::vector<OwnedRecord> records;  // every record before the end
  std::string error;                 // the BatchError that ended the reading, if one did
  bool blocks_parsed_to_end = true;  // no block had bytes left after its last record
};

// Reads all of input, as the file name, in blocks of about block_bytes from
// a source that hands out at most max_read bytes at a time.
inline CsvReading ReadAll(std::string_view input, std::string name, std::size_t block_bytes,
                          std::size_t max_read, std::size_t max_record_bytes) {
  StringSource source(input, max_read);
  CsvChunker chunker(source, std::move(name), block_bytes, max_record_bytes);
  CsvReading reading;
  CsvBlock block;
  CsvRecord record;
  try {
    while (chunker.Next(block)) {
      CsvRecordParser parser(block.bytes.data(), block.bytes.size());
      while (parser.Next(record)) {
        reading.records.push_back({{record.fields.begin(), record.fields.end()},
                                   record.problem,
                                   record.problem_field,
                                   record.crlf,
                                   record.bare_cr});
      }
      if (parser.position() != block.bytes.data() + block.bytes.size()) {
        reading.blocks_parsed_to_end = false;
      }
    }
  } catch (const BatchError& error) {
    reading.error = error.what();
  }
  return reading;
}

}  // namespace cecalc::test
