#include "calc/cooling_time.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "calc/errors.h"
#include "calc/number_text.h"
#include "calc/portability.h"

namespace cecalc {
namespace {

struct JointEntry {
  WeldJoint joint;
  std::string_view name;
  // F3, and F2 where it is fixed, as hundredths: the Extended values nearest
  // to them. The fillet joints' F2 range is given by its two limits, as the
  // doubles nearest to them.
  int f2_hundredths;
  int f3_hundredths;
  const char* f2_min_text;  // nullptr: F2 fixed
  double f2_min;
  const char* f2_max_text;
  double f2_max;
};

// EN 1011-2, Annex D, Table D.1.
constexpr std::array<JointEntry, 4> kJoints = {{
    {WeldJoint::kBead, "bead", 100, 100, nullptr, 0, nullptr, 0},
    {WeldJoint::kButt, "butt", 90, 90, nullptr, 0, nullptr, 0},
    {WeldJoint::kCorner, "corner", 0, 67, "0.67", 0.67, "0.9", 0.9},
    {WeldJoint::kTee, "tee", 0, 67, "0.45", 0.45, "0.67", 0.67},
}};

const JointEntry& Entry(WeldJoint joint) noexcept {
  for (const JointEntry& entry : kJoints) {
    if (entry.joint == joint) return entry;
  }
  return kJoints[0];
}

std::string LimitText(const char* text, char decimal_separator) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '.', decimal_separator);
  return out;
}

std::string_view TrimSpaces(std::string_view text) noexcept {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Hundredths as the Extended value nearest to them; 100 is exactly 1.
Extended Hundredths(int hundredths) { return Extended(hundredths) / 100; }

// Everything of the formulas that does not depend on the heat input, each
// intermediate as the formulas' left-to-right order forms it.
struct Terms {
  Extended d;
  Extended d_squared;   // d·d
  Extended k3;          // 6700 − 5·T0
  Extended k2_scaled;   // (4300 − 4.3·T0)·10^5
  Extended ratio;       // (4300 − 4.3·T0)/(6700 − 5·T0)·10^5
  Extended difference;  // 1/(500 − T0) − 1/(800 − T0)
  Extended squares;     // (1/(500 − T0))·(1/(500 − T0)) − (1/(800 − T0))·(1/(800 − T0))
  Extended sum;         // 1/(500 − T0) + 1/(800 − T0)
  ShapeFactors factors;
};

Terms MakeTerms(const CoolingConditions& conditions) {
  CheckWorkingTemperature(conditions.working_temperature_c);
  CheckCoolingThickness(conditions.thickness_mm);
  const Extended t0 = conditions.working_temperature_c;
  const Extended four_point_three = Extended(43) / 10;
  const Extended k2 = 4300 - four_point_three * t0;
  const Extended to_500 = 1 / (500 - t0);
  const Extended to_800 = 1 / (800 - t0);
  Terms terms;
  terms.d = conditions.thickness_mm;
  terms.d_squared = terms.d * terms.d;
  terms.k3 = 6700 - 5 * t0;
  terms.k2_scaled = k2 * 100000;
  terms.ratio = k2 / terms.k3 * 100000;
  terms.difference = to_500 - to_800;
  terms.squares = to_500 * to_500 - to_800 * to_800;
  terms.sum = to_500 + to_800;
  terms.factors = conditions.factors;
  return terms;
}

Extended Transition(const Terms& terms, Extended q) { return Sqrt(terms.ratio * q * terms.sum); }

Extended ThreeDimensional(const Terms& terms, Extended q) {
  return terms.k3 * q * terms.difference * terms.factors.f3;
}

Extended TwoDimensional(const Terms& terms, Extended q) {
  return terms.k2_scaled * (q * q / terms.d_squared) * terms.squares * terms.factors.f2;
}

// The store into a double without the overflow error: beyond the range is
// infinite, which no target reaches.
double Stored(Extended value) { return static_cast<double>(value); }

// Positive doubles in the order of their bit patterns, which is the order of
// their values; neighbours differ by one.
using Bits = std::uint64_t;
constexpr Bits kLeastPositive = 1;
constexpr Bits kLargest = 0x7FEFFFFFFFFFFFFF;

double FromBits(Bits bits) { return BitCast<double>(bits); }

// A first guess from a formula's solution, inside the positive doubles.
Bits Guess(Extended q) {
  if (!(q > 0)) return kLeastPositive;
  const double stored = Stored(q);
  if (!(stored <= FromBits(kLargest))) return kLargest;
  return std::max(BitCast<Bits>(stored), kLeastPositive);
}

// The least bits in [lo, hi] where holds(bits) is true, for a predicate that
// is false below some point and true from it on, or nothing. The search
// gallops from the guess and then halves, so a good guess costs a few
// evaluations and a poor one at most about 130.
template <typename Predicate>
std::optional<Bits> FirstWhere(Bits lo, Bits hi, Bits guess, Predicate holds) {
  guess = std::clamp(guess, lo, hi);
  Bits yes = 0;
  Bits no = 0;
  if (holds(guess)) {
    yes = guess;
    for (Bits step = 1;; step *= 2) {
      if (yes - lo < step) {
        if (holds(lo)) return lo;
        no = lo;
        break;
      }
      const Bits probe = yes - step;
      if (!holds(probe)) {
        no = probe;
        break;
      }
      yes = probe;
    }
  } else {
    no = guess;
    for (Bits step = 1;; step *= 2) {
      if (hi - no < step) {
        if (!holds(hi)) return std::nullopt;
        yes = hi;
        break;
      }
      const Bits probe = no + step;
      if (holds(probe)) {
        yes = probe;
        break;
      }
      no = probe;
    }
  }
  while (yes - no > 1) {
    const Bits middle = no + (yes - no) / 2;
    if (holds(middle)) {
      yes = middle;
    } else {
      no = middle;
    }
  }
  return yes;
}

// The heat inputs of one heat flow, [lo, hi], whose t8/5 lies in the target.
struct Span {
  bool empty = true;
  Bits lo = 0;
  Bits hi = 0;
};

// t8/5 of one formula is non-decreasing in Q (each rounded operation is), so
// the heat inputs that reach t1 start at one point and those that stay
// within t2 end at one.
template <typename Formula>
Span TargetSpan(Bits lo, Bits hi, Bits guess_t1, Bits guess_t2, double t1, double t2,
                Formula formula) {
  Span span;
  const auto time = [&](Bits q) { return Stored(formula(Extended(FromBits(q)))); };
  const std::optional<Bits> first =
      FirstWhere(lo, hi, guess_t1, [&](Bits q) { return time(q) >= t1; });
  if (!first) return span;
  const std::optional<Bits> beyond =
      FirstWhere(lo, hi, guess_t2, [&](Bits q) { return time(q) > t2; });
  Bits last = hi;
  if (beyond) {
    if (*beyond == lo) return span;
    last = *beyond - 1;
  }
  if (*first > last) return span;
  span.empty = false;
  span.lo = *first;
  span.hi = last;
  return span;
}

}  // namespace

