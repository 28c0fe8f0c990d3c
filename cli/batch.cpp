#include "cli/batch.h"

#include <sched.h>

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "calc/carbon_equivalents.h"
#include "calc/errors.h"
#include "calc/extended.h"
#include "calc/number_text.h"
#include "cli/csv_writer.h"
#include "cli/json_writer.h"
#include "cli/progress.h"

namespace cecalc {
namespace {

std::string Quoted(std::string_view name) { return "'" + std::string(name) + "'"; }

std::string JsonKey(std::string_view name) {
  ByteBuffer key;
  AppendJsonString(key, name);
  key.Append(':');
  return std::string(key.view());
}

// A separator that is a plain printable character needs no escaping in
// either output; any other one sends the result texts through the writers.
bool SeparatorIsPlain(char separator) noexcept {
  const unsigned char c = static_cast<unsigned char>(separator);
  return c >= 0x20 && c < 0x7F && c != ',' && c != '"' && c != '\\';
}

constexpr std::size_t kResultsBytes = kReportLineCount * (kFormatBufferSize + 1);

// Formats the ten report values back to back at out, each after the byte
// lead unless it is zero; out must have room for kResultsBytes. Stores the
// length of each text (lead not counted) and returns the end.
char* WriteResults(const TCarbonEquivalents& results, char separator, char lead, char* out,
                   std::size_t (&lengths)[kReportLineCount]) {
  const std::array<double, kReportLineCount> values = ReportLineValues(results);
  const char* texts[kReportLineCount];
  for (std::size_t line = 0; line < kReportLineCount; ++line) {
    if (lead != 0) *out++ = lead;
    texts[line] = out;
    // Line 10 repeats the value of line 1 (and others may, by chance): an
    // equal double gives an equal text, a tenth of the formatting saved.
    if (line != 0 &&
        std::bit_cast<std::uint64_t>(values[line]) == std::bit_cast<std::uint64_t>(values[0])) {
      lengths[line] = lengths[0];
      std::memcpy(out, texts[0], lengths[line]);
    } else {
      lengths[line] = FormatNumberText(values[line], separator, out);
    }
    out += lengths[line];
  }
  return out;
}

// The ten texts of a row, back to back.
struct ResultTexts {
  char bytes[kResultsBytes];
  std::size_t lengths[kReportLineCount];

  ResultTexts(const TCarbonEquivalents& results, char separator) {
    WriteResults(results, separator, 0, bytes, lengths);
  }

