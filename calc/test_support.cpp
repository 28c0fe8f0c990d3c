#include "calc/test_support.h"

#include <cstdio>

#include "calc/extended_mpfr.h"

namespace cecalc::test {

std::string ExtendedHex(Extended value) {
  const ExtendedBits bits = ExtendedToBits(value);
  char out[23];
  std::snprintf(out, sizeof out, "0x%04X%016llX", bits.sign_exponent,
                static_cast<unsigned long long>(bits.significand));
  return out;
}

Extended NearestExtended(const char* decimal) {
  // Read straight at 64 bits in MPFR's wide exponent range: one correct
  // rounding for every value in the normal extended range.
  mpfr_t value;
  mpfr_init2(value, 64);
  mpfr_set_str(value, decimal, 10, MPFR_RNDN);
  const Extended nearest = ExtendedFromMpfr(value);
  mpfr_clear(value);
  return nearest;
}

}  // namespace cecalc::test

namespace cecalc {
void PrintTo(PortableExtended value, std::ostream* out) {
  *out << test::ExtendedHex(ExtendedFromBits(value.Bits()));
}
}  // namespace cecalc
