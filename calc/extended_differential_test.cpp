// The portable extended type against the x87 unit: the same operands into
// both, the same bits out, for every operation the core uses.
//
// The fixed-seed run below takes a few seconds. A longer run, with another
// seed for fresh operands (about 20 minutes here), from the dev build:
//
//   bash tools/differential.sh 200000000 7
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calc/extended.h"
#include "calc/portable_extended.h"
#include "calc/power_of_ten.h"
#include "calc/test_support.h"

namespace cecalc {
namespace {

static_assert(!CECALC_PORTABLE_EXTENDED && CECALC_HAVE_X87,
              "the comparison needs long double to be the x87 format");

using X87 = long double;
using Portable = PortableExtended;

std::uint64_t EnvOr(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

X87 ToX87(ExtendedBits bits) { return ExtendedFromBits(bits); }
Portable ToPortable(ExtendedBits bits) { return Portable::FromBits(bits); }
ExtendedBits BitsOf(X87 x) { return ExtendedToBits(x); }

std::string Hex(ExtendedBits bits) { return test::ExtendedHex(ExtendedFromBits(bits)); }

// Operand pairs of one kind; each kind stresses another part of the format.
class Operands {
 public:
  explicit Operands(std::uint64_t seed) : random_(seed) {}

  std::uint64_t Bits64() { return random_(); }
  int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool Coin() { return (random_() & 1) != 0; }

  std::uint16_t Sign() { return Coin() ? kExtendedSignBit : 0; }

  // Any finite or infinite value: every biased exponent alike, subnormals
  // and zeros among them.
  ExtendedBits Anywhere() {
    const int biased = Int(0, 0x7FFF);
    std::uint64_t significand = Bits64();
    if (biased == 0x7FFF) {
      significand = std::uint64_t{1} << 63;  // infinity; NaNs never reach the core
    } else if (biased != 0) {
      significand |= std::uint64_t{1} << 63;
    } else if (Coin()) {
      significand = 0;  // a zero of either sign
    } else {
      significand >>= Int(1, 63);  // a subnormal
    }
    return {static_cast<std::uint16_t>(Sign() | biased), significand};
  }

  // A normal value with the given unbiased exponent, clamped to the format.
  ExtendedBits WithExponent(int exponent, std::uint64_t significand) {
    const int biased = std::clamp(exponent + kExtendedExponentBias, 1, 0x7FFE);
    return {static_cast<std::uint16_t>(Sign() | biased), significand | std::uint64_t{1} << 63};
  }
  ExtendedBits WithExponent(int exponent) { return WithExponent(exponent, Bits64()); }

  // A value near 1, with few or many significand bits set: the compositions'
  // sizes, and operands whose sums and products are often exact or tied.
  ExtendedBits Short(int exponent) {
    const int bits = Int(1, 64);
    const std::uint64_t significand =
        bits == 64 ? Bits64() : (Bits64() >> (64 - bits)) << (64 - bits);
    return WithExponent(exponent, significand);
  }

 private:
  std::mt19937_64 random_;
};

struct PairKind {
  const char* name;
  std::function<std::pair<ExtendedBits, ExtendedBits>(Operands&)> make;
};

const std::vector<PairKind>& PairKinds() {
  static const std::vector<PairKind> kinds = {
      {"both anywhere",
       [](Operands& o) {
         return std::pair{o.Anywhere(), o.Anywhere()};
       }},
      {"exponents a few apart: cancellation and carries",
       [](Operands& o) {
         const int e = o.Int(-16382, 16383);
         return std::pair{o.WithExponent(e), o.WithExponent(e + o.Int(-70, 70))};
       }},
      {"short significands: exact results and ties",
       [](Operands& o) {
         const int e = o.Int(-40, 40);
         return std::pair{o.Short(e), o.Short(e + o.Int(-66, 66))};
       }},
      {"sum a tie: the second operand half a unit of the first",
       [](Operands& o) {
         const int e = o.Int(-16300, 16300);
         const ExtendedBits a = o.WithExponent(e);
         // Exactly half a unit in the last place, or one and a half units.
         const std::uint64_t odd = o.Coin() ? 0x8000000000000000 : 0xC000000000000000;
         return std::pair{a, o.WithExponent(e - 64 + (o.Coin() ? 0 : 1), odd)};
       }},
      {"products at the top of the range: the largest value and overflow",
       [](Operands& o) {
         const int e = o.Int(16300, 16383);
         const ExtendedBits a =
             o.Coin() ? ExtendedBits{0x7FFE, ~std::uint64_t{0}} : o.WithExponent(e);
         return std::pair{a,
                          o.WithExponent(16383 - e + o.Int(-2, 1),
                                         o.Coin() ? ~std::uint64_t{0} >> o.Int(0, 3) : o.Bits64())};
       }},
      {"products and quotients at the bottom: subnormals and underflow",
       [](Operands& o) {
         const int e = o.Int(-16445, -16000);
         return std::pair{o.WithExponent(e + 8000), o.WithExponent(-8000 + o.Int(-70, 70))};
       }},
      {"subnormal and zero operands of either sign",
       [](Operands& o) {
         ExtendedBits a = o.Anywhere();
         a.sign_exponent &= kExtendedSignBit;  // biased exponent 0
         if (o.Coin()) a.significand = 0;
         ExtendedBits b = o.Coin() ? o.Anywhere() : o.WithExponent(o.Int(-16445, -16370));
         if (o.Int(0, 3) == 0) b = {o.Sign(), 0};
         return std::pair{a, b};
       }},
  };
  return kinds;
}

struct Mismatches {
  std::uint64_t count = 0;
  std::ostringstream first;

  void Check(bool same, const std::string& what) {
    if (same) return;
    if (++count <= 20) first << what << '\n';
  }
};

void CompareArithmetic(ExtendedBits a, ExtendedBits b, Mismatches& m) {
  const X87 xa = ToX87(a);
  const X87 xb = ToX87(b);
  const Portable pa = ToPortable(a);
  const Portable pb = ToPortable(b);
  const std::string operands = Hex(a) + ", " + Hex(b);
  auto same = [&](const char* op, X87 x, Portable p) {
    m.Check(BitsOf(x) == p.Bits(), std::string(op) + '(' + operands + "): x87 " + Hex(BitsOf(x)) +
                                       ", portable " + Hex(p.Bits()));
  };
  same("add", xa + xb, pa + pb);
  same("subtract", xa - xb, pa - pb);
  same("multiply", xa * xb, pa * pb);
  same("divide", xa / xb, pa / pb);
  same("negate", -xa, -pa);
  m.Check((xa == xb) == (pa == pb) && (xa < xb) == (pa < pb) && (xa <= xb) == (pa <= pb) &&
              (xa > xb) == (pa > pb) && (xa >= xb) == (pa >= pb) && (xa != xb) == (pa != pb),
          "compare(" + operands + ")");
}

// The narrowing to double and, below 2^63, the formatter's integer rounding.
void CompareRounding(ExtendedBits a, Mismatches& m) {
  const X87 x = ToX87(a);
  const Portable p = ToPortable(a);
  const double nx = static_cast<double>(x);
  const double np = static_cast<double>(p);
  m.Check(std::bit_cast<std::uint64_t>(nx) == std::bit_cast<std::uint64_t>(np),
          "narrow(" + Hex(a) + ")");
  if (std::fabs(x) < 0x1p63L) {
    std::int64_t rx;
    asm("fistpll %0" : "=m"(rx) : "t"(x) : "st");
    m.Check(rx == RoundToInt64(p), "round to integer(" + Hex(a) + ")");
  }
}

TEST(PortableExtendedAgainstX87, ArithmeticComparisonAndRounding) {
  SetStartupFloatingPointMode();
  const std::uint64_t pairs = EnvOr("CECALC_DIFFERENTIAL_PAIRS", 1'200'000);
  Operands operands(EnvOr("CECALC_DIFFERENTIAL_SEED", 20261216));
  const auto& kinds = PairKinds();
  std::vector<Mismatches> found(kinds.size());
  for (std::uint64_t i = 0; i < pairs; ++i) {
    const std::size_t k = i % kinds.size();
    const auto [a, b] = kinds[k].make(operands);
    CompareArithmetic(a, b, found[k]);
    CompareRounding(a, found[k]);
    // The results too: sums and products of the edge kinds land on the
    // narrowing's ties and overflow threshold.
    CompareRounding(BitsOf(ToX87(a) + ToX87(b)), found[k]);
  }
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    EXPECT_EQ(found[k].count, 0u) << kinds[k].name << ":\n" << found[k].first.str();
  }
}

TEST(PortableExtendedAgainstX87, NarrowingAtTheEdgesOfTheDoubleRange) {
  SetStartupFloatingPointMode();
  Operands o(EnvOr("CECALC_DIFFERENTIAL_SEED", 20261216) + 1);
  Mismatches m;
  const std::uint64_t count = EnvOr("CECALC_DIFFERENTIAL_PAIRS", 1'200'000) / 4;
  for (std::uint64_t i = 0; i < count; ++i) {
    // Around the largest double and the smallest subnormal, with the bits
    // below the double's last place often exactly half.
    const int e = o.Coin() ? o.Int(1020, 1025) : o.Int(-1080, -1018);
    std::uint64_t significand = o.Bits64();
    if (o.Coin()) significand = (significand & ~std::uint64_t{0x7FF}) | 0x400;
    if (o.Int(0, 7) == 0) significand = ~std::uint64_t{0} << o.Int(0, 12);
    CompareRounding(o.WithExponent(e, significand), m);
  }
  EXPECT_EQ(m.count, 0u) << m.first.str();
}

TEST(PortableExtendedAgainstX87, WideningFromDoublesAndIntegers) {
  SetStartupFloatingPointMode();
  Operands o(EnvOr("CECALC_DIFFERENTIAL_SEED", 20261216) + 2);
  Mismatches m;
  const std::uint64_t count = EnvOr("CECALC_DIFFERENTIAL_PAIRS", 1'200'000) / 4;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t bits = o.Bits64();
    // Every double but the NaNs, subnormals and zeros well represented.
    std::uint64_t d = bits;
    if (o.Int(0, 3) == 0) d &= 0x800FFFFFFFFFFFFF >> o.Int(0, 52);
    const double value = std::bit_cast<double>(d);
    if (!std::isnan(value)) {
      m.Check(BitsOf(static_cast<X87>(value)) == Portable(value).Bits(),
              "widen double " + std::to_string(d));
    }
    const std::uint64_t u = bits >> o.Int(0, 63);
    m.Check(BitsOf(static_cast<X87>(u)) == Portable(u).Bits(), "widen " + std::to_string(u));
    const auto s = static_cast<std::int64_t>(o.Coin() ? u : ~u + 1);
    m.Check(BitsOf(static_cast<X87>(s)) == Portable(s).Bits(), "widen " + std::to_string(s));
    const unsigned digit = static_cast<unsigned>(bits % 10);
    m.Check(BitsOf(static_cast<X87>(digit)) == Portable(digit).Bits(), "widen a digit");
  }
  for (std::int64_t edge : {std::int64_t{0}, std::numeric_limits<std::int64_t>::min(),
                            std::numeric_limits<std::int64_t>::max()}) {
    m.Check(BitsOf(static_cast<X87>(edge)) == Portable(edge).Bits(), std::to_string(edge));
  }
  EXPECT_EQ(m.count, 0u) << m.first.str();
}

// The parser's and the formatter's scaling: up to three rounded products or
// quotients by the table entries, in the order the scaling applies them.
TEST(PortableExtendedAgainstX87, PowerOfTenScaling) {
  SetStartupFloatingPointMode();
  Operands o(EnvOr("CECALC_DIFFERENTIAL_SEED", 20261216) + 3);
  Mismatches m;
  const std::uint64_t count = EnvOr("CECALC_DIFFERENTIAL_PAIRS", 1'200'000) / 4;
  auto portable = [](const X87& entry) { return Portable::FromBits(ExtendedToBits(entry)); };
  for (std::uint64_t i = 0; i < count; ++i) {
    const bool integer = o.Coin();
    // M of a text (an integer of up to 19 digits, or more, rounded), or a
    // value the formatter scales.
    const ExtendedBits x =
        integer ? BitsOf(static_cast<X87>(o.Bits64() >> o.Int(0, 63))) : o.Anywhere();
    const auto n = static_cast<std::int64_t>(o.Int(0, 5119));
    const auto unit = static_cast<std::size_t>(n % kUnitsMaxExclusive);
    const auto step = static_cast<std::size_t>(n / kUnitsMaxExclusive % kStepsMaxExclusive);
    const auto large = static_cast<std::size_t>(n / (kUnitsMaxExclusive * kStepsMaxExclusive));
    const bool divide = o.Coin();
    Portable p = ToPortable(x);
    if (divide) {
      p /= portable(kPowerOfTenUnits[unit]);
      if (step != 0) p /= portable(kPowerOfTenSteps[step]);
      if (large != 0) p /= portable(kPowerOfTenLarge[large]);
    } else {
      p *= portable(kPowerOfTenUnits[unit]);
      if (step != 0) p *= portable(kPowerOfTenSteps[step]);
      if (large != 0) p *= portable(kPowerOfTenLarge[large]);
    }
    const X87 scaled = ScaleByPowerOfTen(ToX87(x), divide ? -n : n);
    m.Check(BitsOf(scaled) == p.Bits(), Hex(x) + " scaled by 10^" +
                                            std::to_string(divide ? -n : n) + ": x87 " +
                                            Hex(BitsOf(scaled)) + ", portable " + Hex(p.Bits()));
  }
  EXPECT_EQ(m.count, 0u) << m.first.str();
}

}  // namespace
}  // namespace cecalc