void CheckWorkingTemperature(double working_temperature_c) {
  // Not below 500 also catches a NaN; at 500 °C the formula divides by zero.
  if (!(working_temperature_c < 500)) {
    throw Exception("the working temperature must be below 500 °C");
  }
  // No plate is colder, and far below it the formula's differences cancel
  // to a t8/5 of 0. The limit is the double nearest to -273.15.
  if (working_temperature_c < -273.15) {
    throw Exception("the working temperature cannot be below absolute zero, -273.15 °C");
  }
}

void CheckCoolingThickness(double thickness_mm) {
  if (!(thickness_mm > 0)) throw Exception("the thickness must be above zero");
}

void CheckCoolingHeatInput(double heat_input_kj_mm) {
  if (!(heat_input_kj_mm > 0)) throw Exception("the heat input must be above zero");
}

void CheckTargetRange(double t1_s, double t2_s) {
  if (!(t1_s > 0) || !(t2_s > 0)) throw Exception("the target cooling time must be above zero");
  if (t1_s > t2_s) throw Exception("the target's first time must not be above its second");
}

std::optional<WeldJoint> FindJoint(std::string_view name) noexcept {
  name = TrimSpaces(name);
  for (const JointEntry& entry : kJoints) {
    if (entry.name.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size(); ++i) {
      const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] + 32) : name[i];
      if (c != entry.name[i]) same = false;
    }
    if (same) return entry.joint;
  }
  return std::nullopt;
}

std::string_view JointName(WeldJoint joint) noexcept { return Entry(joint).name; }

bool JointTakesShapeFactor(WeldJoint joint) noexcept { return Entry(joint).f2_min_text != nullptr; }

WeldJoint ReadJoint(std::string_view name) {
  const std::optional<WeldJoint> joint = FindJoint(name);
  if (!joint) {
    throw Exception("unknown joint '" + std::string(name) +
                    "'; the joints known are bead, butt, corner and tee");
  }
  return *joint;
}

ShapeFactors JointShapeFactors(WeldJoint joint, std::optional<double> f2, char decimal_separator) {
  const JointEntry& entry = Entry(joint);
  // The texts of the messages, made only for one.
  const auto quoted = [&entry] { return "'" + std::string(entry.name) + "'"; };
  const auto range = [&entry, decimal_separator] {
    return LimitText(entry.f2_min_text, decimal_separator) + " to " +
           LimitText(entry.f2_max_text, decimal_separator);
  };
  ShapeFactors factors;
  factors.f3 = Hundredths(entry.f3_hundredths);
  if (entry.f2_min_text == nullptr) {
    if (f2) {
      throw Exception("F2 is fixed for the joint " + quoted() +
                      "; it is given for 'corner' and 'tee' only");
    }
    factors.f2 = Hundredths(entry.f2_hundredths);
    return factors;
  }
  if (!f2) throw Exception("the joint " + quoted() + " needs its shape factor F2, from " + range());
  if (!(*f2 >= entry.f2_min && *f2 <= entry.f2_max)) {
    throw Exception("the shape factor F2 of the joint " + quoted() + " must be from " + range());
  }
  factors.f2 = *f2;
  return factors;
}

