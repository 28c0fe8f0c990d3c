// The carbon-equivalent formulas.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "calc/extended.h"

namespace cecalc {

// The element contents that enter the formulas, in mass percent, as stored
// doubles. No range is checked: zero, negative and huge values are computed
// as they are. Nb and Co are read from the window but are not among them: Nb
// enters CEN only, passed on its own; Co enters no formula.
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

// The two ways CalcCarbonEquivalents may take, for the tests that hold one
// against the other: every operation on Extended, for any contents; and on
// PositiveExtended (calc/positive_extended.h), for contents it admits
// (otherwise none), which the portable type takes as the faster way to the
// same bits.
TCarbonEquivalents CalcCarbonEquivalentsOnExtended(const TElementContents& contents);
std::optional<TCarbonEquivalents> CalcCarbonEquivalentsOnPositive(
    const TElementContents& contents) noexcept;

// Two more: CET, from which the preheat is derived (calc/preheat.h), and
// CEN. The same discipline; tanh correctly rounded (calc/correctly_rounded.h).
struct ExtraEquivalents {
  double cet = 0;  // EN 1011-2 method B: C + (Mn + Mo)/10 + (Cr + Cu)/20 + Ni/40
  double cen = 0;  // Yurioka: C + A(C)·(Si/24 + Mn/6 + Cu/15 + Ni/20 + (Cr + Mo + Nb + V)/5 + 5B)
};

// Nb enters CEN only; it is not part of TElementContents.
ExtraEquivalents CalcExtraEquivalents(const TElementContents& contents, double nb);

// Its two ways, as CalcCarbonEquivalents': on PositiveExtended for contents
// and an Nb it admits (otherwise none).
ExtraEquivalents CalcExtraEquivalentsOnExtended(const TElementContents& contents, double nb);
std::optional<ExtraEquivalents> CalcExtraEquivalentsOnPositive(const TElementContents& contents,
                                                               double nb);

// Yurioka's accommodation factor A(C) = 0.75 + 0.25·tanh(20·(C − 0.12)):
// from 0.5 for low carbon to 1 for high carbon, 0.75 at C = 0.12.
Extended YuriokaFactor(Extended carbon);

}  // namespace cecalc
