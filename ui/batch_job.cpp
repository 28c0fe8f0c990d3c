#include "ui/batch_job.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSaveFile>

#include "commands/certificate_batch.h"
#include "commands/io.h"
#include "xlsx/xlsx_writer.h"

namespace cecalc {
namespace {

// A file read as cecalc-cli reads its FILE, with its messages.
class FileSource final : public ByteSource {
 public:
  FileSource(const QString& path, std::string name) : file_(path), name_(std::move(name)) {
    if (!file_.open(QIODevice::ReadOnly)) {
      throw BatchError("cannot open " + name_ + ": " + file_.errorString().toStdString());
    }
  }
  std::size_t Read(char* buffer, std::size_t n) override {
    const qint64 got = file_.read(buffer, static_cast<qint64>(std::min<std::size_t>(n, 1 << 20)));
    if (got < 0)
      throw BatchError("cannot read " + name_ + ": " + file_.errorString().toStdString());
    return static_cast<std::size_t>(got);
  }
  qint64 size() const { return file_.size(); }

 private:
  QFile file_;
  std::string name_;
};

// A file that takes the place of the one at path once Commit is called; a
// run that fails or is cancelled leaves that one as it was.
class SaveFileSink final : public ByteSink {
 public:
  explicit SaveFileSink(const QString& path) : file_(path) {
    if (!file_.open(QIODevice::WriteOnly)) {
      throw BatchError(path.toStdString() + ": cannot write: " + file_.errorString().toStdString());
    }
  }
  void Write(std::string_view bytes) override {
    if (file_.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
        static_cast<qint64>(bytes.size())) {
      throw BatchError(file_.fileName().toStdString() +
                       ": cannot write: " + file_.errorString().toStdString());
    }
  }
  void Commit() {
    if (!file_.commit()) {
      throw BatchError(file_.fileName().toStdString() +
                       ": cannot write: " + file_.errorString().toStdString());
    }
  }

 private:
  QSaveFile file_;
};

// Certificates, as cecalc-cli --certificates PATH... runs them.
BatchOutcome RunCertificateInput(const BatchRequest& request, const QString& target,
                                 const std::atomic<bool>& stop,
                                 const std::function<void(double)>& progress) {
  BatchOutcome outcome;
  std::vector<std::string> paths;
  for (const QString& path :
       request.input.paths.isEmpty() ? QStringList{request.input.path} : request.input.paths) {
    paths.push_back(path.toStdString());
  }
  CertificatePaths files(paths);
  const std::uint64_t size = files.TotalBytes();
  BatchOptions options;
  options.format = request.format;
  options.decimal_separator = request.decimal_separator;
  options.jobs = std::min(UsableCpuCount(), kMaxJobs);
  options.input_name = "certificates";
  options.progress = [&](std::uint64_t /*rows*/, std::uint64_t bytes_done) {
    if (size > 0) progress(static_cast<double>(bytes_done) / static_cast<double>(size));
  };
  options.extras = {
      .enabled = request.extras,
      .welding = WeldingRequest(request.conditions, request.decimal_separator, Naming::kOption)};
  if (request.field_separator != 0) options.field_separator = request.field_separator;
  options.stop = &stop;
  const CertificateOptions certificate;
  if (target.isEmpty()) {
    StringSink output;
    outcome.tally = RunCertificates(files, output, options, certificate);
    outcome.output = output.data();
  } else if (request.format == OutputFormat::kXlsx) {
    XlsxSink workbook(target.toStdString(), {.stop = &stop});
    outcome.tally = RunCertificates(files, workbook, options, certificate);
    workbook.Close();
  } else {
    SaveFileSink output(target);
    outcome.tally = RunCertificates(files, output, options, certificate);
    if (stop.load()) throw RunInterrupted();
    output.Commit();
  }
  if (outcome.tally.failed != 0) {
    outcome.status = 1;
    outcome.message = std::to_string(outcome.tally.failed) + " of " +
                      std::to_string(outcome.tally.rows) + " rows failed";
  }
  return outcome;
}

}  // namespace

std::optional<BatchInputKind> BatchInputKindOf(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("csv") || suffix == QLatin1String("tsv") ||
      suffix == QLatin1String("txt")) {
    return BatchInputKind::kCsv;
  }
  if (suffix == QLatin1String("json") || suffix == QLatin1String("xml") ||
      QFileInfo(path).isDir()) {
    return BatchInputKind::kCertificates;
  }
  return std::nullopt;
}

