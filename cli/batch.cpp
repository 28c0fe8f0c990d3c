#include "cli/batch.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "calc/carbon_equivalents.h"
#include "calc/errors.h"
#include "calc/extended.h"
#include "calc/number_text.h"
#include "cli/csv_writer.h"
#include "cli/json_writer.h"
#include "cli/progress.h"
#include "regional/regional_settings.h"

namespace cecalc {
namespace {

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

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
  std::string error;
};

const ResultKeys& JsonResultKeys() {
  static const ResultKeys keys = [] {
    ResultKeys k;
    for (std::size_t line = 0; line < kReportLineCount; ++line) {
      k.results[line] = "," + JsonKey(kResultColumns[line]);
    }
    k.error = "," + JsonKey(kErrorColumn);
    return k;
  }();
  return keys;
}

// Fills error with why the row fails, or leaves it empty and fills results.
void ComputeRow(const BatchLayout& layout, const CsvRecord& record, TCarbonEquivalents& results,
                std::string& error) {
  error.clear();
  const std::vector<std::string>& names = layout.names();
  if (record.fields.size() != names.size()) {
    error = std::to_string(record.fields.size()) + " fields where the header has " +
            std::to_string(names.size());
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
                  const TCarbonEquivalents* results, const std::string& error, ByteBuffer& out) {
  const std::size_t columns = layout.column_count();
  if (record.plain && record.fields.size() == columns) {
    out.Append(record.raw);
  } else {
    for (std::size_t c = 0; c < columns; ++c) {
      if (c != 0) out.Append(',');
      if (c < record.fields.size()) AppendCsvField(out, record.fields[c]);
    }
  }
  if (results == nullptr) {
    out.Append(std::string_view(",,,,,,,,,,", kReportLineCount));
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
  out.Append(',');
  AppendCsvField(out, error);
  out.Append(layout.line_end());
}

void AppendJsonRow(const BatchLayout& layout, const CsvRecord& record,
                   const TCarbonEquivalents* results, const std::string& error, ByteBuffer& out) {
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
  }
  if (!error.empty()) {
    out.Append(keys.error);
    AppendJsonString(out, error);
  }
  out.Append("}\n");
}

struct WorkItem {
  CsvBlock block;
  std::size_t begin = 0;  // where the rows start: past the header in the first block
  ByteBuffer output;
  RowTally tally;
  std::exception_ptr failure;
  bool done = false;
};

void Work(const BatchLayout& layout, WorkItem& item, CsvRecord& scratch) {
  item.output.clear();
  try {
    item.tally = ProcessRecords(layout, item.block.bytes.data() + item.begin,
                                item.block.bytes.size() - item.begin, item.output, scratch);
  } catch (...) {
    item.failure = std::current_exception();
  }
}

// Threads that take blocks in turn; the caller collects them in its order.
class Workers {
 public:
  Workers(unsigned count, const BatchLayout& layout) : layout_(layout) {
    threads_.reserve(count);
    try {
      for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { Run(); });
    } catch (...) {
      Stop();
      throw;
    }
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers() { Stop(); }

  void Submit(WorkItem* item) {
    {
      const std::lock_guard lock(mutex_);
      item->done = false;
      queue_.push_back(item);
    }
    work_ready_.notify_one();
  }

  void WaitFor(const WorkItem* item) {
    std::unique_lock lock(mutex_);
    work_done_.wait(lock, [item] { return item->done; });
  }

 private:
  void Run() {
    // The floating-point mode belongs to each thread; every thread that
    // computes starts from the same one.
    SetStartupFloatingPointMode();
    CsvRecord scratch;
    for (;;) {
      WorkItem* item = nullptr;
      {
        std::unique_lock lock(mutex_);
        work_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        item = queue_.front();
        queue_.pop_front();
      }
      Work(layout_, *item, scratch);
      {
        const std::lock_guard lock(mutex_);
        item->done = true;
      }
      work_done_.notify_all();
    }
  }

  void Stop() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

  const BatchLayout& layout_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable work_done_;
  std::deque<WorkItem*> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

BatchLayout::BatchLayout(const CsvRecord& header, OutputFormat format, char decimal_separator,
                         std::string_view input_name)
    : format_(format),
      decimal_separator_(decimal_separator),
      line_end_(header.crlf ? "\r\n" : "\n") {
  const std::string prefix = std::string(input_name) + ": ";
  if (header.problem != CsvProblem::kNone) {
    throw BatchError(prefix + "the header row has " + std::string(CsvProblemText(header.problem)) +
                     " (column " + std::to_string(header.problem_field + 1) + ")");
  }
  names_.assign(header.fields.begin(), header.fields.end());
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (!names_.empty() && names_[0].starts_with(kByteOrderMark)) {
    names_[0].erase(0, kByteOrderMark.size());
  }

  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  element_columns_.fill(kNone);
  for (std::size_t column = 0; column < names_.size(); ++column) {
    for (std::size_t field = 0; field < kFieldCount; ++field) {
      if (!EqualsIgnoringAsciiCase(names_[column], kFieldSymbols[field])) continue;
      if (element_columns_[field] != kNone) {
        throw BatchError(prefix + "the element column " + std::string(kFieldSymbols[field]) +
                         " is repeated: columns " + std::to_string(element_columns_[field] + 1) +
                         " (" + Quoted(names_[element_columns_[field]]) + ") and " +
                         std::to_string(column + 1) + " (" + Quoted(names_[column]) + ")");
      }
      element_columns_[field] = column;
    }
  }
  for (std::size_t field = 0; field < kFieldCount; ++field) {
    if (element_columns_[field] == kNone) {
      throw BatchError(prefix + "the header row has no column " +
                       std::string(kFieldSymbols[field]) +
                       "; it must name the columns C, Mn, Si, Ni, Cr, Mo, V, Cu, B, Nb, P and Co");
    }
  }

  if (format_ == OutputFormat::kJsonLines) {
    // A JSON object keeps one value per key, so a repeated name would lose
    // a column.
    std::vector<std::string_view> keys(names_.begin(), names_.end());
    keys.insert(keys.end(), kResultColumns.begin(), kResultColumns.end());
    keys.push_back(kErrorColumn);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (keys[i] != keys[j]) continue;
        throw BatchError(prefix + "the column name " + Quoted(keys[i]) +
                         (i < names_.size() ? " is repeated" : " is also an output column") +
                         "; JSON Lines output needs every name once");
      }
    }
    for (const std::string& name : names_) json_keys_.push_back(JsonKey(name));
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
  while (parser.Next(scratch)) {
    ++tally.rows;
    ComputeRow(layout, scratch, results, error);
    const TCarbonEquivalents* row_results = nullptr;
    if (error.empty()) {
      row_results = &results;
    } else {
      ++tally.failed;
    }
    if (layout.format() == OutputFormat::kCsv) {
      AppendCsvRow(layout, scratch, row_results, error, out);
    } else {
      AppendJsonRow(layout, scratch, row_results, error, out);
    }
  }
  return tally;
}

RowTally RunBatch(ByteSource& input, ByteSink& output, const BatchOptions& options) {
  CsvChunker chunker(input, options.input_name, options.block_bytes, options.max_record_bytes);

  // The header is the first record, wherever the empty lines before it end.
  auto first = std::make_unique<WorkItem>();
  CsvRecord header;
  for (;;) {
    if (!chunker.Next(first->block)) {
      throw BatchError(options.input_name +
                       ": the input is empty; it needs a header row naming the columns");
    }
    CsvRecordParser parser(first->block.bytes.data(), first->block.bytes.size());
    if (parser.Next(header)) {
      first->begin = static_cast<std::size_t>(parser.position() - first->block.bytes.data());
      break;
    }
  }
  const BatchLayout layout(header, options.format, DecimalSeparator(), options.input_name);
  {
    ByteBuffer header_line;
    layout.AppendHeader(header_line);
    output.Write(header_line.view());
  }

  const unsigned jobs = std::max(options.jobs, 1u);
  // Enough blocks in flight that the other threads keep busy while the
  // oldest block, which must be written first, is still being worked on;
  // the memory a run holds is this many blocks.
  const std::size_t max_in_flight = jobs == 1 ? 1 : 4 * static_cast<std::size_t>(jobs) + 1;

  RowTally total;
  std::uint64_t bytes_done = 0;
  std::deque<std::unique_ptr<WorkItem>> in_flight;
  std::vector<std::unique_ptr<WorkItem>> spare;
  CsvRecord scratch;
  // Declared after the blocks, so it stops its threads before they go.
  std::unique_ptr<Workers> workers;
  if (jobs > 1) workers = std::make_unique<Workers>(jobs, layout);

  const auto submit = [&](std::unique_ptr<WorkItem> item) {
    item->failure = nullptr;
    item->tally = RowTally{};
    if (workers) {
      workers->Submit(item.get());
    } else {
      Work(layout, *item, scratch);
      item->done = true;
    }
    in_flight.push_back(std::move(item));
  };
  submit(std::move(first));

  std::exception_ptr input_failure;
  bool input_done = false;
  for (;;) {
    while (!input_done && in_flight.size() < max_in_flight) {
      std::unique_ptr<WorkItem> item;
      if (spare.empty()) {
        item = std::make_unique<WorkItem>();
      } else {
        item = std::move(spare.back());
        spare.pop_back();
      }
      item->begin = 0;
      bool more = false;
      try {
        more = chunker.Next(item->block);
      } catch (const BatchError&) {
        // Whatever came before the bad spot is still written.
        input_failure = std::current_exception();
      }
      if (!more) {
        input_done = true;
        break;
      }
      submit(std::move(item));
    }
    if (in_flight.empty()) break;

    std::unique_ptr<WorkItem> item = std::move(in_flight.front());
    in_flight.pop_front();
    if (workers) workers->WaitFor(item.get());
    if (item->failure) std::rethrow_exception(item->failure);
    output.Write(item->output.view());
    total.rows += item->tally.rows;
    total.failed += item->tally.failed;
    bytes_done += item->block.bytes.size();
    if (options.progress != nullptr) options.progress->Update(total.rows, bytes_done);
    spare.push_back(std::move(item));
  }
  if (input_failure) std::rethrow_exception(input_failure);
  return total;
}

}  // namespace cecalc
