// The progress bar of a batch run, drawn on a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace cecalc {

// One line of the bar: "[#######.............]  35%  350000 rows  1210000 rows/s".
// The share comes from the bytes read of the input's size; seconds is the
// time since the start.
std::string FormatProgressLine(std::uint64_t rows, std::uint64_t bytes_done,
                               std::uint64_t bytes_total, double seconds);

// Redraws the bar in place with a carriage return, at most a few times a
// second, and erases it at the end so that the next message starts on a
// clean line. It writes only to its own descriptor (standard error).
class ProgressMeter {
 public:
  ProgressMeter(int fd, std::uint64_t bytes_total);

  void Update(std::uint64_t rows, std::uint64_t bytes_done);
  void Finish();

 private:
  void Draw(const std::string& line);

  int fd_;
  std::uint64_t bytes_total_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_;
  std::size_t drawn_width_ = 0;
};

}  // namespace cecalc
