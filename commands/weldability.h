// What a weldability view shows for one composition and its welding
// conditions, computed by the code cecalc-cli --extras runs: the report and
// the extras' lines exactly as the command line prints them, the error of
// each field and condition in the command line's words, and the samples of
// the two curves engineers read, the preheat against the plate thickness and
// t8/5 against the heat input. The desktop program's weldability window and
// the page's curves both stand on it, so they show the same numbers and
// messages as cecalc-cli.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/cooling_time.h"
#include "calc/report.h"
#include "commands/welding_conditions.h"

namespace cecalc {

// The texts as typed: the twelve contents and the conditions; an empty text
// counts as not given, as an empty field does.
struct WeldabilityInput {
  std::array<std::string, kFieldCount> fields;
  std::array<std::string, kConditionCount> conditions;

  std::string& operator[](Condition condition) noexcept {
    return conditions[static_cast<std::size_t>(condition)];
  }
  const std::string& operator[](Condition condition) const noexcept {
    return conditions[static_cast<std::size_t>(condition)];
  }
};

struct CurvePoint {
  double x = 0;
  double y = 0;
  // Of t8/5: whether the heat flow at this point is two-dimensional.
  bool two_dimensional = false;
};

// The method B preheat against the plate thickness, for the steel's CET, the
// hydrogen and the heat input; each point is what the single mode prints for
// that thickness typed as its text.
struct PreheatCurve {
  std::vector<CurvePoint> points;  // x: thickness in mm, y: preheat in °C
  double marked_thickness_mm = 0;  // the current thickness and its preheat
  double marked_preheat_c = 0;
  // The range of thickness method B was derived from.
  double method_min_mm = 10;
  double method_max_mm = 90;
};

// t8/5 against the heat input for the current thickness, working
// temperature and joint; each point is what the single mode prints for that
// heat input typed as its text.
struct CoolingCurve {
  std::vector<CurvePoint> points;  // x: heat input in kJ/mm, y: t8/5 in s
  double marked_heat_input_kj_mm = 0;
  double marked_t85_s = 0;
  // The heat input where the heat flow turns from 3-D to 2-D, if it does
  // inside the curve's range.
  std::optional<double> transition_kj_mm;
  std::optional<TargetRange> target;
  std::optional<HeatInputWindow> window;
};

struct WeldabilityView {
  // Why each field's or condition's text does not read, in the command
  // line's words ("--thickness: ..."), or empty.
  std::array<std::string, kFieldCount> field_errors;
  std::array<std::string, kConditionCount> condition_errors;
  // The message cecalc-cli --extras gives on standard error (without its
  // "cecalc-cli: "), or empty when it computes.
  std::string problem;
  // The field or condition the problem belongs to, where it names one.
  std::optional<std::size_t> problem_field;
  std::optional<Condition> problem_condition;
  // What cecalc-cli --extras prints on standard output: the report's ten
  // lines, then the extras' lines, each ending in LF. Empty with a problem.
  std::string text;
  std::string report;  // the report's ten lines, each ending in LF
  std::string extras;  // the extras' lines, each ending in LF
  // The heat input the preheat takes (typed, or from the arc values), where
  // it reads.
  std::optional<double> heat_input_kj_mm;
  // The preheat, where it is computed: the working temperature's default.
  std::optional<double> preheat_c;
  // Drawn only when everything computes.
  std::optional<PreheatCurve> preheat_curve;
  std::optional<CoolingCurve> cooling_curve;
};

// Computes the view of input, numbers read and written with
// decimal_separator, the conditions named as naming says in the messages.
// Raises nothing but std::bad_alloc.
WeldabilityView ComputeWeldability(const WeldabilityInput& input, char decimal_separator,
                                   Naming naming = Naming::kOption);

// The curves of a view as JSON, for the page: {"preheat": {...} or null,
// "cooling": {...} or null}, numbers as the shortest text that reads back.
std::string CurvesJson(const WeldabilityView& view);

}  // namespace cecalc
