#include "calc/correctly_rounded.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "calc/extended_mpfr.h"
#include "calc/test_support.h"

namespace cecalc {
namespace {

using test::ExtendedHex;

Extended MpfrTanh(Extended x) {
  MPFR_DECL_INIT(in, kExtendedPrecision);
  MPFR_DECL_INIT(out, 200);
  ExtendedToMpfr(in, x);
  mpfr_tanh(out, in, MPFR_RNDN);
  return ExtendedFromMpfr(out);
}

Extended MpfrPower(double x) {
  MPFR_DECL_INIT(seventh, 384);
  MPFR_DECL_INIT(out, kExtendedPrecision);
  mpfr_set_d(seventh, x, MPFR_RNDN);
  mpfr_pow_ui(seventh, seventh, 7, MPFR_RNDN);
  mpfr_rootn_ui(out, seventh, 20, MPFR_RNDN);
  return ExtendedFromMpfr(out);
}

Extended FromBits(std::uint16_t sign_exponent, std::uint64_t significand) {
  return ExtendedFromBits({sign_exponent, significand});
}

// Every path of the evaluation: the tiny arguments returned as they are,
// the series below 1/4, the reduction above, the saturation at 23.
TEST(TanhExtended, AgreesWithMpfrOnEveryPath) {
  std::mt19937_64 random(7);
  int checked = 0;
  for (int biased = 0x3FFF - 40; biased <= 0x3FFF + 5; ++biased) {
    for (int i = 0; i < 400; ++i) {
      const auto sign = static_cast<std::uint16_t>(i % 2 == 0 ? 0 : kExtendedSignBit);
      const Extended x =
          FromBits(static_cast<std::uint16_t>(sign | biased), random() | std::uint64_t{1} << 63);
      ASSERT_EQ(ExtendedHex(TanhExtended(x)), ExtendedHex(MpfrTanh(x))) << ExtendedHex(x);
      ++checked;
    }
  }
  EXPECT_GT(checked, 18000);
}

TEST(TanhExtended, SpecialValuesAndTheEdgesOfThePaths) {
  const Extended kInf = std::numeric_limits<Extended>::infinity();
  EXPECT_EQ(TanhExtended(kInf), Extended(1));
  EXPECT_EQ(TanhExtended(-kInf), Extended(-1));
  EXPECT_TRUE(IsNan(TanhExtended(std::numeric_limits<Extended>::quiet_NaN())));
  const Extended kEdges[] = {
      FromBits(0x3FFF - 34, ~std::uint64_t{0}),       // just below 2^-33: returned as it is
      FromBits(0x3FFF - 33, std::uint64_t{1} << 63),  // 2^-33
      FromBits(0x3FFF - 8, ~std::uint64_t{0}),        // just below 2^-7: the series
      FromBits(0x3FFF - 7, std::uint64_t{1} << 63),   // 2^-7: the reduction
      FromBits(0x3FFF - 1, 0xB17217F7D1CF79AB),       // about ln 2 / 2: k turns 1
      FromBits(0x3FFF - 1, 0xB17217F7D1CF79AC),
      Extended(23) - Extended(1) / 1024,
      Extended(23),
      FromBits(0x0000, 1),  // the smallest subnormal
  };
  for (const Extended x : kEdges) {
    EXPECT_EQ(ExtendedHex(TanhExtended(x)), ExtendedHex(MpfrTanh(x))) << ExtendedHex(x);
    EXPECT_EQ(ExtendedHex(TanhExtended(-x)), ExtendedHex(MpfrTanh(-x))) << ExtendedHex(x);
  }
}

// The retries at higher precision, which the fast path leaves only to the
// rare results near a boundary, reached directly.
TEST(TanhExtended, TheRetriesAtHigherPrecisionAgreeWithMpfr) {
  std::mt19937_64 random(8);
  for (int i = 0; i < 300; ++i) {
    const int biased = 0x3FFF - 35 + static_cast<int>(random() % 41);
    const Extended x =
        FromBits(static_cast<std::uint16_t>(biased), random() | std::uint64_t{1} << 63);
    for (unsigned bits : {256U, 512U, 1024U}) {
      Extended result = 0;
      ASSERT_TRUE(detail::TanhAtPrecision(x, bits, result)) << ExtendedHex(x) << ' ' << bits;
      EXPECT_EQ(ExtendedHex(result), ExtendedHex(MpfrTanh(x))) << ExtendedHex(x) << ' ' << bits;
    }
  }
}

// The fixed-point first try on its own: it settles all but a sliver of the
// arguments (the retries are slow), and what it settles is right.
TEST(TanhExtended, TheFastPathSettlesAlmostEveryArgumentAndRightly) {
  std::mt19937_64 random(10);
  int open = 0;
  constexpr int kCount = 20000;
  for (int i = 0; i < kCount; ++i) {
    // |x| from 2^-33 to 16, with a sign.
    const int biased = 0x3FFF - 33 + static_cast<int>(random() % 38);
    const auto sign = static_cast<std::uint16_t>(i % 2 == 0 ? 0 : kExtendedSignBit);
    const Extended x =
        FromBits(static_cast<std::uint16_t>(sign | biased), random() | std::uint64_t{1} << 63);
    Extended result = 0;
    if (!detail::TanhFastPath(x, result)) {
      ++open;
      continue;
    }
    ASSERT_EQ(ExtendedHex(result), ExtendedHex(MpfrTanh(x))) << ExtendedHex(x);
  }
  EXPECT_LT(open, kCount / 1000);
}

TEST(PowerSevenTwentieths, AgreesWithMpfrAndIsExactWhereTheRootIs) {
  struct Exact {
    double x;
    double power;
  };
  const Exact kExact[] = {
      {1, 1},
      {0x1p20, 128},
      {0x1p-40, 0x1p-14},
      {3486784401.0, 2187},
      {95367431640625.0, 78125},
      {0x1p1000, 0x1p350},
  };
  for (const Exact& e : kExact) {
    EXPECT_EQ(ExtendedHex(PowerSevenTwentieths(e.x)), ExtendedHex(Extended(e.power))) << e.x;
  }
  EXPECT_EQ(ExtendedHex(PowerSevenTwentieths(0)), ExtendedHex(Extended(0)));
  EXPECT_TRUE(IsInf(PowerSevenTwentieths(INFINITY)));
  EXPECT_TRUE(IsNan(PowerSevenTwentieths(-1)));
  std::mt19937_64 random(9);
  for (int i = 0; i < 3000; ++i) {
    // Hydrogen contents as typed, and doubles of every size.
    const double x = i % 2 == 0 ? static_cast<double>(random() % 100000) / 1000
                                : std::ldexp(static_cast<double>(random() >> 11),
                                             static_cast<int>(random() % 2000) - 1100);
    EXPECT_EQ(ExtendedHex(PowerSevenTwentieths(x)), ExtendedHex(MpfrPower(x))) << x;
  }
}

}  // namespace
}  // namespace cecalc