  template <typename Visit>
  void ForEach(Visit visit) const {
    const char* text = bytes;
    for (std::size_t line = 0; line < kReportLineCount; ++line) {
      visit(line, std::string_view(text, lengths[line]));
      text += lengths[line];
    }
  }
};

// The JSON keys of the result columns and of the error column, each after
// a comma.
struct ResultKeys {
  std::array<std::string, kReportLineCount> results;
  std::array<std::string, kExtraColumns.size()> extras;  // without the comma
  std::string error;
};

const ResultKeys& JsonResultKeys() {
  static const ResultKeys keys = [] {
    ResultKeys k;
    for (std::size_t line = 0; line < kReportLineCount; ++line) {
      k.results[line] = "," + JsonKey(kResultColumns[line]);
    }
    for (std::size_t i = 0; i < kExtraColumns.size(); ++i) k.extras[i] = JsonKey(kExtraColumns[i]);
    k.error = "," + JsonKey(kErrorColumn);
    return k;
  }();
  return keys;
}

// Fills error with why the row fails, or leaves it empty and fills results.
void ComputeRow(const BatchLayout& layout, const CsvRecord& record, TCarbonEquivalents& results,
                ExtraTexts& extras, std::string& error) {
  error.clear();
  const std::vector<std::string>& names = layout.names();
  if (record.fields.size() != names.size()) {
    error = std::to_string(record.fields.size()) + " fields where the header has " +
            std::to_string(names.size());
    if (record.fields.size() > names.size()) {
      // They have no column to go in: the error keeps them, as CSV.
      ByteBuffer beyond;
      for (std::size_t c = names.size(); c < record.fields.size(); ++c) {
        if (c != names.size()) beyond.Append(',');
        AppendCsvField(beyond, record.fields[c]);
      }
      error += "; not written in a column: ";
      error += beyond.view();
    }
    return;
  }
  if (record.problem != CsvProblem::kNone) {
    error = names[record.problem_field];
    error += ": ";
    error += CsvProblemText(record.problem);
    return;
  }
  FieldTexts texts;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    texts[i] = record.fields[layout.element_columns()[i]];
  }
  std::size_t field = 0;
  bool reading = true;
  try {
    const TElementContents contents = ReadElementContents(texts, layout.decimal_separator(), field);
    reading = false;
    results = CalcCarbonEquivalents(contents);
    if (layout.extras().enabled()) {
      constexpr std::size_t kNbField = 9;
      layout.extras().Compute(record, layout.names(), contents, layout.element_columns()[kNbField],
                              extras, error);
    }
  } catch (const Exception& failure) {
    // A field's error names its column; an overflow of a formula belongs to
    // no column.
    if (reading) {
      error = names[layout.element_columns()[field]];
      error += ": ";
    }
    error += failure.Message();
  }
}

void AppendCsvRow(const BatchLayout& layout, const CsvRecord& record,
                  const TCarbonEquivalents* results, const ExtraTexts& extras,
                  const std::string& error, ByteBuffer& out) {
  const std::size_t columns = layout.column_count();
  if (record.plain && record.fields.size() == columns) {
    out.Append(record.raw);
  } else {
    for (std::size_t c = 0; c < columns; ++c) {
      if (c != 0) out.Append(',');
      if (c < record.fields.size()) AppendCsvField(out, record.fields[c]);
    }
  }
  const std::size_t extra_columns = layout.extras().column_count();
  if (results == nullptr) {
    out.Append(std::string_view(",,,,,,,,,,,,,,", kReportLineCount + extra_columns));
  } else if (SeparatorIsPlain(layout.decimal_separator())) {
    char* const start = out.Reserve(kResultsBytes);
    std::size_t lengths[kReportLineCount];
    char* const end = WriteResults(*results, layout.decimal_separator(), ',', start, lengths);
    out.Commit(static_cast<std::size_t>(end - start));
  } else {
    ResultTexts(*results, layout.decimal_separator())
        .ForEach([&out](std::size_t, std::string_view text) {
          out.Append(',');
          AppendCsvField(out, text);
        });
  }
  if (results != nullptr) {
    for (std::size_t i = 0; i < extra_columns; ++i) {
      out.Append(',');
      AppendCsvField(out, extras.texts[i]);
    }
  }
  out.Append(',');
  AppendCsvField(out, error);
  out.Append(layout.line_end());
}

void AppendJsonRow(const BatchLayout& layout, const CsvRecord& record,
                   const TCarbonEquivalents* results, const ExtraTexts& extras,
                   const std::string& error, ByteBuffer& out) {
  const std::size_t columns = std::min(layout.column_count(), record.fields.size());
  out.Append('{');
  for (std::size_t c = 0; c < columns; ++c) {
    if (c != 0) out.Append(',');
    out.Append(layout.json_keys()[c]);
    AppendJsonString(out, record.fields[c]);
  }
  // Every record has at least one field, so every key below follows one.
  const ResultKeys& keys = JsonResultKeys();
  if (results != nullptr) {
    const bool plain = SeparatorIsPlain(layout.decimal_separator());
    ResultTexts(*results, layout.decimal_separator())
        .ForEach([&](std::size_t line, std::string_view text) {
          out.Append(keys.results[line]);
          if (plain) {
            out.Append('"');
            out.Append(text);
            out.Append('"');
          } else {
            AppendJsonString(out, text);
          }
        });
    for (std::size_t i = 0; i < layout.extras().column_count(); ++i) {
      out.Append(',');
      out.Append(keys.extras[i]);
      AppendJsonString(out, extras.texts[i]);
    }
  }
  if (!error.empty()) {
    out.Append(keys.error);
    AppendJsonString(out, error);
  }
  out.Append("}\n");
}

// A block of input and what its rows give.
struct Block {
  CsvBlock input;
  std::size_t begin = 0;  // where the rows start: past the header in the first block
  ByteBuffer output;
};

RowTally Work(const BatchLayout& layout, Block& block, CsvRecord& scratch) {
  block.output.clear();
  return ProcessRecords(layout, block.input.bytes.data() + block.begin,
                        block.input.bytes.size() - block.begin, block.output, scratch);
}

using Task = std::packaged_task<RowTally(CsvRecord& scratch)>;

// Threads that take tasks in turn, at most max_running of them at once:
// threads beyond the processors would only take the processors from each
// other.
class WorkerPool {
 public:
  WorkerPool(unsigned threads, unsigned max_running) : max_running_(max_running) {
    threads_.reserve(threads);
    try {
      for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
    } catch (const std::system_error& error) {
      const std::size_t started = threads_.size();
      Stop();
      throw BatchError("cannot start " + std::to_string(threads) + " worker threads: thread " +
                       std::to_string(started + 1) + " failed (" + error.code().message() +
                       "); run with fewer threads, for example --jobs " +
                       std::to_string(std::max(1u, std::min(max_running, threads))) +
                       " (one per usable processor)");
    }
  }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool() { Stop(); }

