// cecalc-gen-compositions ROWS [SEED]: writes a CSV of ROWS realistic steel
// compositions to standard output, for the batch benchmark.
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string_view>

#include "cli/fd_io.h"
#include "test_support/composition_generator.h"

namespace {

bool ParseCount(std::string_view text, std::uint64_t& value) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t rows = 0;
  std::uint64_t seed = 1;
  if (argc < 2 || argc > 3 || !ParseCount(argv[1], rows) ||
      (argc == 3 && !ParseCount(argv[2], seed))) {
    std::fputs("usage: cecalc-gen-compositions ROWS [SEED]\n", stderr);
    return 2;
  }
  try {
    cecalc::FdSink out(STDOUT_FILENO);
    cecalc::GenerateCompositions(rows, seed, out);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "cecalc-gen-compositions: %s\n", error.what());
    return 1;
  }
  return 0;
}
