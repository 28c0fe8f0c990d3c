#include "cli/interrupt.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace cecalc {
namespace {

// What the handler touches: lock-free atomics and system calls that are
// safe in a handler (write, unlink, rmdir, _exit), no floating point and no
// allocation, on whichever thread the signal lands.
std::atomic<int> caught_signal{0};
std::atomic<bool> caught{false};
std::atomic<bool> at_once{false};
std::atomic<const char*> remove_file{nullptr};
std::atomic<const char*> remove_folder{nullptr};
int wake[2] = {-1, -1};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
              std::atomic<const char*>::is_always_lock_free);

extern "C" void OnInterrupt(int signal) {
  const int saved_errno = errno;
  int none = 0;
  const bool first = caught_signal.compare_exchange_strong(none, signal);
  if (!first || at_once.load()) {
    if (const char* file = remove_file.load()) ::unlink(file);
    if (const char* folder = remove_folder.load()) ::rmdir(folder);
    ::_exit(128 + signal);
  }
  caught.store(true);
  const char byte = 0;
  // The pipe keeps the byte until the program exits.
  [[maybe_unused]] const ssize_t put = ::write(wake[1], &byte, 1);
  errno = saved_errno;
}

}  // namespace

void CatchInterrupts() {
  if (wake[0] != -1) return;
  // Without the pipe a wait for input could not be ended: the signals
  // then keep their default actions.
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // Each waits while the handler runs for the other, so that the second
  // finds the first one's number stored.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGINT, SIGTERM}) {
    struct sigaction previous {};
    // Ignored when the program started (started with nohup, or in the
    // background of a shell without job control): the user meant it.
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

int InterruptSignal() noexcept { return caught_signal.load(); }

const std::atomic<bool>& InterruptFlag() noexcept { return caught; }

int InterruptFd() noexcept { return wake[0]; }

void RemoveOnInterrupt(const char* file, const char* folder) noexcept {
  remove_file.store(file);
  remove_folder.store(folder);
}

void EndAtOnceOnInterrupt(bool on) noexcept { at_once.store(on); }

}  // namespace cecalc