  std::future<RowTally> Submit(Task task) {
    std::future<RowTally> result = task.get_future();
    {
      const std::lock_guard lock(mutex_);
      queue_.push_back(std::move(task));
    }
    ready_.notify_one();
    return result;
  }

 private:
  void Run() {
    // The floating-point mode belongs to each thread; every thread that
    // computes starts from the same one.
    SetStartupFloatingPointMode();
    CsvRecord scratch;
    std::unique_lock lock(mutex_);
    for (;;) {
      ready_.wait(lock,
                  [this] { return stopping_ || (!queue_.empty() && running_ < max_running_); });
      if (stopping_) return;
      Task task = std::move(queue_.front());
      queue_.pop_front();
      ++running_;
      lock.unlock();
      task(scratch);
      lock.lock();
      --running_;
      // This thread takes the next task itself, if there is one; a thread
      // woken for one while all were running went back to waiting.
    }
  }

  void Stop() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    threads_.clear();  // joins
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Task> queue_;
  unsigned running_ = 0;
  const unsigned max_running_;
  bool stopping_ = false;
  std::vector<std::jthread> threads_;
};

// However many jobs there are, at most this many blocks are held, which
// bounds the memory of a run.
constexpr std::size_t kMaxBlocksInFlight = 16;

// Reads blocks, has them computed, and writes their output in input order.
class Pipeline {
 public:
  Pipeline(const BatchLayout& layout, const BatchOptions& options)
      : layout_(layout), progress_(options.progress) {
    const unsigned jobs = std::max(options.jobs, 1u);
    if (jobs == 1) return;
    const unsigned running = std::min(jobs, UsableCpuCount());
    // Enough blocks that the threads keep busy while the oldest, which
    // must be written first, is still being worked on.
    max_in_flight_ = std::min(4 * static_cast<std::size_t>(running) + 1, kMaxBlocksInFlight);
    workers_ = std::make_unique<WorkerPool>(jobs, running);
  }

  RowTally Run(CsvChunker& chunker, std::unique_ptr<Block> first, ByteSink& output) {
    SubmitRead(std::move(first), output);
    std::exception_ptr input_failure;
    bool input_done = false;
    while (!input_done || !in_flight_.empty()) {
      while (!input_done && in_flight_.size() < max_in_flight_) {
        std::unique_ptr<Block> block = TakeSpare();
        try {
          input_done = !chunker.Next(block->input);
        } catch (const BatchError&) {
          // Whatever came before the bad spot is still written.
          input_failure = std::current_exception();
          input_done = true;
        }
        if (input_done) break;
        SubmitRead(std::move(block), output);
      }
      if (!in_flight_.empty()) WriteOldest(output);
    }
    if (input_failure) std::rethrow_exception(input_failure);
    return total_;
  }

 private:
  std::unique_ptr<Block> TakeSpare() {
    if (spare_.empty()) return std::make_unique<Block>();
    std::unique_ptr<Block> block = std::move(spare_.back());
    spare_.pop_back();
    block->begin = 0;
    return block;
  }

  // Hands a block that was just read to the workers, or computes it here.
  // When the input paused after it, everything read so far goes out before
  // the next read can wait.
  void SubmitRead(std::unique_ptr<Block> block, ByteSink& output) {
    const bool paused = block->input.input_paused;
    Block& work = *block;
    Task task([this, &work](CsvRecord& scratch) { return Work(layout_, work, scratch); });
    std::future<RowTally> tally;
    if (workers_) {
      tally = workers_->Submit(std::move(task));
    } else {
      tally = task.get_future();
      task(scratch_);
    }
    in_flight_.push_back({std::move(block), std::move(tally)});
    if (paused) {
      while (!in_flight_.empty()) WriteOldest(output);
    }
  }

  void WriteOldest(ByteSink& output) {
    InFlight oldest = std::move(in_flight_.front());
    in_flight_.pop_front();
    const RowTally tally = oldest.tally.get();  // rethrows what the work threw
    output.Write(oldest.block->output.view());
    total_.rows += tally.rows;
    total_.failed += tally.failed;
    bytes_done_ += oldest.block->input.bytes.size();
    if (progress_ != nullptr) progress_->Update(total_.rows, bytes_done_);
    spare_.push_back(std::move(oldest.block));
  }

  struct InFlight {
    std::unique_ptr<Block> block;
    std::future<RowTally> tally;
  };

