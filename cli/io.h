// Byte streams for the batch mode: file descriptors for the program, strings
// for the tests and the fuzzers.
#pragma once

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace cecalc {

// A failure that ends a batch run as a whole (exit status 2): an unreadable
// input, output that cannot be written, a header without the element
// columns, input that is not CSV at all. The message names the cause.
class BatchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to n bytes into buffer; 0 only at the end of the input.
  // Raises BatchError when the input cannot be read.
  virtual std::size_t Read(char* buffer, std::size_t n) = 0;
  // Whether a Read would return without waiting for whoever writes the
  // input, after waiting up to wait for that to become so. A source that
  // never waits (a file, a string) says yes at once.
  virtual bool Ready(std::chrono::milliseconds wait) {
    (void)wait;
    return true;
  }
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all of bytes or raises BatchError.
  virtual void Write(std::string_view bytes) = 0;
};

// Reads a file descriptor; name appears in error messages.
class FdSource : public ByteSource {
 public:
  FdSource(int fd, std::string name);
  std::size_t Read(char* buffer, std::size_t n) override;
  bool Ready(std::chrono::milliseconds wait) override;

 private:
  int fd_;
  std::string name_;
  bool can_wait_;  // a pipe, a terminal, a socket: not a file on a disk
};

class FdSink : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  void Write(std::string_view bytes) override;

 private:
  int fd_;
};

// Hands out a string in pieces of at most max_read bytes, as a pipe does.
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string_view data, std::size_t max_read = 1 << 16)
      : data_(data), max_read_(max_read == 0 ? 1 : max_read) {}
  std::size_t Read(char* buffer, std::size_t n) override;

 private:
  std::string_view data_;
  std::size_t max_read_;
};

class StringSink : public ByteSink {
 public:
  void Write(std::string_view bytes) override { data_.append(bytes); }
  const std::string& data() const noexcept { return data_; }

 private:
  std::string data_;
};

}  // namespace cecalc
