#include "calc/positive_extended.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>

#include <gtest/gtest.h>

#include "calc/portable_extended.h"

namespace cecalc {
namespace {

constexpr std::uint64_t kLeading = std::uint64_t{1} << 63;

// Biased exponents of the values the formulas reach from admitted contents.
constexpr int kLowestBiased = kExtendedExponentBias - 38;
constexpr int kHighestBiased = kExtendedExponentBias + 17;

ExtendedBits Normal(int biased, std::uint64_t significand) {
  return {static_cast<std::uint16_t>(biased), significand | kLeading};
}

// A whole number from 0 to count - 1.
int Below(std::mt19937_64& random, int count) {
  return static_cast<int>(random() % static_cast<std::uint64_t>(count));
}

PortableExtended General(ExtendedBits bits) { return PortableExtended::FromBits(bits); }
PositiveExtended Fixed(ExtendedBits bits) { return PositiveExtended::FromBits(bits); }

// Significands where the rounding decides: all ones (a round up carries out),
// the leading bit alone, ties and near-ties in the low bits; else random.
std::uint64_t Significand(std::mt19937_64& random) {
  static constexpr std::uint64_t kEdges[] = {
      ~std::uint64_t{0},      kLeading,           kLeading | 1,
      ~std::uint64_t{0} << 1, kLeading | 0x400,   kLeading | 0xC00,
      kLeading | 0x7FF,       0xC000000000000000, 0xBFFFFFFFFFFFFFFF};
  const std::uint64_t pick = random() % 16;
  return pick < std::size(kEdges) ? kEdges[pick] : random() | kLeading;
}

TEST(PositiveExtended, AdmitsPositiveValuesOfTheUsualRangeAndZero) {
  const double lowest = std::ldexp(1.0, PositiveExtended::kLowestBinade);
  const double above = std::ldexp(1.0, PositiveExtended::kHighestBinade + 1);
  const std::pair<double, bool> cases[] = {
      {0.0, true},
      {1.0, true},
      {0.00001, true},
      {100.0, true},
      {lowest, true},
      {std::nextafter(above, 0.0), true},
      {std::nextafter(lowest, 0.0), false},
      {above, false},
      {-0.0, false},
      {-1.0, false},
      {std::numeric_limits<double>::denorm_min(), false},
      {std::numeric_limits<double>::min(), false},
      {std::numeric_limits<double>::infinity(), false},
      {std::numeric_limits<double>::quiet_NaN(), false},
      {-std::numeric_limits<double>::quiet_NaN(), false},
  };
  for (const auto& [value, admitted] : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(PositiveExtended::Admits(value), admitted);
  }
}

TEST(PositiveExtended, WidensAndNarrowsAsThePortableType) {
  std::mt19937_64 random(7);
  // Admitted doubles widen exactly and narrow back unchanged.
  for (int i = 0; i < 2000; ++i) {
    const int binade =
        PositiveExtended::kLowestBinade +
        Below(random, PositiveExtended::kHighestBinade - PositiveExtended::kLowestBinade + 1);
    const double d =
        i == 0 ? 0.0 : std::ldexp(1.0 + static_cast<double>(random() >> 12) * 0x1p-52, binade);
    ASSERT_TRUE(PositiveExtended::Admits(d)) << d;
    const PositiveExtended x(d);
    EXPECT_EQ(x.Bits(), PortableExtended(d).Bits()) << d;
    EXPECT_EQ(BitCast<std::uint64_t>(x.ToDouble()), BitCast<std::uint64_t>(d)) << d;
  }
  // Any value of the formulas' range narrows as the portable type rounds it:
  // ties to even, a round up into the next binade.
  for (int i = 0; i < 20000; ++i) {
    const ExtendedBits bits = Normal(
        kLowestBiased + Below(random, kHighestBiased - kLowestBiased + 1), Significand(random));
    EXPECT_EQ(BitCast<std::uint64_t>(Fixed(bits).ToDouble()),
              BitCast<std::uint64_t>(static_cast<double>(General(bits))))
        << std::hex << bits.sign_exponent << " " << bits.significand;
  }
}

TEST(PositiveExtended, AddsAsThePortableType) {
  std::mt19937_64 random(11);
  for (int i = 0; i < 50000; ++i) {
    // Operands anywhere in the formulas' range, from 0 to 55 binades apart;
    // now and then a zero on either side or both.
    const int gap = Below(random, kHighestBiased - kLowestBiased + 1);
    const int low = kLowestBiased + Below(random, kHighestBiased - kLowestBiased - gap + 1);
    ExtendedBits a = Normal(low + gap, Significand(random));
    ExtendedBits b = Normal(low, Significand(random));
    if (random() % 2 != 0) std::swap(a, b);
    const std::uint64_t zeros = random() % 32;
    if (zeros == 0) a = {};
    if (zeros == 1) b = {};
    if (zeros == 2) a = b = {};
    const ExtendedBits expected = (General(a) + General(b)).Bits();
    ASSERT_EQ((Fixed(a) + Fixed(b)).Bits(), expected)
        << std::hex << a.sign_exponent << " " << a.significand << " + " << b.sign_exponent << " "
        << b.significand;
  }
}

// The fixed point rounds a sum where its 64th bit stands: from the lowest
// place (two values of the lowest binade) to the highest, and across the
// two words, ties to even both ways and round ups into the next binade.
TEST(PositiveExtended, RoundsSumsAtEveryPlaceOfTheFixedPoint) {
  const std::uint64_t ones = ~std::uint64_t{0};
  // A value of the lowest binade with a bit at 2^-47: half a unit of the
  // highest binade's last place.
  const std::uint64_t half_at_top = kLeading | (std::uint64_t{1} << 54);
  const std::pair<ExtendedBits, ExtendedBits> cases[] = {
      {Normal(kLowestBiased, kLeading | 1), Normal(kLowestBiased, kLeading)},      // tie, down
      {Normal(kLowestBiased, kLeading | 1), Normal(kLowestBiased, kLeading | 2)},  // tie, up
      {Normal(kLowestBiased, ones), Normal(kLowestBiased, ones)},                  // exact
      {Normal(kLowestBiased + 1, ones), Normal(kLowestBiased, kLeading)},  // up, next binade
      {Normal(kHighestBiased, kLeading | 0x10), Normal(kLowestBiased, half_at_top)},  // tie, down
      {Normal(kHighestBiased, kLeading | 0x11), Normal(kLowestBiased, half_at_top)},  // tie, up
      {Normal(kHighestBiased, kLeading | 0x10), Normal(kLowestBiased, half_at_top | 1)},
      {Normal(kHighestBiased, ones), Normal(kLowestBiased, half_at_top)},  // up, next binade
      {Normal(kHighestBiased, ones), Normal(kHighestBiased, ones)},
      {Normal(kExtendedExponentBias, ones), Normal(kExtendedExponentBias - 30, ones)},
  };
  for (const auto& [a, b] : cases) {
    EXPECT_EQ((Fixed(a) + Fixed(b)).Bits(), (General(a) + General(b)).Bits())
        << std::hex << a.sign_exponent << " " << a.significand << " + " << b.sign_exponent << " "
        << b.significand;
  }
}

// Every divisor the formulas use, and a few more odd parts; the dividends
// from where the quotient stays in the formulas' range.
template <int N>
void CheckDivisionBy(std::mt19937_64& random) {
  SCOPED_TRACE(N);
  const PortableExtended n = N;
  const int lowest = kLowestBiased + std::bit_width(static_cast<unsigned>(N));
  const ExtendedBits edges[] = {
      {},  // zero
      Normal(kExtendedExponentBias, n.Bits().significand),
      Normal(kExtendedExponentBias, n.Bits().significand - 1),
      Normal(kExtendedExponentBias, ~std::uint64_t{0}),
      Normal(lowest, kLeading),
      Normal(lowest, ~std::uint64_t{0}),
      Normal(kHighestBiased, ~std::uint64_t{0}),
  };
  for (const ExtendedBits& x : edges) {
    EXPECT_EQ((Fixed(x) / N).Bits(), (General(x) / n).Bits())
        << std::hex << x.sign_exponent << " " << x.significand;
  }
  for (int i = 0; i < 3000; ++i) {
    const ExtendedBits x =
        Normal(lowest + Below(random, kHighestBiased - lowest + 1), Significand(random));
    ASSERT_EQ((Fixed(x) / N).Bits(), (General(x) / n).Bits())
        << std::hex << x.sign_exponent << " " << x.significand;
  }
}

TEST(PositiveExtended, DividesBySmallWholeNumbersAsThePortableType) {
  std::mt19937_64 random(13);
  [&]<int... N>(std::integer_sequence<int, N...>) { (CheckDivisionBy<N>(random), ...); }
  (std::integer_sequence<int, 1, 2, 3, 4, 5, 6, 10, 13, 14, 15, 20, 24, 30, 40, 60, 7, 9, 11, 100,
                         1000, 100000>{});
}

template <int N>
void CheckProductWith(std::mt19937_64& random) {
  SCOPED_TRACE(N);
  const PortableExtended n = N;
  for (int i = 0; i < 3000; ++i) {
    const ExtendedBits x =
        i == 0 ? ExtendedBits{}
               : Normal(kLowestBiased + Below(random, kHighestBiased - kLowestBiased - 6),
                        Significand(random));
    ASSERT_EQ((N * Fixed(x)).Bits(), (n * General(x)).Bits())
        << std::hex << x.sign_exponent << " " << x.significand;
  }
}

TEST(PositiveExtended, MultipliesBySmallWholeNumbersAsThePortableType) {
  std::mt19937_64 random(17);
  CheckProductWith<5>(random);
  CheckProductWith<3>(random);
  CheckProductWith<2>(random);
  CheckProductWith<63>(random);
}

// A factor between 1/2 and 2, as A(C) of the CEN, times any value of the
// ground; the factor's edges, ties and zeros on the other side included.
TEST(PositiveExtended, MultipliesByAFactorNearOneAsThePortableType) {
  std::mt19937_64 random(19);
  for (int i = 0; i < 20000; ++i) {
    const ExtendedBits factor =
        Normal(kExtendedExponentBias - 1 + Below(random, 2), Significand(random));
    const ExtendedBits x =
        i % 500 == 0 ? ExtendedBits{}
                     : Normal(kLowestBiased + 1 + Below(random, kHighestBiased - kLowestBiased - 1),
                              Significand(random));
    ASSERT_EQ((Fixed(factor) * Fixed(x)).Bits(), (General(factor) * General(x)).Bits())
        << std::hex << factor.sign_exponent << " " << factor.significand << " * " << x.sign_exponent
        << " " << x.significand;
  }
}

}  // namespace
}  // namespace cecalc