  const BatchLayout& layout_;
  ProgressMeter* progress_;
  std::size_t max_in_flight_ = 1;
  std::deque<InFlight> in_flight_;
  std::vector<std::unique_ptr<Block>> spare_;
  CsvRecord scratch_;
  RowTally total_;
  std::uint64_t bytes_done_ = 0;
  // Last, so that its threads stop before the blocks they work on go.
  std::unique_ptr<WorkerPool> workers_;
};

// The header is the first record, wherever the empty lines before it end;
// it stays in first, whose rows start after it.
CsvRecord ReadHeader(CsvChunker& chunker, Block& first, const std::string& input_name) {
  CsvRecord header;
  for (;;) {
    if (!chunker.Next(first.input)) {
      throw BatchError(input_name +
                       ": the input is empty; it needs a header row naming the columns");
    }
    CsvRecordParser parser(first.input.bytes.data(), first.input.bytes.size());
    if (parser.Next(header)) {
      first.begin = static_cast<std::size_t>(parser.position() - first.input.bytes.data());
      return header;
    }
  }
}

}  // namespace

namespace {

constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);

// Line ends of CR alone read as one long record with CRs in its fields, and
// CR CR LF as records whose last field ends in CR; either way the header
// shows it first.
void CheckLineEnds(const CsvRecord& header, const std::string& prefix) {
  if (!header.bare_cr) return;
  if (header.crlf && !header.fields.empty() && header.fields.back().ends_with('\r')) {
    throw BatchError(prefix +
                     "the header row ends in CR CR LF (a file converted to CR LF twice?); lines "
                     "must end in LF or CR LF");
  }
  throw BatchError(prefix +
                   "the header row holds a CR that ends no line, so the lines seem to end in CR "
                   "alone; they must end in LF or CR LF");
}

std::array<std::size_t, kFieldCount> FindElementColumns(const std::vector<std::string>& names,
                                                        const std::string& prefix) {
  std::array<std::size_t, kFieldCount> columns;
  columns.fill(kNoColumn);
  for (std::size_t column = 0; column < names.size(); ++column) {
    for (std::size_t field = 0; field < kFieldCount; ++field) {
      if (!EqualsIgnoringAsciiCase(names[column], kFieldSymbols[field])) continue;
      if (columns[field] != kNoColumn) {
        throw BatchError(prefix + "the element column " + std::string(kFieldSymbols[field]) +
                         " is repeated: columns " + std::to_string(columns[field] + 1) + " (" +
                         Quoted(names[columns[field]]) + ") and " + std::to_string(column + 1) +
                         " (" + Quoted(names[column]) + ")");
      }
      columns[field] = column;
    }
  }
  for (std::size_t field = 0; field < kFieldCount; ++field) {
    if (columns[field] == kNoColumn) {
      throw BatchError(prefix + "the header row has no column " +
                       std::string(kFieldSymbols[field]) +
                       "; it must name the columns C, Mn, Si, Ni, Cr, Mo, V, Cu, B, Nb, P and Co");
    }
  }
  return columns;
}

// The names the output adds after the input columns: the results, the
// first extra_count extra columns and the error.
bool IsOutputColumn(std::string_view name, std::size_t extra_count) {
  const auto extras_end = kExtraColumns.begin() + static_cast<std::ptrdiff_t>(extra_count);
  return name == kErrorColumn ||
         std::find(kResultColumns.begin(), kResultColumns.end(), name) != kResultColumns.end() ||
         std::find(kExtraColumns.begin(), extras_end, name) != extras_end;
}

// A CSV reader keeps both of two columns of one name, so a repeated input
// name loses nothing there; but a column named like a result would make
// the output's own columns ambiguous (think of a run on its own output).
void CheckCsvNames(const std::vector<std::string>& names, std::size_t extra_count,
                   const std::string& prefix) {
  for (std::size_t column = 0; column < names.size(); ++column) {
    if (!IsOutputColumn(names[column], extra_count)) continue;
    throw BatchError(prefix + "the column name " + Quoted(names[column]) + " (column " +
                     std::to_string(column + 1) +
                     ") is also an output column; CSV output needs the result and error names "
                     "once, so rename or drop that column");
  }
}

