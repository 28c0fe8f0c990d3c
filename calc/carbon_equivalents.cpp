#include "calc/carbon_equivalents.h"

#include <optional>

#include "calc/correctly_rounded.h"
#include "calc/double_memo.h"
#include "calc/extended.h"
#include "calc/number_text.h"
#include "calc/portability.h"
#include "calc/positive_extended.h"

namespace cecalc {

namespace {

// The contents as extended values, in the order of TElementContents, so that
// one structured binding names them as the formulas write them.
template <typename T>
struct WideContents {
  T c, mn, si, ni, cr, mo, v, cu, b, p;
};

template <typename T>
CECALC_ALWAYS_INLINE WideContents<T> Widen(const TElementContents& in) {
  return {T(in.c),  T(in.mn), T(in.si), T(in.ni), T(in.cr),
          T(in.mo), T(in.v),  T(in.cu), T(in.b),  T(in.p)};
}

// The nine formulas on T: Extended for any contents, or PositiveExtended,
// whose operations round to the same bits on the contents it admits.
template <typename T>
CECALC_ALWAYS_INLINE TCarbonEquivalents Formulas(const TElementContents& in) {
  // Widening is exact; from here on every +, / and * rounds to a 64-bit
  // significand. C++ evaluates a + b + c as (a + b) + c, which is the
  // left-to-right accumulation the results depend on: rounding each step to
  // double instead changes the 15th digit of about one line in 120.
  const auto [c, mn, si, ni, cr, mo, v, cu, b, p] = Widen<T>(in);

  // The terms that several formulas share, each computed once: the same
  // operation on the same operands rounds to the same value wherever it
  // stands, so sharing changes no bit and halves the work.
  const T mn_6 = mn / 6;
  const T cr_mo_v_5 = (cr + mo + v) / 5;
  const T ni_cu_15 = (ni + cu) / 15;
  const T si_24 = si / 24;
  const T ni_15 = ni / 15;
  const T cr_5 = cr / 5;
  const T mo_4 = mo / 4;
  const T cu_13 = cu / 13;
  const T p_2 = p / 2;
  const T v_5 = v / 5;
  // ni / 60 and v / 10 are ni / 15 / 4 and v / 5 / 2: a quotient by a power
  // of two is exact, and the quotient of a double by 5 or 15 lies far from
  // the ends of the extended range, so that x / 4n rounds to the bits of
  // (x / n) / 4.
  const T ni_60 = ni_15 / 4;
  const T v_10 = v_5 / 2;
  const T c_mn_6 = c + mn_6;  // where seven of the sums start
  const T c_mn_6_cr_mo_v_5 = c_mn_6 + cr_mo_v_5;
  const T c_mn_6_si_24 = c_mn_6 + si_24;

  TCarbonEquivalents r;
  // c + mn / 6 + (cr + mo + v) / 5 + (ni + cu) / 15
  r.iiw = NarrowToDouble(c_mn_6_cr_mo_v_5 + ni_cu_15);
  // c + mn / 6 + si / 24 + ni / 40 + cr / 5 + mo / 4 + v / 14
  r.jis_wes = NarrowToDouble(c_mn_6_si_24 + ni / 40 + cr_5 + mo_4 + v / 14);
  // c + si / 30 + (mn + cu + cr) / 20 + ni / 60 + mo / 15 + v / 10 + 5 * b
  r.pcm = NarrowToDouble(c + si / 30 + (mn + cu + cr) / 20 + ni_60 + mo / 15 + v_10 + 5 * b);
  // c + mn / 6 + ni / 15 + mo / 4 + cr / 4 + cu / 13
  r.asm_ce = NarrowToDouble(c_mn_6 + ni_15 + mo_4 + cr / 4 + cu_13);
  // c + mn / 6 + (cr + mo + v) / 5 + (si + ni + cu) / 15
  r.asm_quenched = NarrowToDouble(c_mn_6_cr_mo_v_5 + (si + ni + cu) / 15);
  // c + (mn + si) / 6 + (cr + mo + v) / 5 + (ni + cu) / 15
  r.us_navy = NarrowToDouble(c + (mn + si) / 6 + cr_mo_v_5 + ni_cu_15);
  // c + mn / 6 + si / 24 + ni / 15 + cr / 5 + mo / 4 + cu / 13 + p / 2
  r.aws = NarrowToDouble(c_mn_6_si_24 + ni_15 + cr_5 + mo_4 + cu_13 + p_2);
  // c + mn / 6 + cr / 3 + v / 5 + mo / 4 + ni / 15 + cu / 13 + p / 2
  r.soviet = NarrowToDouble(c_mn_6 + cr / 3 + v_5 + mo_4 + ni_15 + cu_13 + p_2);
  // c + mn / 6 + cr / 5 + ni / 15 + mo / 4 + cu / 13 + p / 2
  r.czech = NarrowToDouble(c_mn_6 + cr_5 + ni_15 + mo_4 + cu_13 + p_2);
  return r;
}

bool AllAdmitted(const TElementContents& in) noexcept {
  const double contents[] = {in.c, in.mn, in.si, in.ni, in.cr, in.mo, in.v, in.cu, in.b, in.p};
  // Not short-circuited: one branch for the ten.
  unsigned refused = 0;
  for (const double content : contents) {
    refused |= static_cast<unsigned>(!PositiveExtended::Admits(content));
  }
  return refused == 0;
}

}  // namespace

std::array<double, kFormulaCount> ResultsInOrder(const TCarbonEquivalents& r) noexcept {
  return {r.iiw, r.jis_wes, r.pcm, r.asm_ce, r.asm_quenched, r.us_navy, r.aws, r.soviet, r.czech};
}

TCarbonEquivalents CalcCarbonEquivalentsOnExtended(const TElementContents& in) {
  return Formulas<Extended>(in);
}

std::optional<TCarbonEquivalents> CalcCarbonEquivalentsOnPositive(
    const TElementContents& in) noexcept {
  if (!AllAdmitted(in)) return std::nullopt;
  return Formulas<PositiveExtended>(in);
}

TCarbonEquivalents CalcCarbonEquivalents(const TElementContents& in) {
#if CECALC_PORTABLE_EXTENDED
  // The usual contents take the fixed-point arithmetic, several times faster
  // than the general type's; the x87 unit is faster than either.
  if (AllAdmitted(in)) [[likely]] {
    return Formulas<PositiveExtended>(in);
  }
#endif
  return Formulas<Extended>(in);
}

namespace {

// A(C) turns about C = 0.12 %: the Extended value nearest to 0.12.
const Extended kYuriokaCarbonPivot = Extended(12) / 100;
// 0.75 and 0.25 are exact binary fractions.
const Extended kYuriokaBase = Extended(3) / 4;
const Extended kYuriokaSpan = Extended(1) / 4;

// Every computing thread has its own (as many as there are processors).
// The contents with up to four decimals below 0.4096 % have 4,096 slots
// (64 KiB) to themselves, which stay in the cache; those with five share
// 1,024 more. A generated file of 4,400 contents with up to four decimals
// and 39,000 with five (each seen about six times) misses on 24 % of its
// rows (on 0.4 % for contents with up to four decimals) where 4,096 slots
// hashed missed on 37 %. A table that held the five-decimal ones too (576
// KiB) missed on 7 % but was no faster: its slots came from memory, about as
// slow as the tanh.
Extended RememberedYuriokaFactor(double carbon) {
  thread_local ContentMemo<12, 10> yurioka_memo;
  return yurioka_memo.Get(carbon, [](double c) { return YuriokaFactor(c); });
}

}  // namespace

Extended YuriokaFactor(Extended carbon) {
  return kYuriokaBase + kYuriokaSpan * TanhExtended(20 * (carbon - kYuriokaCarbonPivot));
}

namespace {

// CET and CEN on T, as the nine formulas; A(C) is the one factor not a
// small whole number.
template <typename T>
CECALC_ALWAYS_INLINE ExtraEquivalents ExtraFormulas(const TElementContents& in, double nb_content,
                                                    T factor) {
  const auto [c, mn, si, ni, cr, mo, v, cu, b, p] = Widen<T>(in);
  const T nb(nb_content);
  ExtraEquivalents r;
  r.cet = NarrowToDouble(c + (mn + mo) / 10 + (cr + cu) / 20 + ni / 40);
  r.cen = NarrowToDouble(
      c + factor * (si / 24 + mn / 6 + cu / 15 + ni / 20 + (cr + mo + nb + v) / 5 + 5 * b));
  return r;
}

ExtraEquivalents ExtrasOnExtended(const TElementContents& in, double nb) {
  return ExtraFormulas<Extended>(in, nb, RememberedYuriokaFactor(in.c));
}

// A(C) lies between 1/2 and 1: on the ground whenever C is.
ExtraEquivalents ExtrasOnPositive(const TElementContents& in, double nb) {
  const Extended factor = RememberedYuriokaFactor(in.c);
  return ExtraFormulas<PositiveExtended>(in, nb,
                                         PositiveExtended::FromBits(ExtendedToBits(factor)));
}

}  // namespace

ExtraEquivalents CalcExtraEquivalentsOnExtended(const TElementContents& in, double nb) {
  return ExtrasOnExtended(in, nb);
}

std::optional<ExtraEquivalents> CalcExtraEquivalentsOnPositive(const TElementContents& in,
                                                               double nb) {
  if (!AllAdmitted(in) || !PositiveExtended::Admits(nb)) return std::nullopt;
  return ExtrasOnPositive(in, nb);
}

ExtraEquivalents CalcExtraEquivalents(const TElementContents& in, double nb) {
#if CECALC_PORTABLE_EXTENDED
  if (AllAdmitted(in) && PositiveExtended::Admits(nb)) [[likely]] {
    return ExtrasOnPositive(in, nb);
  }
#endif
  return ExtrasOnExtended(in, nb);
}

}  // namespace cecalc
