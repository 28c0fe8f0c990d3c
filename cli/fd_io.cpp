#include "cli/fd_io.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cecalc {

FdSource::FdSource(int fd, std::string name) : fd_(fd), name_(std::move(name)) {
  struct stat status {};
  can_wait_ = ::fstat(fd_, &status) != 0 || !(S_ISREG(status.st_mode) || S_ISBLK(status.st_mode));
}

bool FdSource::Ready(std::chrono::milliseconds wait) {
  if (!can_wait_) return true;
  pollfd request{fd_, POLLIN, 0};
  const int timeout = static_cast<int>(wait.count());
  for (;;) {
    const int ready = ::poll(&request, 1, timeout);
    if (ready >= 0) return ready != 0;
    // Let the read that follows report what is wrong.
    if (errno != EINTR) return true;
  }
}

std::size_t FdSource::Read(char* buffer, std::size_t n) {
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
