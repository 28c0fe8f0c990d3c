// The threads of a batch run, shared by the CSV and the certificate
// pipelines: each task computes one block and returns its tally.
#pragma once

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "commands/batch_rows.h"
#include "commands/csv_reader.h"

namespace cecalc {

using Task = std::packaged_task<RowTally(CsvRecord& scratch)>;

// The threads of a run. At most max_running of them take tasks: threads
// beyond the processors would only take the processors from each other, and
// each one that computes holds memory of its own. The others are started,
// so that a run asked for more threads than can start says so, and wait for
// the end.
class WorkerPool {
 public:
  // Raises BatchError, naming a number of jobs that may work, where a
  // thread cannot be started.
  WorkerPool(unsigned threads, unsigned max_running);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool() { Stop(); }

  std::future<RowTally> Submit(Task task);

  // Runs the oldest task no thread has taken yet on the calling thread, and
  // returns true; false when there is none. A caller that would wait for a
  // result works instead, and max_running need not count it.
  bool RunQueuedHere(CsvRecord& scratch);

 private:
  void Run(bool computes);
  void Stop();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable stopped_;  // for the threads that do not compute
  std::deque<Task> queue_;
  unsigned running_ = 0;
  const unsigned max_running_;
  bool stopping_ = false;
  std::vector<std::jthread> threads_;
};

}  // namespace cecalc
