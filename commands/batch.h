// The batch mode: every row of a CSV input through the Calculate command
// (and the extras), the results of each row out as CSV, as JSON Lines or as
// the cells of a workbook (OutputFormat). The column layout is in
// commands/batch_layout.h and commands/columns.h, a row's results and their
// writers in commands/batch_rows.h; this is the ordered pipeline that reads
// blocks, has their rows computed and writes them in input order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/batch_extras.h"
#include "commands/batch_layout.h"
#include "commands/batch_rows.h"
#include "commands/byte_buffer.h"
#include "commands/csv_reader.h"
#include "commands/io.h"

namespace cecalc {

// Told after each block is written: the rows so far and the bytes of the
// input they came from.
using BatchProgress = std::function<void(std::uint64_t rows, std::uint64_t bytes_done)>;

// What a run that had rows fail says: "2 of 5 rows failed", and where rows
// failed on a decimal point between semicolons (RowTally::decimal_point_rows)
// how to read them, naming the option (or key) decimal_name.
std::string RowsFailedMessage(const RowTally& tally, std::string_view decimal_name);

// The processors this process may run on.
unsigned UsableCpuCount() noexcept;

// The most threads a run takes.
inline constexpr unsigned kMaxJobs = 256;

// The number of threads a text asks for, 1 to kMaxJobs, or nothing.
std::optional<unsigned> ReadJobs(std::string_view text) noexcept;
// Why a text is no number of threads, for the option or key name.
std::string JobsProblem(std::string_view name, std::string_view text);

struct BatchOptions {
  OutputFormat format = OutputFormat::kCsv;
  char decimal_separator = '.';  // of the numbers read and written
  // Threads that compute; 1 computes on the calling thread. More threads
  // than usable processors take turns, so they cost neither memory nor
  // time.
  unsigned jobs = 1;
  std::string input_name = "standard input";
  BatchProgress progress;  // told after each block, if given
  std::size_t block_bytes = CsvChunker::kDefaultBlockBytes;
  std::size_t max_record_bytes = CsvChunker::kDefaultMaxRecordBytes;
  ExtrasRequest extras;  // the extras and their welding conditions, read already
  // Between the fields. With choose_field_separator the header is checked
  // against it, or, when it is 0, it is found from the header, and a
  // "sep=" line is read (ChooseFieldSeparator). Where it is ";" the rows'
  // numbers have a decimal comma (CellDecimalSeparator).
  char field_separator = ',';
  bool choose_field_separator = false;
  // The decimal separator of the rows' numbers, read and written, in place
  // of CellDecimalSeparator's choice; 0 for that choice.
  char cell_decimal_separator = 0;
  // Once set, the run stops before its next read or write of a block with
  // RunInterrupted, so that what it wrote ends with a whole row; if given.
  const std::atomic<bool>* stop = nullptr;
};

// Reads the whole input and writes the output, in input order and, for any
// number of jobs, byte for byte the same. Raises BatchError for what ends
// the run (see BatchError), threads that cannot be started among them;
// rows before the cause are written first. Raises RunInterrupted once
// options.stop is set or the input raised it. The memory it holds is bounded
// whatever the number of jobs.
RowTally RunBatch(ByteSource& input, ByteSink& output, const BatchOptions& options);

// The same run, for an input that is fed piece by piece (FeedSource):
// Continue goes as far as the input fed so far allows, writing every row it
// can, and raises InputPending where it needs more; called again once more
// is fed, it goes on from there. Once the input has ended it returns what
// RunBatch returns, and the output is byte for byte RunBatch's, however the
// input was cut. After a BatchError or RunInterrupted the run is over.
class BatchRunner {
 public:
  BatchRunner(ByteSource& input, ByteSink& output, const BatchOptions& options);
  BatchRunner(const BatchRunner&) = delete;
  BatchRunner& operator=(const BatchRunner&) = delete;
  ~BatchRunner();

  RowTally Continue();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace cecalc
