#include "commands/batch.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "calc/extended.h"
#include "commands/field_separator.h"
#include "commands/worker_pool.h"

namespace cecalc {
namespace {

// A block of input and what its rows give.
struct Block {
  CsvBlock input;
  std::size_t begin = 0;  // where the rows start: past the header in the first block
  ByteBuffer output;
};

RowTally Work(const BatchLayout& layout, Block& block, CsvRecord& scratch) {
  block.output.clear();
  // The bytes the number reading may look at past the last field.
  std::memset(block.input.bytes.Reserve(kNumberTextReadAhead), 0, kNumberTextReadAhead);
  return ProcessRecords(layout, block.input.bytes.data() + block.begin,
                        block.input.bytes.size() - block.begin, block.output, scratch);
}

// However many jobs there are, at most this many blocks are held, and they
// and the output expected of them hold at most about kHeldBytes, which
// bounds the memory of a run whatever the jobs, the processors and the width
// of the rows.
constexpr std::size_t kMaxBlocksInFlight = 16;
constexpr std::size_t kHeldBytes = std::size_t{12} << 20;
// The output expected of a block's input bytes until a block has been
// written: JSON Lines with every extra column, of rows of twelve one-digit
// contents, is about 30 times its input.
constexpr double kFirstOutputRatio = 32;

// Reads blocks, has them computed, and writes their output in input order.
class Pipeline {
 public:
  Pipeline(const BatchLayout& layout, const BatchOptions& options)
      : layout_(layout), progress_(&options.progress), stop_(options.stop) {
    const unsigned jobs = std::max(options.jobs, 1u);
    if (jobs == 1) return;
    const unsigned running = std::min(jobs, UsableCpuCount());
    // Enough blocks that the threads keep busy while the oldest, which
    // must be written first, is still being worked on: one for each thread
    // and as many waiting. More only push the blocks and their output out
    // of the processors' caches before they are computed and written: with
    // two jobs, nine blocks in flight took 3 % longer than five.
    max_in_flight_ = std::min(2 * static_cast<std::size_t>(running) + 1, kMaxBlocksInFlight);
    // This thread computes too whenever it would wait for the oldest block,
    // so one thread fewer takes tasks: as many compute as there are
    // processors, and none takes one from another.
    workers_ = std::make_unique<WorkerPool>(jobs, running - 1);
  }

  // The block read with the header, whose rows come first.
  void Start(std::unique_ptr<Block> first, ByteSink& output) {
    SubmitRead(std::move(first), output);
  }

  // Reads, computes and writes until the input is used up. Where the
  // chunker raises InputPending, the blocks in flight stay so, and the
  // next call goes on with them.
  RowTally Run(CsvChunker& chunker, ByteSink& output) {
    while (!input_done_ || !in_flight_.empty()) {
      while (!input_done_ && in_flight_.size() < max_in_flight_ &&
             (in_flight_.empty() || held_bytes_ < kHeldBytes)) {
        CheckStop();
        std::unique_ptr<Block> block = TakeSpare();
        try {
          input_done_ = !chunker.Next(block->input);
        } catch (const BatchError&) {
          // Whatever came before the bad spot is still written.
          input_failure_ = std::current_exception();
          input_done_ = true;
        } catch (const InputPending&) {
          spare_.push_back(std::move(block));
          throw;
        }
        if (input_done_) break;
        SubmitRead(std::move(block), output);
      }
      if (!in_flight_.empty()) WriteOldest(output);
    }
    if (input_failure_) std::rethrow_exception(input_failure_);
    return total_;
  }

 private:
  bool StopAsked() const noexcept {
    return stop_ != nullptr && stop_->load(std::memory_order_relaxed);
  }
  // Between blocks, so that every block is written whole or not at all.
  void CheckStop() const {
    if (StopAsked()) throw RunInterrupted();
  }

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
    // What it and its output are expected to hold.
    const auto held = static_cast<std::size_t>(static_cast<double>(block->input.bytes.size()) *
                                               (1 + output_ratio_));
    held_bytes_ += held;
    in_flight_.push_back({std::move(block), std::move(tally), held});
    if (paused) {
      while (!in_flight_.empty()) WriteOldest(output);
    }
  }

  void WriteOldest(ByteSink& output) {
    InFlight oldest = std::move(in_flight_.front());
    in_flight_.pop_front();
    // Blocks still queued are computed here rather than waited for, until
    // a stop is asked for.
    while (workers_ &&
           oldest.tally.wait_for(std::chrono::seconds(0)) != std::future_status::ready &&
           !StopAsked() && workers_->RunQueuedHere(scratch_)) {
    }
    const RowTally tally = oldest.tally.get();  // rethrows what the work threw
    CheckStop();
    output.Write(oldest.block->output.view());
    held_bytes_ -= oldest.held;
    // The largest output per input byte seen, once one has been.
    const std::size_t input_bytes = std::max<std::size_t>(oldest.block->input.bytes.size(), 1);
    const double ratio =
        static_cast<double>(oldest.block->output.size()) / static_cast<double>(input_bytes);
    output_ratio_ = ratio_seen_ ? std::max(output_ratio_, ratio) : ratio;
    ratio_seen_ = true;
    total_.rows += tally.rows;
    total_.failed += tally.failed;
    total_.decimal_point_rows += tally.decimal_point_rows;
    bytes_done_ += oldest.block->input.bytes.size();
    if (*progress_) (*progress_)(total_.rows, bytes_done_);
    spare_.push_back(std::move(oldest.block));
  }

  struct InFlight {
    std::unique_ptr<Block> block;
    std::future<RowTally> tally;
    std::size_t held = 0;  // expected of the block and its output
  };

