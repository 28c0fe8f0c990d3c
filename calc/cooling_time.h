// The weld's thermal cycle: the cooling time from 800 to 500 °C, t8/5, of
// EN 1011-2 Annex D, and its inverse, the heat-input window that gives a
// target t8/5 range.
//
// The same discipline as the preheat: the inputs are the stored doubles,
// every intermediate is Extended, each formula is evaluated left to right as
// written below, and each result is rounded once to double (EOverflow when
// it leaves the double range). The integer constants are exact; 4.3 and the
// shape factors of the table are their fractions rounded once to Extended
// (43/10, 9/10, 67/100, 45/100); the factor 10^5 is exact. The square root
// of the transition thickness is correctly rounded.
//
//   3-D: t8/5 = (6700 − 5·T0)·Q·(1/(500 − T0) − 1/(800 − T0))·F3
//   2-D: t8/5 = (4300 − 4.3·T0)·10^5·(Q·Q/(d·d))
//               ·((1/(500 − T0))·(1/(500 − T0)) − (1/(800 − T0))·(1/(800 − T0)))·F2
//   d_t = √((4300 − 4.3·T0)/(6700 − 5·T0)·10^5·Q·(1/(500 − T0) + 1/(800 − T0)))
//
// The 3-D value applies where d >= d_t (both in Extended), the 2-D one
// below it. T0 is the working temperature in °C, Q the heat input in kJ/mm
// (the thermal efficiency already in it), d the plate thickness in mm.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "calc/extended.h"

namespace cecalc {

// The joints of the table of shape factors.
enum class WeldJoint {
  kBead,    // bead on plate: F2 = 1, F3 = 1
  kButt,    // fill passes of a butt weld: F2 = 0.9, F3 = 0.9
  kCorner,  // single-run fillet weld on a corner joint: F2 from 0.67 to 0.9, F3 = 0.67
  kTee,     // single-run fillet weld on a T-joint: F2 from 0.45 to 0.67, F3 = 0.67
};

// The joint by its name ("bead", "butt", "corner", "tee"; spaces around it
// and the letter case do not matter), or nothing.
std::optional<WeldJoint> FindJoint(std::string_view name) noexcept;
std::string_view JointName(WeldJoint joint) noexcept;
// Whether the table gives F2 as a range, from which the user chooses.
bool JointTakesShapeFactor(WeldJoint joint) noexcept;

struct ShapeFactors {
  Extended f2 = 1;  // two-dimensional heat flow
  Extended f3 = 1;  // three-dimensional heat flow
};

// The joint's factors. For the fillet joints f2 is the user's F2, which must
// lie inside the table's range (the bounds are the doubles nearest to them
// and inclusive); for the others F2 is fixed and must not be given. The
// errors raise Exception, their numbers written with the decimal separator.
ShapeFactors JointShapeFactors(WeldJoint joint, std::optional<double> f2, char decimal_separator);

// Reads a joint name and raises Exception for an unknown one.
WeldJoint ReadJoint(std::string_view name);

enum class HeatFlow { kTwoDimensional, kThreeDimensional };
// "2D" or "3D".
std::string_view HeatFlowName(HeatFlow flow) noexcept;

struct CoolingConditions {
  double working_temperature_c = 0;  // T0, the preheat or interpass temperature
  double thickness_mm = 0;           // d, the plate thickness
  ShapeFactors factors = {};
};

struct CoolingTime {
  double t85_s = 0;
  HeatFlow heat_flow = HeatFlow::kThreeDimensional;
  double transition_mm = 0;  // d_t at this heat input
};

// The checks of the inputs, one each, as CalcCoolingTime and
// CalcHeatInputWindow make them, so that a front end can name the input that
// fails. Each raises Exception.
void CheckWorkingTemperature(double working_temperature_c);  // below 500 °C
void CheckCoolingThickness(double thickness_mm);             // above zero
void CheckCoolingHeatInput(double heat_input_kj_mm);         // above zero
void CheckTargetRange(double t1_s, double t2_s);             // above zero, t1 <= t2

// t8/5 at the heat input Q. A working temperature of 500 °C or more (the
// formula's pole), and a thickness or heat input not above zero are errors
// (Exception).
CoolingTime CalcCoolingTime(const CoolingConditions& conditions, double heat_input_kj_mm);

// The heat inputs whose t8/5, computed as CalcCoolingTime computes it (2-D
// or 3-D, whichever applies at that heat input), lies from t1 to t2: q_min is
// the least double heat input whose t8/5 is at least t1, q_max the greatest
// whose t8/5 is at most t2. Each end is solved from the applicable formula
// and then checked by putting it back, moving by single doubles until it is
// the boundary.
//
// Where F2 is below F3 (a T-joint), t8/5 drops where the heat flow turns
// from 3-D to 2-D, so some heat inputs between q_min and q_max may give a
// t8/5 outside the target; then gap is set and the heat inputs above
// gap_after and below gap_before do (the window is [q_min, gap_after] and
// [gap_before, q_max]).
struct HeatInputWindow {
  double q_min = 0;
  double q_max = 0;
  bool gap = false;
  double gap_after = 0;
  double gap_before = 0;
};

// The errors of CalcCoolingTime, a target time not above zero, t1 above t2,
// and a target no heat input reaches (Exception); a heat input beyond the
// double range raises EOverflow.
HeatInputWindow CalcHeatInputWindow(const CoolingConditions& conditions, double t1_s, double t2_s);

// A heat-input window as printed, each end rounded inward at its last
// printed digit, so that an end typed back as the heat input gives a t8/5
// inside the target: the least heat input rounded up, the largest down,
// and of a hole the end below it down and the end above it up. A window
// narrower than a printed digit holds no text: its ends print as the nearest
// texts.
struct WindowTexts {
  std::string q_min;
  std::string q_max;
  std::string hole_after;   // empty without a hole
  std::string hole_before;  // empty without a hole
};
WindowTexts FormatWindow(const HeatInputWindow& window, char decimal_separator);

}  // namespace cecalc
