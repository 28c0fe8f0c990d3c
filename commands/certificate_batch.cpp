/*
 * Turns certificate files into rows of the same layout that a CSV batch uses, by presenting each
 * analysis found in a file as a record under a made-up header. FileRows does this for one file.
 * CertificateRun feeds it file by file on the caller's thread, while RunCertificates groups files
 * into blocks, has them computed on a worker pool when there is more than one job, and writes the
 * finished blocks in the order the files came. The header goes out before any row on both paths.
 */
#include "commands/certificate_batch.h"

#include <algorithm>
#include <deque>
#include <future>
#include <memory>
#include <system_error>

#include "calc/errors.h"
#include "calc/number_text.h"
#include "commands/data_tree.h"
#include "commands/field_separator.h"
#include "commands/worker_pool.h"

namespace cecalc {
namespace {

// The header of a certificate run, as if it had been read from a CSV file.
CsvRecord CertificateHeader() {
  CsvRecord header;
  // FileRows::Write fills its record in this same order, certificate columns first and then
  // element contents. The two have to change together, or values land under the wrong names.
  for (const std::string_view name : kCertificateColumns) header.fields.push_back(name);
  for (const std::string_view symbol : kFieldSymbols) header.fields.push_back(symbol);
  return header;
}

char CellDecimal(const BatchOptions& options) {
  return options.cell_decimal_separator != 0
             ? options.cell_decimal_separator
             : CellDecimalSeparator(options.field_separator, options.decimal_separator);
}

BatchLayout MakeLayout(const BatchOptions& options) {
  return BatchLayout(CertificateHeader(), options.format, CellDecimal(options), options.input_name,
                     options.extras, options.field_separator, BatchRowSource::kCertificates);
}

// Computes and writes the rows of one file.
class FileRows {
 public:
  FileRows(const BatchLayout& layout, const CertificateOptions& certificate)
      : layout_(layout), certificate_(certificate) {}

  // Appends one row for each analysis to out, without clearing it, and returns the tally of this
  // file alone. A file that carries an error still gives one row, with its name and the error, so
  // it does not vanish from the output.
  RowTally Write(CertificateFile& file, ByteBuffer& out, CsvRecord& record) {
    RowTally tally;
    std::vector<CertificateAnalysis> analyses;
    if (!file.error.empty()) {
      analyses.resize(1);
      analyses[0].columns[0] = file.name;
      analyses[0].error = file.error;
    } else {
      analyses = ReadCertificate(file.name, file.bytes.data(), file.bytes.size(), certificate_);
    }
    const char decimal = layout_.decimal_separator();
    for (CertificateAnalysis& analysis : analyses) {
      ++tally.rows;
      if (decimal != '.') {
        // The layout reads numbers with its own decimal separator, so the contents are changed to
        // match before ComputeRow parses them: with a comma, 0.16 becomes 0,16. Column 5 is the
        // one other column treated as a number; text such as the file name keeps its points.
        for (std::string& content : analysis.contents)
          std::replace(content.begin(), content.end(), '.', decimal);
        std::string& thickness = analysis.columns[5];
        std::replace(thickness.begin(), thickness.end(), '.', decimal);
      }
      record.fields.clear();
      for (const std::string& column : analysis.columns) record.fields.push_back(column);
      for (const std::string& content : analysis.contents) record.fields.push_back(content);
      record.plain = false;
      // The fields are strings of their own, with nothing readable past them.
      record.padding = TextPadding::kNone;
      const TCarbonEquivalents* row_results = nullptr;
      if (!analysis.error.empty()) {
        error_ = analysis.error;
      } else {
        bool decimal_point = false;
        TElementContents contents;
        ComputeRow(layout_, record, results_, extras_, error_, decimal_point, &contents);
        // error_ is kept from row to row, so this test relies on ComputeRow leaving it empty for a
        // good row. The note has to come after that call because it uses results_ and contents. On
        // failure row_results stays null, which marks the row as failed below.
        if (error_.empty()) {
          row_results = &results_;
          extras_.texts[ExtraColumnIndex("CERT_NOTE")] = Note(analysis, contents, decimal);
        }
      }
      if (row_results == nullptr) ++tally.failed;
      AppendRow(layout_, record, row_results, extras_, error_, out);
    }
    return tally;
  }

