#include "calc/carbon_equivalents.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "calc/errors.h"
#include "calc/number_text.h"
#include "calc/positive_extended.h"
#include "calc/test_support.h"

namespace cecalc {
namespace {

using Results = std::array<double, kFormulaCount>;

struct Case {
  const char* name;
  TElementContents in;  // c, mn, si, ni, cr, mo, v, cu, b, p
  Results expected;     // formulas 1 to 9
};

const Case kCases[] = {
    {"all zero", {}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"carbon only", {.c = 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {"negative carbon is computed unchanged", {.c = -1}, {-1, -1, -1, -1, -1, -1, -1, -1, -1}},
    // Mn enters formula 3 as Mn/20, all others as Mn/6.
    {"manganese 6", {.mn = 6}, {1, 1, 0.3, 1, 1, 1, 1, 1, 1}},
    {"boron 1: only Pcm, as 5 B", {.b = 1}, {0, 0, 5, 0, 0, 0, 0, 0, 0}},
    {"phosphorus 2: only AWS, Soviet, Czech", {.p = 2}, {0, 0, 0, 0, 0, 0, 1, 1, 1}},
    // Si: formula 2 /24, 3 /30, 5 and 6 through their groups, 7 /24.
    {"silicon 120", {.si = 120}, {0, 5, 4, 0, 8, 20, 5, 0, 0}},
    // Cr: /5 in 1, 2, 5, 6, 7, 9; /20 in 3; /4 in 4; /3 in 8.
    {"chromium 60", {.cr = 60}, {12, 12, 3, 15, 12, 12, 12, 20, 12}},
    // V: absent from 4, 7 and 9.
    {"vanadium 70", {.v = 70}, {14, 5, 7, 0, 14, 14, 0, 14, 0}},
    {"nickel 120", {.ni = 120}, {8, 3, 2, 8, 8, 8, 8, 8, 8}},
    {"molybdenum 60", {.mo = 60}, {12, 15, 4, 15, 12, 12, 15, 15, 15}},
    {"copper 780", {.cu = 780}, {52, 0, 39, 60, 52, 52, 60, 60, 60}},
};

TEST(CalcCarbonEquivalents, EachElementEntersItsFormulas) {
  for (const Case& tc : kCases) {
    SCOPED_TRACE(tc.name);
    const Results got = ResultsInOrder(CalcCarbonEquivalents(tc.in));
    for (std::size_t i = 0; i < kFormulaCount; ++i) {
      EXPECT_EQ(got[i], tc.expected[i]) << "formula " << i + 1;
    }
  }
}

TEST(CalcCarbonEquivalents, KeepsIntermediatesInExtendedPrecision) {
  // Rounding every step to double would print ...18718 for 4 and 8; the
  // exact rational values would end in 9 for 7 and 9, but the printed text
  // follows the stored double.
  const TElementContents in{
      .c = 0.40, .mn = 1.45, .si = 0.75, .ni = 3.28, .v = 0.075, .cu = 0.21, .p = 0.023};
  const TCarbonEquivalents r = CalcCarbonEquivalents(in);
  EXPECT_EQ(FormatNumberText(r.asm_ce, '.'), "0.876487179487179");
  EXPECT_EQ(FormatNumberText(r.soviet, '.'), "0.902987179487179");
  EXPECT_EQ(FormatNumberText(r.aws, '.'), "0.91923717948718");
  EXPECT_EQ(FormatNumberText(r.czech, '.'), "0.88798717948718");
}

TEST(CalcCarbonEquivalents, UnderflowRoundsQuietly) {
  const TCarbonEquivalents r = CalcCarbonEquivalents({.mn = 0x1p-1074});
  EXPECT_EQ(r.iiw, 0.0);  // 2^-1074 / 6 rounds to zero
  EXPECT_EQ(CalcCarbonEquivalents({.c = 0x1p-1074}).pcm, 0x1p-1074);
}

TEST(CalcCarbonEquivalents, ResultBeyondTheDoubleRangeOverflows) {
  // Each addend is a double; only the sum leaves the range.
  EXPECT_THAT([&] { (void)CalcCarbonEquivalents({.c = 1.7e308, .cr = 1.7e308}); },
              test::ThrowsWithMessage<EOverflow>("Floating point overflow"));
  // Formula 3 halves these and stays in range, but formula 1 comes first.
  EXPECT_THAT([&] { (void)CalcCarbonEquivalents({.c = 1.7e308, .mn = 1.7e308}); },
              test::ThrowsWithMessage<EOverflow>("Floating point overflow"));
  // Cr/3 of formula 8 is the largest chromium term: formulas 1 to 7 stay in
  // range (at most C + Cr/4) and formula 8 does not.
  EXPECT_THROW(CalcCarbonEquivalents({.c = 1.3e308, .cr = 0x1.fffffffffffffp+1023}), EOverflow);
  EXPECT_NO_THROW(CalcCarbonEquivalents({.c = 1.3e308, .cr = 0x1.fffffffffffffp+1023 * 0.8}));
  // Negative overflow too.
  EXPECT_THROW(CalcCarbonEquivalents({.c = -1.7e308, .mn = -1.7e308 / 7 * 6}), EOverflow);
}

// The fixed-point arithmetic, which the portable type takes for the usual
// contents, gives every result's bits as the general one (on the x87 unit's
// long double where that is Extended), zeros and the ends of its range
// included; contents outside it it leaves to the general one.
TEST(CalcCarbonEquivalents, FixedPointArithmeticGivesTheSameBits) {
  const double lowest = std::ldexp(1.0, PositiveExtended::kLowestBinade);
  const double highest = std::nextafter(std::ldexp(1.0, PositiveExtended::kHighestBinade + 1), 0);
  std::mt19937_64 random(29);
  for (int i = 0; i < 20000; ++i) {
    std::array<double, 10> contents{};
    for (double& content : contents) {
      const std::uint64_t pick = random() % 16;
      // Mostly the usual percentages, some zeros, some at the range's ends.
      content = pick == 0   ? 0.0
                : pick == 1 ? lowest
                : pick == 2 ? highest
                : pick == 3
                    ? std::ldexp(1.0 + static_cast<double>(random() >> 12) * 0x1p-52,
                                 PositiveExtended::kLowestBinade + static_cast<int>(random() % 42))
                    : static_cast<double>(random() % 400000) / 100000;
    }
    const auto [c, mn, si, ni, cr, mo, v, cu, b, p] = contents;
    const TElementContents in{c, mn, si, ni, cr, mo, v, cu, b, p};
    const std::optional<TCarbonEquivalents> fixed = CalcCarbonEquivalentsOnPositive(in);
    ASSERT_TRUE(fixed.has_value());
    const Results expected = ResultsInOrder(CalcCarbonEquivalentsOnExtended(in));
    const Results got = ResultsInOrder(*fixed);
    for (std::size_t f = 0; f < kFormulaCount; ++f) {
      ASSERT_EQ(std::bit_cast<std::uint64_t>(got[f]), std::bit_cast<std::uint64_t>(expected[f]))
          << "formula " << f + 1 << " of " << c << " " << mn << " " << si << " " << ni << " " << cr
          << " " << mo << " " << v << " " << cu << " " << b << " " << p;
    }
    EXPECT_EQ(ResultsInOrder(CalcCarbonEquivalents(in)), expected);
    // CET and CEN, with an Nb drawn as the others, A(C) as the one factor.
    const double nb = contents[static_cast<std::size_t>(random() % contents.size())];
    const std::optional<ExtraEquivalents> extras = CalcExtraEquivalentsOnPositive(in, nb);
    ASSERT_TRUE(extras.has_value());
    const ExtraEquivalents expected_extras = CalcExtraEquivalentsOnExtended(in, nb);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(extras->cet),
              std::bit_cast<std::uint64_t>(expected_extras.cet))
        << "CET of " << c << " " << mn << " " << ni << " " << cr << " " << mo << " " << cu;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(extras->cen),
              std::bit_cast<std::uint64_t>(expected_extras.cen))
        << "CEN of " << c << " " << mn << " " << si << " " << ni << " " << cr << " " << mo << " "
        << v << " " << cu << " " << b << " " << nb;
    const ExtraEquivalents taken = CalcExtraEquivalents(in, nb);
    EXPECT_EQ(taken.cet, expected_extras.cet);
    EXPECT_EQ(taken.cen, expected_extras.cen);
  }
  const TElementContents outside[] = {{.c = -0.1},
                                      {.mn = -0.0},
                                      {.si = highest * 2},
                                      {.ni = lowest / 2},
                                      {.p = 0x1p-1074},
                                      {.b = std::numeric_limits<double>::quiet_NaN()},
                                      {.cu = std::numeric_limits<double>::infinity()}};
  for (const TElementContents& in : outside) {
    EXPECT_FALSE(CalcCarbonEquivalentsOnPositive(in).has_value());
    EXPECT_FALSE(CalcExtraEquivalentsOnPositive(in, 0.01).has_value());
  }
  // Nb is held to the same range.
  for (const double nb : {-0.01, -0.0, highest * 2, lowest / 2}) {
    EXPECT_FALSE(CalcExtraEquivalentsOnPositive({.c = 0.1}, nb).has_value()) << nb;
  }
}

}  // namespace
}  // namespace cecalc