BatchOutcome RunBatchInput(const BatchRequest& request, const QString& target,
                           const std::atomic<bool>& stop,
                           const std::function<void(double)>& progress) {
  BatchOutcome outcome;
  const std::string name = request.input.path.toStdString();
  try {
    if (request.input.kind == BatchInputKind::kCertificates) {
      return RunCertificateInput(request, target, stop, progress);
    }
    FileSource input(request.input.path, name);
    const qint64 size = input.size();
    BatchOptions options;
    options.format = request.format;
    options.decimal_separator = request.decimal_separator;
    options.jobs = std::min(UsableCpuCount(), kMaxJobs);
    options.input_name = name;
    options.progress = [&](std::uint64_t /*rows*/, std::uint64_t bytes_done) {
      if (size > 0) progress(static_cast<double>(bytes_done) / static_cast<double>(size));
    };
    options.extras = {
        .enabled = request.extras,
        .welding = WeldingRequest(request.conditions, request.decimal_separator, Naming::kOption)};
    options.field_separator = request.field_separator;
    options.choose_field_separator = true;
    options.stop = &stop;
    if (target.isEmpty()) {
      StringSink output;
      outcome.tally = RunBatch(input, output, options);
      outcome.output = output.data();
    } else if (request.format == OutputFormat::kXlsx) {
      XlsxSink workbook(target.toStdString(), {.stop = &stop});
      outcome.tally = RunBatch(input, workbook, options);
      workbook.Close();
    } else {
      SaveFileSink output(target);
      outcome.tally = RunBatch(input, output, options);
      if (stop.load()) throw RunInterrupted();
      output.Commit();
    }
    if (outcome.tally.failed != 0) {
      outcome.status = 1;
      outcome.message = RowsFailedMessage(outcome.tally, "--decimal");
    }
  } catch (const RunInterrupted&) {
    outcome.cancelled = true;
    outcome.status = 130;
    outcome.output.clear();
  } catch (const std::exception& error) {
    outcome.status = 2;
    outcome.message = error.what();
  }
  return outcome;
}

BatchJob::BatchJob(QObject* context, std::function<void(double)> on_progress,
                   std::function<void(const BatchOutcome&)> on_done)
    : context_(context), on_progress_(std::move(on_progress)), on_done_(std::move(on_done)) {}

BatchJob::~BatchJob() {
  Cancel();
  if (alive_) alive_->store(false);
  Join();
}

void BatchJob::Join() {
  if (thread_.joinable()) thread_.join();
}

void BatchJob::Start(const BatchRequest& request, const QString& target) {
  Join();
  stop_.store(false);
  running_ = true;
  alive_ = std::make_shared<std::atomic<bool>>(true);
  std::shared_ptr<std::atomic<bool>> alive = alive_;
  QPointer<QObject> context = context_;
  thread_ = std::thread([this, request, target, alive, context] {
    double last = -1;
    const auto progress = [&](double fraction) {
      // At most a few hundred updates, however many blocks.
      if (fraction - last < 0.005 && fraction < 1) return;
      last = fraction;
      if (context.isNull()) return;
      QMetaObject::invokeMethod(
          context.data(),
          [this, alive, fraction] {
            if (alive->load()) on_progress_(fraction);
          },
          Qt::QueuedConnection);
    };
    BatchOutcome outcome = RunBatchInput(request, target, stop_, progress);
    if (context.isNull()) return;
    QMetaObject::invokeMethod(
        context.data(),
        [this, alive, outcome = std::move(outcome)] {
          if (!alive->load()) return;
          Join();
          running_ = false;
          on_done_(outcome);
        },
        Qt::QueuedConnection);
  });
}

}  // namespace cecalc