// A JSON object keeps one value per key, so two names that are written as
// the same key would lose a column. Keys are compared as written, after
// bytes that are not UTF-8 have become U+FFFD.
void CheckJsonKeys(const std::vector<std::string>& names, const std::vector<std::string>& keys,
                   std::size_t extra_count, const std::string& prefix) {
  std::unordered_map<std::string_view, std::size_t> seen;
  seen.reserve(keys.size() + kResultColumns.size() + 1);
  for (std::size_t column = 0; column < keys.size(); ++column) {
    const auto [found, added] = seen.emplace(keys[column], column);
    if (added) continue;
    const std::string& other = names[found->second];
    if (other == names[column]) {
      throw BatchError(prefix + "the column name " + Quoted(names[column]) +
                       " is repeated; JSON Lines output needs every name once");
    }
    throw BatchError(prefix + "the column names of columns " + std::to_string(found->second + 1) +
                     " and " + std::to_string(column + 1) + " are the same once written as JSON (" +
                     keys[column].substr(0, keys[column].size() - 1) +
                     ": bytes that are not UTF-8 become U+FFFD); JSON Lines output needs every "
                     "name once");
  }
  for (std::size_t column = 0; column < names.size(); ++column) {
    if (!IsOutputColumn(names[column], extra_count)) continue;
    throw BatchError(prefix + "the column name " + Quoted(names[column]) +
                     " is also an output column; JSON Lines output needs every name once");
  }
}

}  // namespace

BatchLayout::BatchLayout(const CsvRecord& header, OutputFormat format, char decimal_separator,
                         std::string_view input_name, const ExtrasOptions& extras)
    : format_(format),
      decimal_separator_(decimal_separator),
      line_end_(header.crlf ? "\r\n" : "\n") {
  const std::string prefix = std::string(input_name) + ": ";
  CheckLineEnds(header, prefix);
  if (header.problem != CsvProblem::kNone) {
    throw BatchError(prefix + "the header row has " + std::string(CsvProblemText(header.problem)) +
                     " (column " + std::to_string(header.problem_field + 1) + ")");
  }
  names_.assign(header.fields.begin(), header.fields.end());
  element_columns_ = FindElementColumns(names_, prefix);
  extras_ = BatchExtras(extras, names_, decimal_separator, input_name);
  if (format_ == OutputFormat::kCsv) {
    CheckCsvNames(names_, extras_.column_count(), prefix);
  } else {
    json_keys_.reserve(names_.size());
    for (const std::string& name : names_) json_keys_.push_back(JsonKey(name));
    CheckJsonKeys(names_, json_keys_, extras_.column_count(), prefix);
  }
}

void BatchLayout::AppendHeader(ByteBuffer& out) const {
  if (format_ != OutputFormat::kCsv) return;
  for (std::size_t c = 0; c < names_.size(); ++c) {
    if (c != 0) out.Append(',');
    AppendCsvField(out, names_[c]);
  }
  for (const std::string_view name : kResultColumns) {
    out.Append(',');
    out.Append(name);
  }
  for (std::size_t i = 0; i < extras_.column_count(); ++i) {
    out.Append(',');
    out.Append(kExtraColumns[i]);
  }
  out.Append(',');
  out.Append(kErrorColumn);
  out.Append(line_end_);
}

RowTally ProcessRecords(const BatchLayout& layout, char* data, std::size_t size, ByteBuffer& out,
                        CsvRecord& scratch) {
  RowTally tally;
  CsvRecordParser parser(data, size);
  std::string error;
  TCarbonEquivalents results;
  ExtraTexts extras;
  while (parser.Next(scratch)) {
    ++tally.rows;
    ComputeRow(layout, scratch, results, extras, error);
    const TCarbonEquivalents* row_results = nullptr;
    if (error.empty()) {
      row_results = &results;
    } else {
      ++tally.failed;
    }
    if (layout.format() == OutputFormat::kCsv) {
      AppendCsvRow(layout, scratch, row_results, extras, error, out);
    } else {
      AppendJsonRow(layout, scratch, row_results, extras, error, out);
    }
  }
  return tally;
}

unsigned UsableCpuCount() noexcept {
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
    const int count = CPU_COUNT(&cpus);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : count;
}

RowTally RunBatch(ByteSource& input, ByteSink& output, const BatchOptions& options) {
  CsvChunker chunker(input, options.input_name, options.block_bytes, options.max_record_bytes);
  auto first = std::make_unique<Block>();
  const CsvRecord header = ReadHeader(chunker, *first, options.input_name);
  const BatchLayout layout(header, options.format, options.decimal_separator, options.input_name,
                           options.extras);
  // Threads that cannot be started end the run before anything is written.
  Pipeline pipeline(layout, options);
  {
    ByteBuffer header_line;
    layout.AppendHeader(header_line);
    output.Write(header_line.view());
  }
  return pipeline.Run(chunker, std::move(first), output);
}

}  // namespace cecalc
