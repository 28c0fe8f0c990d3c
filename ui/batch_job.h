// The weldability window's batch: one run of the shared batch pipeline
// (commands/batch.h) on a thread of its own, so that a long run never
// freezes the window, with its progress and a cancel. It runs what
// cecalc-cli --csv runs with the same options, so what it writes to a file
// is byte for byte cecalc-cli's.
//
// The inputs are files of a kind: a CSV file of compositions, or mill
// certificates (files or folders of them), which run what
// cecalc-cli --certificates runs. Another kind of file is a value of
// BatchInputKind, the names it is found by in BatchInputKindOf, and a branch
// in RunBatchInput (batch_job.cpp) that feeds its rows to a pipeline.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "commands/batch.h"
#include "commands/welding_conditions.h"

namespace cecalc {

enum class BatchInputKind { kCsv, kCertificates };

struct BatchInput {
  BatchInputKind kind = BatchInputKind::kCsv;
  QString path;
  // Certificates: every file and folder, path the first of them.
  QStringList paths;
};

// The kind of a file by its name (.csv, .tsv, .txt; .json and .xml, or a
// folder, for certificates), or nothing for one the window does not read
// (the file dialog's and the drop's check).
std::optional<BatchInputKind> BatchInputKindOf(const QString& path);

// What a run is asked: the input, the output's format and the options of
// cecalc-cli --csv.
struct BatchRequest {
  BatchInput input;
  OutputFormat format = OutputFormat::kCsv;
  bool extras = false;
  ConditionTexts conditions;  // the welding conditions, as cecalc-cli's options
  char field_separator = 0;   // --separator, or 0: from the header
  char decimal_separator = '.';
};

// What cecalc-cli would have done: its exit status and the message on
// standard error (without "cecalc-cli: "), or cancelled.
struct BatchOutcome {
  int status = 0;
  bool cancelled = false;
  std::string message;
  RowTally tally;
  std::string output;  // the run's output, when it was not written to a file
};

// Runs request into target (a file replaced whole once the run has
// succeeded; empty: into BatchOutcome::output), stopping once stop is set.
// progress is told the fraction of the input done.
BatchOutcome RunBatchInput(const BatchRequest& request, const QString& target,
                           const std::atomic<bool>& stop,
                           const std::function<void(double)>& progress);

// One run at a time on its own thread; its progress and its end are told on
// the thread of context, through its event loop.
class BatchJob {
 public:
  BatchJob(QObject* context, std::function<void(double)> on_progress,
           std::function<void(const BatchOutcome&)> on_done);
  BatchJob(const BatchJob&) = delete;
  BatchJob& operator=(const BatchJob&) = delete;
  // Cancels a run and waits for its end.
  ~BatchJob();

  void Start(const BatchRequest& request, const QString& target);
  void Cancel() { stop_.store(true); }
  bool Running() const { return running_; }

 private:
  void Join();

  QPointer<QObject> context_;
  std::function<void(double)> on_progress_;
  std::function<void(const BatchOutcome&)> on_done_;
  std::atomic<bool> stop_{false};
  std::shared_ptr<std::atomic<bool>> alive_;
  std::thread thread_;
  bool running_ = false;
};

}  // namespace cecalc
