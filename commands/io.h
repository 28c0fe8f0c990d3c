// Byte streams for the batch mode: pieces fed by the browser page, strings
// for the tests and the fuzzers; the command line adds its file descriptors
// (cli/fd_io.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "commands/byte_buffer.h"

namespace cecalc {

// A failure that ends a batch run as a whole (exit status 2): an unreadable
// input, output that cannot be written, a header without the element
// columns, input that is not CSV at all. The message names the cause.
class BatchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised by a source that is fed its input (FeedSource) when a read finds
// none left and the input has not ended: whoever reads puts back what it
// took, and the run goes on once more has been fed.
class InputPending : public std::exception {
 public:
  const char* what() const noexcept override { return "no more input yet"; }
};

// Raised where a run was asked to stop (BatchOptions::stop, or a source
// whose wait for input was interrupted): the output written before it holds
// whole rows.
class RunInterrupted : public std::exception {
 public:
  const char* what() const noexcept override { return "interrupted"; }
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to n bytes into buffer; 0 only at the end of the input.
  // Raises BatchError when the input cannot be read, and InputPending (a
  // FeedSource) when none is there yet.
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

// Input handed over piece by piece by whoever drives the run: the browser
// page, which reads a file without waiting and cannot block in a read.
// Reads hand out what has been fed; once that is used up before the end,
// a read raises InputPending and the reader stops there until the next
// piece. Ready says whether anything is left, so a reader hands out the
// whole records it has before it asks for more.
class FeedSource : public ByteSource {
 public:
  explicit FeedSource(std::string name) : name_(std::move(name)) {}
  // Room for the next n bytes of input, to be written and then fed.
  char* Space(std::size_t n);
  // The n bytes written at Space are input.
  void Feed(std::size_t n) noexcept { bytes_.Commit(n); }
  // There is no more input; reads past what was fed return 0.
  void End() noexcept { ended_ = true; }
  // The input cannot be read any further: the next read that finds nothing
  // fed raises BatchError ("cannot read NAME").
  void Fail() noexcept { failed_ = true; }

  std::size_t Read(char* buffer, std::size_t n) override;
  bool Ready(std::chrono::milliseconds wait) override {
    (void)wait;
    return begin_ < bytes_.size() || ended_ || failed_;
  }

 private:
  std::string name_;
  ByteBuffer bytes_;  // fed, from begin_ on not yet read
  std::size_t begin_ = 0;
  bool ended_ = false;
  bool failed_ = false;
};

class StringSink : public ByteSink {
 public:
  void Write(std::string_view bytes) override { data_.append(bytes); }
  const std::string& data() const noexcept { return data_; }

 private:
  std::string data_;
};

}  // namespace cecalc
