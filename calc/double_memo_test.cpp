#include "calc/double_memo.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calc/carbon_equivalents.h"
#include "calc/extended.h"
#include "calc/number_text.h"

namespace cecalc {
namespace {

using Memo = ContentMemo<12, 10>;

double Read(const std::string& text) { return ParseNumberTextAsDouble(text, '.'); }

// A content of so many units of 10^-5 % as typed with the given decimals
// (the units dropped must be zeros).
std::string Decimals(unsigned units, int decimals) {
  std::string fraction = std::to_string(100000 + units % 100000).substr(1);
  fraction.resize(static_cast<std::size_t>(decimals));
  return std::to_string(units / 100000) + "." + fraction;
}

// A(C) through the memo, counting the computations.
struct Counting {
  Memo memo;
  int computed = 0;
  Extended Get(double carbon) {
    return memo.Get(carbon, [this](double c) {
      ++computed;
      return YuriokaFactor(c);
    });
  }
};

// Arguments that share a slot, one after the other and again, each with its
// own result: a slot answers only for the argument it holds.
TEST(ContentMemo, SharedSlotsGiveEachArgumentItsOwnResult) {
  const double zero = 0.0;
  const std::vector<std::vector<double>> sharing = {
      // five decimals 1,024 units apart
      {Read("0.10001"), Read("0.11025"), Read("0.12049")},
      // neighbouring doubles, which round to the same units
      {Read("0.2"), std::nextafter(Read("0.2"), 1.0), std::nextafter(Read("0.2"), 0.0)},
      // the two zeros
      {zero, -zero},
  };
  for (const std::vector<double>& group : sharing) {
    for (const double a : group) {
      EXPECT_EQ(Memo::SlotOf(a, BitCast<std::uint64_t>(a)),
                Memo::SlotOf(group[0], BitCast<std::uint64_t>(group[0])));
    }
    Counting memo;
    for (int round = 0; round < 3; ++round) {
      for (const double carbon : group) {
        EXPECT_EQ(ExtendedToBits(memo.Get(carbon)), ExtendedToBits(YuriokaFactor(carbon)))
            << carbon << " in round " << round;
      }
    }
  }
}

// A repeated argument is computed once; results outside [1/2, 1) (A(C) of 1
// above about 1.27 %, a NaN) are not kept and come out right every time;
// arguments beyond the decimal slots (negative, huge, infinite) are kept.
TEST(ContentMemo, KeepsWhatItCanAndComputesTheRest) {
  struct Case {
    double carbon;
    int computed_in_three;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {{Read("0.12"), 1},  {Read("0.31415"), 1},
                        {-0.5, 1},          {1e300, 3},
                        {inf, 3},           {-inf, 1},
                        {Read("2.5"), 3},   {Read("21474.9"), 3},
                        {Read("0.001"), 1}, {std::nan(""), 3}};
  for (const Case& c : cases) {
    Counting memo;
    for (int i = 0; i < 3; ++i) {
      const Extended got = memo.Get(c.carbon);
      const Extended want = YuriokaFactor(c.carbon);
      if (std::isnan(c.carbon)) {
        EXPECT_TRUE(IsNan(got));
      } else {
        EXPECT_EQ(ExtendedToBits(got), ExtendedToBits(want)) << c.carbon;
      }
    }
    EXPECT_EQ(memo.computed, c.computed_in_three) << c.carbon;
  }
}

// Every content typed with up to four decimals below 0.4096 % has a slot
// of its own among the first 4,096, and those with five decimals below
// 0.01024 % one of their own among the rest.
TEST(ContentMemo, DecimalContentsTakeSlotsOfTheirOwn) {
  const auto slot_of = [](const std::string& text) {
    const double c = Read(text);
    return Memo::SlotOf(c, BitCast<std::uint64_t>(c));
  };
  for (unsigned units = 0; units < 10 * Memo::kHot; units += 10) {
    for (const int decimals : {2, 3, 4}) {
      if (units % (decimals == 2 ? 1000 : decimals == 3 ? 100 : 10) != 0) continue;
      EXPECT_EQ(slot_of(Decimals(units, decimals)), units / 10) << Decimals(units, decimals);
    }
  }
  for (unsigned units = 1; units < Memo::kCold; ++units) {
    if (units % 10 == 0) continue;
    EXPECT_EQ(slot_of(Decimals(units, 5)), Memo::kHot + units) << Decimals(units, 5);
  }
  // Beyond them a slot is shared, by turns.
  EXPECT_EQ(slot_of("0.40960"), Memo::kHot);
  EXPECT_EQ(slot_of("0.01025"), Memo::kHot + 1);
}

}  // namespace
}  // namespace cecalc
