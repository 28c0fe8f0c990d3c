#include "cli/fd_io.h"

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace cecalc {
namespace {

struct Pipe {
  int ends[2] = {-1, -1};
  Pipe() { EXPECT_EQ(pipe(ends), 0); }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    close(ends[0]);
    close(ends[1]);
  }
  void Put(const std::string& bytes) const {
    EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
};

TEST(FdSource, AWaitForInputEndsOnceTheInterruptionIsReadable) {
  struct Case {
    const char* name;
    std::string input;        // there before the read
    bool interrupted_before;  // the interruption's byte there before the read
    bool interrupted_later;   // and put there while the read waits
    bool raises;
  };
  const Case cases[] = {
      {"input there", "a,b\n", false, false, false},
      {"interrupted before", "", true, false, true},
      {"interrupted while waiting", "", false, true, true},
      {"interrupted with input there", "a,b\n", true, false, true},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    Pipe input;
    Pipe interruption;
    if (!tc.input.empty()) input.Put(tc.input);
    if (tc.interrupted_before) interruption.Put("x");
    std::thread later([&] {
      if (!tc.interrupted_later) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      interruption.Put("x");
    });
    FdSource source(input.ends[0], "standard input", interruption.ends[0]);
    char buffer[16];
    if (tc.raises) {
      EXPECT_THROW(source.Read(buffer, sizeof buffer), RunInterrupted);
      EXPECT_THROW(source.Ready(std::chrono::milliseconds(0)), RunInterrupted);
    } else {
      EXPECT_TRUE(source.Ready(std::chrono::milliseconds(0)));
      EXPECT_EQ(std::string(buffer, source.Read(buffer, sizeof buffer)), tc.input);
    }
    later.join();
  }
}

}  // namespace
}  // namespace cecalc
