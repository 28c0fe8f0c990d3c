#include "calc/power_of_ten.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calc/extended_mpfr.h"
#include "calc/test_support.h"

namespace cecalc {
namespace {

using test::NearestExtended;

// ScaleByPowerOfTen(1, n) for a single-table n is that table entry; MPFR's
// power is correctly rounded, and so is glibc's strtold where long double is
// the extended format, so each names the entry the tables must hold.
TEST(PowerOfTenTables, EveryEntryIsTheNearestExtended) {
  std::vector<int> exponents;
  for (int i = 0; i < 32; ++i) exponents.push_back(i);
  for (int k = 1; k < 16; ++k) exponents.push_back(32 * k);
  for (int k = 1; k < 10; ++k) exponents.push_back(512 * k);
  mpfr_t power;
  mpfr_init2(power, 64);
  for (int n : exponents) {
    SCOPED_TRACE(n);
    mpfr_ui_pow_ui(power, 10, static_cast<unsigned long>(n), MPFR_RNDN);
    const Extended entry = ScaleByPowerOfTen(Extended(1), n);
    EXPECT_EQ(test::ExtendedHex(entry), test::ExtendedHex(ExtendedFromMpfr(power)));
    if (n < kUnitsMaxExclusive) {
      EXPECT_EQ(ExtendedToBits(entry), kPowerOfTenUnitBits[n]);
    }
#if !CECALC_PORTABLE_EXTENDED
    const std::string text = "1e" + std::to_string(n);
    EXPECT_EQ(entry, std::strtold(text.c_str(), nullptr));
#endif
  }
  mpfr_clear(power);
}

TEST(PowerOfTenScaling, AppliesEachFactorAsItsOwnRoundedStep) {
  const Extended one = 1;
  // 10^-1 by one division is the correctly rounded 0.1.
  EXPECT_EQ(ScaleByPowerOfTen(one, -1), NearestExtended("0.1"));
  // 10^33 is 10^1 * 10^32 with two roundings; 10^32 is not exact, so the
  // result is the product of the rounded entry, not the nearest to 10^33.
  EXPECT_EQ(ScaleByPowerOfTen(one, 33), Extended(10) * NearestExtended("1e32"));
  EXPECT_EQ(ScaleByPowerOfTen(Extended(3), -545),
            Extended(3) / 10 / NearestExtended("1e32") / NearestExtended("1e512"));
  EXPECT_EQ(ScaleByPowerOfTen(Extended(7), 0), Extended(7));
}

TEST(PowerOfTenScaling, ZeroAndOverflowBounds) {
  const Extended big = NearestExtended("1e4000");
  EXPECT_EQ(ScaleByPowerOfTen(big, -5119),
            big / NearestExtended("1e31") / NearestExtended("1e480") / NearestExtended("1e4608"));
  const Extended zero = ScaleByPowerOfTen(big, -5120);
  EXPECT_EQ(zero, Extended(0));
  EXPECT_FALSE(SignBit(zero));
  EXPECT_TRUE(IsInf(ScaleByPowerOfTen(Extended(2), 4932)));
  EXPECT_FALSE(IsInf(ScaleByPowerOfTen(Extended(1), 4932)));
}

}  // namespace
}  // namespace cecalc
