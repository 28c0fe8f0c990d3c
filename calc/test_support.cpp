#include "calc/test_support.h"

#include <array>
#include <bit>
#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

namespace cecalc::test {

std::vector<nlohmann::json> ReadJsonLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot open " << path;
  std::vector<nlohmann::json> objects;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty()) continue;
    try {
      objects.push_back(nlohmann::json::parse(line));
    } catch (const nlohmann::json::exception& error) {
      ADD_FAILURE() << path << ':' << number << ": " << error.what();
    }
  }
  return objects;
}

std::string ExtendedHex(long double value) {
  // The value is the first ten bytes, least significant first; the rest is
  // padding.
  const auto bytes = std::bit_cast<std::array<unsigned char, sizeof value>>(value);
  char out[23];
  std::snprintf(out, sizeof out, "0x%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X", bytes[9], bytes[8],
                bytes[7], bytes[6], bytes[5], bytes[4], bytes[3], bytes[2], bytes[1], bytes[0]);
  return out;
}

}  // namespace cecalc::test
