#include "test_support/composition_generator.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace cecalc {
namespace {

// SplitMix64: a fixed, well-mixed sequence from any seed; the standard
// distributions are not the same from one library to the next.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  std::uint64_t Below(std::uint64_t n) { return Next() % n; }

 private:
  std::uint64_t state_;
};

// Content ranges in units of 0.00001 %, in field order C Mn Si Ni Cr Mo V
// Cu B Nb P Co.
struct Range {
  std::uint32_t min;
  std::uint32_t max;
};
using Ranges = std::array<Range, 12>;

struct Family {
  std::array<std::string_view, 4> grades;
  Ranges ranges;
};

constexpr Family kFamilies[] = {
    // Unalloyed and micro-alloyed structural steels (EN 10025, EN 10028).
    {{"S235JR", "S275J2", "S355J2+N", "P355NL1"},
     {{{5000, 22000},
       {40000, 160000},
       {10000, 55000},
       {0, 30000},
       {0, 30000},
       {0, 8000},
       {0, 12000},
       {0, 35000},
       {0, 80},
       {0, 5000},
       {500, 3500},
       {0, 2000}}}},
    // Low-alloy creep-resisting and quenched-and-tempered steels.
    {{"16Mo3", "13CrMo4-5", "10CrMo9-10", "34CrNiMo6"},
     {{{8000, 45000},
       {40000, 120000},
       {10000, 50000},
       {0, 200000},
       {30000, 250000},
       {15000, 110000},
       {0, 30000},
       {0, 30000},
       {0, 300},
       {0, 4000},
       {500, 2500},
       {0, 3000}}}},
};

void AppendUnsigned(std::string& out, std::uint64_t value, int min_digits) {
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 || n < min_digits);
  while (n != 0) out += digits[--n];
}

// A content in units of 0.00001 %, written with the given decimals (2 to
// 5), the last ones dropped as a lab rounding to fewer digits would.
void AppendContent(std::string& out, std::uint32_t units, int decimals) {
  std::uint32_t scale = 1;
  for (int i = decimals; i < 5; ++i) scale *= 10;
  const std::uint32_t rounded = (units + scale / 2) / scale;
  std::uint32_t one = 1;
  for (int i = 0; i < decimals; ++i) one *= 10;
  AppendUnsigned(out, rounded / one, 1);
  out += '.';
  AppendUnsigned(out, rounded % one, decimals);
}

}  // namespace

void GenerateCompositions(std::uint64_t rows, std::uint64_t seed, ByteSink& out) {
  Random random(seed);
  std::string text = "heat,grade,C,Mn,Si,Ni,Cr,Mo,V,Cu,B,Nb,P,Co\n";
  constexpr std::size_t kFlushBytes = 1 << 16;
  for (std::uint64_t row = 0; row < rows; ++row) {
    const Family& family = kFamilies[random.Below(std::size(kFamilies))];
    text += 'H';
    AppendUnsigned(text, 24000000 + row, 8);
    text += ',';
    text += family.grades[static_cast<std::size_t>(random.Below(family.grades.size()))];
    for (const Range& range : family.ranges) {
      text += ',';
      const auto units =
          static_cast<std::uint32_t>(range.min + random.Below(range.max - range.min + 1));
      AppendContent(text, units, 2 + static_cast<int>(random.Below(4)));
    }
    text += '\n';
    if (text.size() >= kFlushBytes) {
      out.Write(text);
      text.clear();
    }
  }
  out.Write(text);
}

}  // namespace cecalc
