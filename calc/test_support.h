// Helpers shared by the core's tests.
#pragma once

#include <ostream>
#include <string>

#include <gmock/gmock.h>

#include "calc/errors.h"
#include "calc/extended.h"

namespace cecalc::test {

// Matches a callable that throws an E (or a subclass) whose message is
// exactly message. gmock's ThrowsMessage reads what(), which a message with
// a zero byte in it would cut short.
template <class E>
auto ThrowsWithMessage(const std::string& message) {
  return ::testing::Throws<E>(::testing::Property(&Exception::Message, message));
}

// The 80-bit pattern of an extended value as 20 hex digits with "0x", as in
// the reference files.
std::string ExtendedHex(Extended value);

// The extended value nearest to a decimal text in the normal extended range
// (ties to even), as MPFR computes it: an oracle independent of the
// conversions under test, and a stand-in for the long double literals that
// exist only where long double is the x87 format.
Extended NearestExtended(const char* decimal);

}  // namespace cecalc::test

namespace cecalc {
// GoogleTest prints a portable value by its bit pattern.
void PrintTo(PortableExtended value, std::ostream* out);
}  // namespace cecalc
