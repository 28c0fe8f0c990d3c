#include "commands/worker_pool.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "calc/extended.h"
#include "commands/io.h"

namespace cecalc {

WorkerPool::WorkerPool(unsigned threads, unsigned max_running) : max_running_(max_running) {
  threads_.reserve(threads);
  try {
    for (unsigned i = 0; i < threads; ++i) {
      threads_.emplace_back([this, computes = i < max_running] { Run(computes); });
    }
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

std::future<RowTally> WorkerPool::Submit(Task task) {
  std::future<RowTally> result = task.get_future();
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  ready_.notify_one();
  return result;
}

bool WorkerPool::RunQueuedHere(CsvRecord& scratch) {
  Task task;
  {
    const std::lock_guard lock(mutex_);
    if (queue_.empty()) return false;
    task = std::move(queue_.front());
    queue_.pop_front();
  }
  task(scratch);
  return true;
}

void WorkerPool::Run(bool computes) {
  std::unique_lock lock(mutex_);
  if (!computes) {
    stopped_.wait(lock, [this] { return stopping_; });
    return;
  }
  // The floating-point mode belongs to each thread; every thread that
  // computes starts from the same one.
  SetStartupFloatingPointMode();
  CsvRecord scratch;
  for (;;) {
    ready_.wait(lock, [this] { return stopping_ || (!queue_.empty() && running_ < max_running_); });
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

void WorkerPool::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  stopped_.notify_all();
  threads_.clear();  // joins
}

}  // namespace cecalc
