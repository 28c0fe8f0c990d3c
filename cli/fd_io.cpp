#include "cli/fd_io.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cecalc {

FdSource::FdSource(int fd, std::string name, int interrupt_fd)
    : fd_(fd), name_(std::move(name)), interrupt_fd_(interrupt_fd) {
  struct stat status {};
  can_wait_ = ::fstat(fd_, &status) != 0 || !(S_ISREG(status.st_mode) || S_ISBLK(status.st_mode));
}

bool FdSource::Wait(int timeout) {
  pollfd requests[2] = {{fd_, POLLIN, 0}, {interrupt_fd_, POLLIN, 0}};
  const nfds_t count = interrupt_fd_ >= 0 ? 2 : 1;
  for (;;) {
    const int ready = ::poll(requests, count, timeout);
    if (ready > 0 && requests[1].revents != 0) throw RunInterrupted();
    if (ready >= 0) return ready != 0;
    // Let the read that follows report what is wrong.
    if (errno != EINTR) return true;
  }
}

bool FdSource::Ready(std::chrono::milliseconds wait) {
  if (!can_wait_) return true;
  return Wait(static_cast<int>(wait.count()));
}

std::size_t FdSource::Read(char* buffer, std::size_t n) {
  // A file on a disk has its bytes at once; the run checks for an
  // interruption between its blocks.
  if (can_wait_ && interrupt_fd_ >= 0) Wait(-1);
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, n);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    throw BatchError("cannot read " + name_ + ": " + std::strerror(errno));
  }
}

void FdSink::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd_, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      throw BatchError(std::string("cannot write the output: ") + std::strerror(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

}  // namespace cecalc
