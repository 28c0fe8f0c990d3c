// The command line's byte streams: its file descriptors.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "commands/io.h"

namespace cecalc {

// Reads a file descriptor; name appears in error messages. A wait for input
// (a pipe's, a terminal's) in Read or Ready ends in RunInterrupted once
// interrupt_fd, if given, is readable.
class FdSource : public ByteSource {
 public:
  FdSource(int fd, std::string name, int interrupt_fd = -1);
  std::size_t Read(char* buffer, std::size_t n) override;
  bool Ready(std::chrono::milliseconds wait) override;

 private:
  // Waits up to timeout milliseconds (-1: for ever) until the input or the
  // interruption is readable; whether the input is.
  bool Wait(int timeout);

  int fd_;
  std::string name_;
  int interrupt_fd_;
  bool can_wait_;  // a pipe, a terminal, a socket: not a file on a disk
};

class FdSink : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  void Write(std::string_view bytes) override;

 private:
  int fd_;
};

}  // namespace cecalc