std::string_view HeatFlowName(HeatFlow flow) noexcept {
  return flow == HeatFlow::kTwoDimensional ? "2D" : "3D";
}

CoolingTime CalcCoolingTime(const CoolingConditions& conditions, double heat_input_kj_mm) {
  const Terms terms = MakeTerms(conditions);
  CheckCoolingHeatInput(heat_input_kj_mm);
  const Extended q = heat_input_kj_mm;
  const Extended transition = Transition(terms, q);
  CoolingTime result;
  result.transition_mm = NarrowToDouble(transition);
  if (terms.d >= transition) {
    result.heat_flow = HeatFlow::kThreeDimensional;
    result.t85_s = NarrowToDouble(ThreeDimensional(terms, q));
  } else {
    result.heat_flow = HeatFlow::kTwoDimensional;
    result.t85_s = NarrowToDouble(TwoDimensional(terms, q));
  }
  return result;
}

HeatInputWindow CalcHeatInputWindow(const CoolingConditions& conditions, double t1_s, double t2_s) {
  const Terms terms = MakeTerms(conditions);
  CheckTargetRange(t1_s, t2_s);

  // The heat flow is 3-D up to the last heat input whose d_t stays within d
  // (d_t grows with Q), 2-D above it. The guess is where d_t = d exactly.
  const auto two_dimensional_at = [&](Bits q) {
    return !(terms.d >= Transition(terms, Extended(FromBits(q))));
  };
  const std::optional<Bits> first_two_dimensional =
      FirstWhere(kLeastPositive, kLargest, Guess(terms.d_squared / (terms.ratio * terms.sum)),
                 two_dimensional_at);

  const auto three = [&](Extended q) { return ThreeDimensional(terms, q); };
  const auto two = [&](Extended q) { return TwoDimensional(terms, q); };
  // Each formula solved for Q: 3-D is linear in it, 2-D quadratic.
  const Extended per_q = terms.k3 * terms.difference * terms.factors.f3;
  const auto solve_three = [&](double t) { return Guess(Extended(t) / per_q); };
  const Extended per_q_squared = terms.k2_scaled * terms.squares * terms.factors.f2;
  const auto solve_two = [&](double t) {
    return Guess(terms.d * Sqrt(Extended(t) / per_q_squared));
  };

  Span span3;
  Span span2;
  if (first_two_dimensional != kLeastPositive) {
    const Bits last = first_two_dimensional ? *first_two_dimensional - 1 : kLargest;
    span3 =
        TargetSpan(kLeastPositive, last, solve_three(t1_s), solve_three(t2_s), t1_s, t2_s, three);
  }
  if (first_two_dimensional) {
    span2 = TargetSpan(*first_two_dimensional, kLargest, solve_two(t1_s), solve_two(t2_s), t1_s,
                       t2_s, two);
  }

  if (span3.empty && span2.empty) {
    // Where even the largest heat input stays below t1, the one needed lies
    // beyond the double range.
    const Extended largest = FromBits(kLargest);
    const Extended at_largest = first_two_dimensional ? two(largest) : three(largest);
    if (Stored(at_largest) < t1_s) ThrowOverflow();
    const Extended least = FromBits(kLeastPositive);
    const Extended at_least = first_two_dimensional == kLeastPositive ? two(least) : three(least);
    if (Stored(at_least) > t2_s) {
      throw Exception("no heat input gives a t8/5 as short as the target");
    }
    throw Exception(
        "no heat input gives a t8/5 inside the target: it jumps across it where the heat flow "
        "turns from 3-D to 2-D");
  }
  HeatInputWindow window;
  window.q_min = FromBits(span3.empty ? span2.lo : span3.lo);
  window.q_max = FromBits(span2.empty ? span3.hi : span2.hi);
  if (!span3.empty && !span2.empty && span2.lo - span3.hi > 1) {
    window.gap = true;
    window.gap_after = FromBits(span3.hi);
    window.gap_before = FromBits(span2.lo);
  }
  return window;
}

WindowTexts FormatWindow(const HeatInputWindow& window, char decimal_separator) {
  WindowTexts texts;
  texts.q_min = FormatBoundText(window.q_min, decimal_separator, Bound::kLower);
  texts.q_max = FormatBoundText(window.q_max, decimal_separator, Bound::kUpper);
  const auto typed_back = [decimal_separator](const std::string& text) {
    return NarrowToDouble(ParseNumberText(text, decimal_separator));
  };
  if (typed_back(texts.q_min) > typed_back(texts.q_max)) {
    texts.q_min = FormatNumberText(window.q_min, decimal_separator);
    texts.q_max = FormatNumberText(window.q_max, decimal_separator);
  }
  if (window.gap) {
    texts.hole_after = FormatBoundText(window.gap_after, decimal_separator, Bound::kUpper);
    texts.hole_before = FormatBoundText(window.gap_before, decimal_separator, Bound::kLower);
  }
  return texts;
}

}  // namespace cecalc
