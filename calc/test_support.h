// Helpers shared by the core's tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calc/extended.h"

namespace cecalc::testing {

// Expects statement to throw exactly `type` (or a subclass) with the message
// text `message`.
#define EXPECT_THROW_MSG(statement, type, message)                                  \
  do {                                                                              \
    try {                                                                           \
      statement;                                                                    \
      ADD_FAILURE() << "expected " #type " from " #statement;                       \
    } catch (const type& error_) {                                                  \
      EXPECT_EQ(std::string(error_.Message()), std::string(message)) << #statement; \
    }                                                                               \
  } while (false)

// One JSON value of the reference files: a string, or an array of strings.
struct JsonValue {
  std::string text;
  std::vector<std::string> items;
  bool is_array = false;
};
using JsonObject = std::map<std::string, JsonValue>;

// Reads a JSON Lines file of flat objects whose values are strings or arrays
// of strings, which is all the reference files hold. Fails the test on a
// malformed line.
std::vector<JsonObject> ReadJsonLines(const std::string& path);

// The bit pattern of a double, and back.
inline std::uint64_t BitsOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}
inline double DoubleFromBits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The 80-bit pattern of an extended value as 20 hex digits with "0x", as in
// the reference files.
std::string ExtendedHex(Extended value);

// The extended value nearest to a decimal text in the normal extended range
// (ties to even), as MPFR computes it: an oracle independent of the
// conversions under test, and a stand-in for the long double literals that
// exist only where long double is the x87 format.
Extended NearestExtended(const char* decimal);

}  // namespace cecalc::testing

namespace cecalc {
// GoogleTest prints a portable value by its bit pattern.
void PrintTo(PortableExtended value, std::ostream* out);
}  // namespace cecalc
