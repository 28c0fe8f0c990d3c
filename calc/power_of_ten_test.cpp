#include "calc/power_of_ten.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace cecalc {
namespace {

// ScaleByPowerOfTen(1, n) for a single-table n is that table entry; glibc's
// strtold is correctly rounded, so it names the entry the tables must hold.
TEST(PowerOfTenTables, EveryEntryIsTheNearestExtended) {
  std::vector<int> exponents;
  for (int i = 0; i < 32; ++i) exponents.push_back(i);
  for (int k = 1; k < 16; ++k) exponents.push_back(32 * k);
  for (int k = 1; k < 10; ++k) exponents.push_back(512 * k);
  for (int n : exponents) {
    SCOPED_TRACE(n);
    const std::string text = "1e" + std::to_string(n);
    EXPECT_EQ(ScaleByPowerOfTen(1.0L, n), std::strtold(text.c_str(), nullptr));
  }
}

TEST(PowerOfTenScaling, AppliesEachFactorAsItsOwnRoundedStep) {
  // 10^-1 by one division is the correctly rounded 0.1.
  EXPECT_EQ(ScaleByPowerOfTen(1.0L, -1), 0.1L);
  // 10^33 is 10^1 * 10^32 with two roundings; 10^32 is not exact, so the
  // result is the product of the rounded entry, not the nearest to 10^33.
  EXPECT_EQ(ScaleByPowerOfTen(1.0L, 33), 10.0L * 1e32L);
  EXPECT_EQ(ScaleByPowerOfTen(3.0L, -545), 3.0L / 1e1L / 1e32L / 1e512L);
  EXPECT_EQ(ScaleByPowerOfTen(7.0L, 0), 7.0L);
}

TEST(PowerOfTenScaling, ZeroAndOverflowBounds) {
  EXPECT_EQ(ScaleByPowerOfTen(1e4000L, -5119), 1e4000L / 1e31L / 1e480L / 1e4608L);
  const long double zero = ScaleByPowerOfTen(1e4000L, -5120);
  EXPECT_EQ(zero, 0.0L);
  EXPECT_FALSE(std::signbit(zero));
  EXPECT_TRUE(std::isinf(ScaleByPowerOfTen(2.0L, 4932)));
  EXPECT_FALSE(std::isinf(ScaleByPowerOfTen(1.0L, 4932)));
}

}  // namespace
}  // namespace cecalc