 private:
  std::string Note(const CertificateAnalysis& analysis, const TElementContents& contents,
                   char decimal) const {
    if (analysis.declared.empty()) return analysis.note;
    try {
      constexpr std::size_t kNbField = 9;
      // The index counts from zero in the order C, Mn, Si, Ni, Cr, Mo, V, Cu, B, Nb. If this or
      // the comparison throws an Exception, the row keeps its results and falls back to the plain
      // note.
      const double nb = ParseNumberTextAsDouble(analysis.contents[kNbField], decimal);
      return CertificateNote(analysis, results_, CalcExtraEquivalents(contents, nb), decimal);
    } catch (const Exception&) {
      return analysis.note;
    }
  }

  const BatchLayout& layout_;
  const CertificateOptions& certificate_;
  TCarbonEquivalents results_;
  ExtraTexts extras_;
  std::string error_;
};

void WriteHeader(const BatchLayout& layout, ByteSink& output) {
  ByteBuffer header;
  layout.AppendHeader(header);
  output.Write(header.view());
}

// However many jobs there are, at most this many blocks are held, holding
// at most about kHeldBytes of files and rows (and one file beyond that,
// whatever its size).
constexpr std::size_t kMaxBlocksInFlight = 16;
// This is 12 MiB. Sixteen blocks of about 256 KiB come to only 4 MiB, so the limit takes effect
// when large files swell the blocks.
constexpr std::size_t kHeldBytes = std::size_t{12} << 20;
// A block takes files until it holds this many bytes or files.
constexpr std::size_t kBlockBytes = std::size_t{256} << 10;
constexpr std::size_t kBlockFiles = 64;

struct Block {
  std::vector<CertificateFile> files;
  std::size_t count = 0;  // of files that are this block's
  std::size_t bytes = 0;
  ByteBuffer output;
};

}  // namespace

void CertificateFile::SetBytes(std::string_view file) {
  bytes.clear();
  // Reserving the padding first leaves allocated room behind the content, and the Append that
  // follows fits without growing. The padding is not part of size() and its bytes are not set.
  bytes.Reserve(file.size() + kDataPadding);
  bytes.Append(file);
}

struct CertificateRun::State {
  State(ByteSink& out, const BatchOptions& options, const CertificateOptions& certificate_options)
      : output(out),
        certificate(certificate_options),
        layout(MakeLayout(options)),
        rows(layout, certificate) {}
  ByteSink& output;
  const CertificateOptions certificate;
  const BatchLayout layout;
  // Must stay below certificate and layout: members are built in the order of declaration, and
  // rows keeps references to both.
  FileRows rows;
  ByteBuffer buffer;
  CsvRecord record;
  RowTally tally;
};

CertificateRun::CertificateRun(ByteSink& output, const BatchOptions& options,
                               const CertificateOptions& certificate)
    : state_(std::make_unique<State>(output, options, certificate)) {
  WriteHeader(state_->layout, output);
}

CertificateRun::~CertificateRun() = default;

// Works on the file as it is and does not load it, so its bytes or its error must be set before
// the call.
void CertificateRun::Add(CertificateFile& file) {
  State& run = *state_;
  run.buffer.clear();
  const RowTally tally = run.rows.Write(file, run.buffer, run.record);
  run.output.Write(run.buffer.view());
  run.tally.rows += tally.rows;
  run.tally.failed += tally.failed;
}

const RowTally& CertificateRun::tally() const noexcept { return state_->tally; }

RowTally RunCertificates(CertificateFiles& files, ByteSink& output, const BatchOptions& options,
                         const CertificateOptions& certificate) {
  const BatchLayout layout = MakeLayout(options);
  const auto check_stop = [&] {
    if (options.stop != nullptr && options.stop->load(std::memory_order_relaxed)) {
      throw RunInterrupted();
    }
  };
  struct InFlight {
    std::unique_ptr<Block> block;
    std::future<RowTally> tally;
  };
  std::deque<InFlight> in_flight;
  std::vector<std::unique_ptr<Block>> spare;
  std::size_t held = 0;
  RowTally total;
  std::uint64_t bytes_done = 0;
  CsvRecord scratch;
  bool done = false;
  // After the blocks, so that its threads stop before the blocks they work
  // on go.
  const unsigned jobs = std::max(options.jobs, 1u);
  std::unique_ptr<WorkerPool> workers;
  std::size_t max_in_flight = 1;
  if (jobs > 1) {
    const unsigned running = std::min(jobs, UsableCpuCount());
    // Two running threads allow 4 * 2 + 1 = 9 blocks; four would give 17 and are held to 16.
    max_in_flight = std::min(4 * static_cast<std::size_t>(running) + 1, kMaxBlocksInFlight);
    workers = std::make_unique<WorkerPool>(jobs, running);
  }
  WriteHeader(layout, output);

  const auto write_oldest = [&] {
    InFlight oldest = std::move(in_flight.front());
    in_flight.pop_front();
    // Waits for the block and passes on an exception stored by its task. The stop is checked after
    // the wait, so a block that was still being computed when the stop came is not written.
    const RowTally tally = oldest.tally.get();
    check_stop();
    output.Write(oldest.block->output.view());
    held -= oldest.block->bytes;
    total.rows += tally.rows;
    total.failed += tally.failed;
    bytes_done += oldest.block->bytes;
    if (options.progress) options.progress(total.rows, bytes_done);
    spare.push_back(std::move(oldest.block));
  };

  while (!done || !in_flight.empty()) {
    while (!done && in_flight.size() < max_in_flight && (in_flight.empty() || held < kHeldBytes)) {
      check_stop();
      std::unique_ptr<Block> block;
      if (spare.empty()) {
        block = std::make_unique<Block>();
      } else {
        block = std::move(spare.back());
        spare.pop_back();
      }
      block->count = 0;
      block->bytes = 0;
      block->output.clear();
      // Both limits are tested before a file is taken, so the last file may carry the block well
      // past 256 KiB.
      while (block->count < kBlockFiles && block->bytes < kBlockBytes) {
        if (block->files.size() == block->count) block->files.emplace_back();
        CertificateFile& file = block->files[block->count];
        if (!files.Next(file)) {
          done = true;
          break;
        }
        // A file named now is read by the thread that computes its rows;
        // what it holds then is counted by the size it has now.
        block->bytes += file.loaded ? file.bytes.size()
                                    : static_cast<std::size_t>(std::min<std::uint64_t>(
                                          file.expected_bytes, kMaxDataFileBytes));
        ++block->count;
      }
      if (block->count == 0) {
        spare.push_back(std::move(block));
        break;
      }
      held += block->bytes;
      // The reference stays good when the unique_ptr moves into in_flight, since only the pointer
      // moves and not the Block.
      Block& work = *block;
      Task task([&layout, &certificate, &files, &work](CsvRecord& record) {
        FileRows rows(layout, certificate);
        RowTally tally;
        for (std::size_t i = 0; i < work.count; ++i) {
          // With a pool, Load runs on several threads at once while this function may be calling
          // Next, so a CertificateFiles has to allow both. Each task has its own FileRows because
          // that class keeps scratch state.
          files.Load(work.files[i]);
          const RowTally file_tally = rows.Write(work.files[i], work.output, record);
          tally.rows += file_tally.rows;
          tally.failed += file_tally.failed;
          // The bytes are not needed once the rows are written; a large
          // file's room is given back.
          ByteBuffer& bytes = work.files[i].bytes;
          if (bytes.capacity() > kBlockBytes) {
            bytes = ByteBuffer();
          } else {
            bytes.clear();
          }
        }
        return tally;
      });
      std::future<RowTally> tally;
      if (workers) {
        tally = workers->Submit(std::move(task));
      } else {
        // Without a pool the block is computed right here, and its future is ready by the time
        // write_oldest asks for it.
        tally = task.get_future();
        task(scratch);
      }
      in_flight.push_back({std::move(block), std::move(tally)});
    }
    if (!in_flight.empty()) write_oldest();
  }
  return total;
}

}  // namespace cecalc
