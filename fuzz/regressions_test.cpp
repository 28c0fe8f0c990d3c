// Replays the inputs the fuzzers once failed on (fuzz/regressions/<name>/),
// each through the check it failed.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calc/extended.h"
#include "fuzz/fuzz_checks.h"

namespace cecalc::fuzz {
namespace {

std::vector<std::filesystem::path> Inputs(const std::string& name) {
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry :
       std::filesystem::directory_iterator(CECALC_FUZZ_REGRESSIONS_DIR "/" + name)) {
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  return inputs;
}

void Replay(const std::string& name, std::string (*check)(const std::uint8_t*, std::size_t)) {
  SetStartupFloatingPointMode();
  const std::vector<std::filesystem::path> inputs = Inputs(name);
  EXPECT_FALSE(inputs.empty());
  for (const std::filesystem::path& path : inputs) {
    SCOPED_TRACE(path.string());
    std::ifstream file(path, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    EXPECT_EQ(check(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), "");
  }
}

TEST(FuzzRegressions, CsvReader) { Replay("csv_reader", CheckCsvReader); }

}  // namespace
}  // namespace cecalc::fuzz
