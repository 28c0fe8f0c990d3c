// The carbon-equivalent formulas.
#pragma once

#include <array>
#include <cstddef>

namespace cecalc {

// The element contents that enter the formulas, in mass percent, as stored
// doubles. No range is checked: zero, negative and huge values are computed
// as they are. Nb and Co are read from the window but enter no formula.
struct TElementContents {
  double c = 0;
  double mn = 0;
  double si = 0;
  double ni = 0;
  double cr = 0;
  double mo = 0;
  double v = 0;
  double cu = 0;
  double b = 0;
  double p = 0;
};

// One result per formula, in formula order.
struct TCarbonEquivalents {
  double iiw = 0;           // 1: International Institute of Welding, CE(IIW)
  double jis_wes = 0;       // 2: Japanese recommendation (JIS, WES)
  double pcm = 0;           // 3: Ito's crack-sensitivity index Pcm
  double asm_ce = 0;        // 4: American Society for Metals
  double asm_quenched = 0;  // 5: ASM, for judging quenched carbon steel
  double us_navy = 0;       // 6: United States Navy
  double aws = 0;           // 7: American Welding Society
  double soviet = 0;        // 8: former Soviet Union
  double czech = 0;         // 9: Czech lands
};

inline constexpr std::size_t kFormulaCount = 9;

// The results in formula order, for code that walks them.
std::array<double, kFormulaCount> ResultsInOrder(const TCarbonEquivalents& results) noexcept;

// Evaluates formulas 1 to 9 in that order. Every intermediate is extended;
// groups and terms are summed left to right as written; each result is
// rounded once to double. Raises EOverflow at the first result beyond the
// double range.
TCarbonEquivalents CalcCarbonEquivalents(const TElementContents& contents);

}  // namespace cecalc
