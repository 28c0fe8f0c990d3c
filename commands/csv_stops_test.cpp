#include "commands/csv_stops.h"

#include <array>
#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace cecalc::csv_stops {
namespace {

using Window = std::array<char, 16>;

StopBits StopsOneByOne(const Window& bytes, char separator) {
  StopBits stops{0, 0};
  for (unsigned i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == separator) stops.commas |= 1U << i;
    if (c == '\n' || c == '\r' || c == '"') stops.others |= 1U << i;
  }
  return stops;
}

std::string Describe(const Window& bytes, char separator) {
  std::string text = "separator " + std::to_string(static_cast<unsigned char>(separator)) + ":";
  for (const char c : bytes) text += " " + std::to_string(static_cast<unsigned char>(c));
  return text;
}

// Both forms: the eight-byte one, which the page and aarch64 run, and
// whichever this processor builds.
void ExpectStops(const Window& bytes, char separator) {
  const StopBits expected = StopsOneByOne(bytes, separator);
  const StopBits words = FindStops16Words(bytes.data(), separator);
  const StopBits built = FindStops16(bytes.data(), separator);
  ASSERT_EQ(words.commas, expected.commas) << Describe(bytes, separator);
  ASSERT_EQ(words.others, expected.others) << Describe(bytes, separator);
  ASSERT_EQ(built.commas, expected.commas) << Describe(bytes, separator);
  ASSERT_EQ(built.others, expected.others) << Describe(bytes, separator);
}

constexpr std::array<char, 4> kSeparators = {',', ';', '\t', '|'};

// Every byte value at every place, among neighbours that make the sums
// carry (0xff, 0x80) or not (0x00, 'a'): a stop found where there is none,
// or lost, shows at its place.
TEST(CsvStops, EveryByteAtEveryPlace) {
  for (const char separator : kSeparators) {
    for (const unsigned background : {0x00U, 0x61U, 0x80U, 0xffU}) {
      for (unsigned place = 0; place < 16; ++place) {
        for (unsigned value = 0; value < 256; ++value) {
          Window bytes;
          bytes.fill(static_cast<char>(background));
          bytes[place] = static_cast<char>(value);
          ExpectStops(bytes, separator);
        }
      }
    }
  }
}

// Windows crowded with stops and the bytes next to them, so that one stop's
// bit could spill into its neighbour's.
TEST(CsvStops, CrowdedWindows) {
  constexpr std::array<unsigned char, 18> kBytes = {0x00, 0x01, 0x09, 0x0a, 0x0b, 0x0c,
                                                    0x0d, 0x0e, 0x21, 0x22, 0x23, 0x2b,
                                                    0x2c, 0x2d, 0x3b, 0x7c, 0x80, 0xff};
  std::mt19937 random(29);
  std::uniform_int_distribution<std::size_t> pick(0, kBytes.size() - 1);
  for (int i = 0; i < 50000; ++i) {
    Window bytes;
    for (char& c : bytes) c = static_cast<char>(kBytes[pick(random)]);
    ExpectStops(bytes, kSeparators[static_cast<std::size_t>(i) % kSeparators.size()]);
  }
}

}  // namespace
}  // namespace cecalc::csv_stops