  const BatchLayout& layout_;
  const BatchProgress* progress_;
  const std::atomic<bool>* stop_;
  std::size_t max_in_flight_ = 1;
  std::size_t held_bytes_ = 0;  // expected of the blocks in flight
  double output_ratio_ = kFirstOutputRatio;
  bool ratio_seen_ = false;
  std::deque<InFlight> in_flight_;
  std::vector<std::unique_ptr<Block>> spare_;
  CsvRecord scratch_;
  bool input_done_ = false;
  std::exception_ptr input_failure_;
  RowTally total_;
  std::uint64_t bytes_done_ = 0;
  // Last, so that its threads stop before the blocks they work on go.
  std::unique_ptr<WorkerPool> workers_;
};

// The header is the first record, wherever the empty lines before it end;
// it stays in first, whose rows start after it. after_sep_line: the input
// began with a "sep=" line, so without a header it is not empty.
CsvRecord ReadHeader(CsvChunker& chunker, Block& first, const std::string& input_name,
                     bool after_sep_line) {
  const char separator = chunker.separator();
  CsvRecord header;
  for (;;) {
    if (!chunker.Next(first.input)) {
      throw BatchError(input_name + (after_sep_line
                                         ? ": the input has no header row after its sep= line; "
                                           "it needs one naming the columns"
                                         : ": the input is empty; it needs a header row naming "
                                           "the columns"));
    }
    CsvRecordParser parser(first.input.bytes.data(), first.input.bytes.size(), separator);
    if (parser.Next(header)) {
      first.begin = static_cast<std::size_t>(parser.position() - first.input.bytes.data());
      return header;
    }
  }
}

}  // namespace

unsigned UsableCpuCount() noexcept {
#if defined(__linux__)
  // The affinity mask is Linux's; WebAssembly and other systems have the
  // count below only.
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
    const int count = CPU_COUNT(&cpus);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  const unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : count;
}

struct BatchRunner::State {
  State(ByteSource& input, ByteSink& out, const BatchOptions& run_options)
      : options(run_options),
        chunker(input, options.input_name, options.block_bytes, options.max_record_bytes),
        output(out) {}

  // Each step reads before it changes anything, so that one stopped by
  // InputPending starts again from its beginning.
  enum class Step : unsigned char { kSeparator, kHeader, kRows };

  const BatchOptions options;
  CsvChunker chunker;
  ByteSink& output;
  Step step = Step::kSeparator;
  FieldSeparatorChoice choice;
  std::unique_ptr<Block> first = std::make_unique<Block>();
  std::optional<BatchLayout> layout;
  std::unique_ptr<Pipeline> pipeline;
};

BatchRunner::BatchRunner(ByteSource& input, ByteSink& output, const BatchOptions& options)
    : state_(std::make_unique<State>(input, output, options)) {}

BatchRunner::~BatchRunner() = default;

RowTally BatchRunner::Continue() {
  State& run = *state_;
  const BatchOptions& options = run.options;
  if (run.step == State::Step::kSeparator) {
    FieldSeparatorChoice choice{.separator = options.field_separator};
    if (options.choose_field_separator) {
      choice = ChooseFieldSeparator(run.chunker.PeekFirstLine(), options.field_separator,
                                    options.input_name,
                                    FieldSeparatorOptionName(options.extras.welding.naming()));
      if (choice.sep_line) run.chunker.DropFirstLine();
    }
    run.chunker.set_separator(choice.separator);
    run.choice = choice;
    run.step = State::Step::kHeader;
  }
  if (run.step == State::Step::kHeader) {
    const char separator = run.choice.separator;
    const CsvRecord header =
        ReadHeader(run.chunker, *run.first, options.input_name, run.choice.sep_line);
    const char given_decimal = options.cell_decimal_separator;
    BatchLayout& layout = run.layout.emplace(
        header, options.format,
        given_decimal != 0 ? given_decimal
                           : CellDecimalSeparator(separator, options.decimal_separator),
        options.input_name, options.extras, separator);
    if (run.choice.sep_line) layout.set_first_line(std::string("sep=") + separator);
    layout.set_decimal_comma_from_semicolons(given_decimal == 0 && separator == ';');
    // Threads that cannot be started end the run before anything is written.
    run.pipeline = std::make_unique<Pipeline>(layout, options);
    ByteBuffer header_line;
    layout.AppendHeader(header_line);
    run.output.Write(header_line.view());
    run.step = State::Step::kRows;
    run.pipeline->Start(std::move(run.first), run.output);
  }
  return run.pipeline->Run(run.chunker, run.output);
}

std::string RowsFailedMessage(const RowTally& tally, std::string_view decimal_name) {
  std::string message =
      std::to_string(tally.failed) + " of " + std::to_string(tally.rows) + " rows failed";
  if (tally.decimal_point_rows != 0) {
    message += "; " + std::to_string(tally.decimal_point_rows) +
               " of them on a number with a decimal point, but semicolon files are read with "
               "decimal commas: give " +
               std::string(decimal_name) + " point";
  }
  return message;
}

std::optional<unsigned> ReadJobs(std::string_view text) noexcept {
  unsigned jobs = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, jobs);
  if (error != std::errc() || stop != end || jobs < 1 || jobs > kMaxJobs) return std::nullopt;
  return jobs;
}

std::string JobsProblem(std::string_view name, std::string_view text) {
  return std::string(name) + " needs a whole number from 1 to " + std::to_string(kMaxJobs) +
         ", not '" + std::string(text) + "'";
}

RowTally RunBatch(ByteSource& input, ByteSink& output, const BatchOptions& options) {
  return BatchRunner(input, output, options).Continue();
}

}  // namespace cecalc
