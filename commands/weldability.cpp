/*
 * Turns the raw texts of the fields and conditions into the single mode's lines, the errors to
 * show beside the inputs, and two curves with their marked points. ComputeWeldability first
 * collects the errors of the separate inputs, then lets ComputeSingleMode compute the lines; a
 * problem found on the way ends the run before the curves. The curves come from sampling
 * CalcPreheat and CalcCoolingTime at round values, with the same conditions as the lines.
 * CurvesJson then only formats what the view holds and computes nothing.
 */
#include "commands/weldability.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

#include "calc/errors.h"
#include "calc/number_text.h"
#include "calc/preheat.h"
#include "commands/extras.h"
#include "commands/single_mode.h"

namespace cecalc {
namespace {

// A decimal text of units·10^-decimals, written with '.', as a user would
// type it: the points of a curve are read from such texts, so each is the
// value the single mode computes for the text.
std::string DecimalText(long long units, int decimals) {
  std::string digits = std::to_string(units);
  // Without decimals there is no point to insert, and the padding below would add nothing of use.
  if (decimals == 0) return digits;
  while (static_cast<int>(digits.size()) <= decimals) digits.insert(digits.begin(), '0');
  // The padding leaves at least one digit before the point: 25 units with 3 decimals go from "25"
  // to "0025" and then "0.025".
  digits.insert(digits.end() - decimals, '.');
  return digits;
}

// The separator is fixed to the '.' that DecimalText writes, whatever separator the user's own
// texts have.
double ReadSampleText(const std::string& text) { return ParseNumberTextAsDouble(text, '.'); }

// The step of a curve's points, in units of 10^-decimals: 1, 2 or 5 times a
// power of ten, so that at most max_points cover the range.
long long SampleStep(double range, int decimals, int max_points) {
  const double unit = std::pow(10.0, -decimals);
  // The candidates rise as 1, 2, 5, 10, 20, 50, so the first that fits is the smallest. A range of
  // 2.5 with 3 decimals and 150 points is 2500 units: a step of 10 would need 250 points, 20 needs
  // 125 and is returned.
  for (long long step = 1;; step *= 10) {
    for (const long long factor : {1LL, 2LL, 5LL}) {
      if (range / (static_cast<double>(step * factor) * unit) <= max_points) return step * factor;
    }
  }
}

// Which field or condition a message of the single mode names.
std::optional<Condition> ConditionOfMessage(std::string_view message, Naming naming) {
  for (const ConditionRow& row : kConditionTable) {
    const std::string_view name = NameOf(row.id, naming);
    // The ": " after the name has to match too, so a name that is merely the beginning of a longer
    // one is not taken for it. The names must be those of the naming the request was built with.
    if (message.size() > name.size() + 1 && message.substr(0, name.size()) == name &&
        message.substr(name.size(), 2) == ": ") {
      return row.id;
    }
  }
  return std::nullopt;
}

// The most steps a range is cut into. The preheat curve has a point at its start as well, so it
// can hold one more, 121.
constexpr int kPreheatPoints = 120;
constexpr double kPreheatFrom = 5;  // mm
constexpr int kCoolingPoints = 150;
constexpr int kHeatInputDecimals = 3;

PreheatCurve MakePreheatCurve(double cet, const WeldingConditions& conditions, double preheat) {
  PreheatCurve curve;
  curve.marked_thickness_mm = conditions.thickness_mm;
  curve.marked_preheat_c = preheat;
  // Starts at 5 mm, or lower for a thinner plate so that the marked point lies on the curve: 3.4
  // mm starts at 3, and nothing starts below 1.
  const double lo = std::max(1.0, std::min(kPreheatFrom, std::floor(conditions.thickness_mm)));
  const double hi =
      std::min(1e6, std::max(curve.method_max_mm, std::ceil(conditions.thickness_mm)));
  const long long step = SampleStep(hi - lo, 0, kPreheatPoints);
  // Compares the previous point with hi, so the last point lies on hi or just past it and the
  // curve covers the whole range. From 5 to 200 the step is 2, and the points run 5, 7, up to 199
  // and 201.
  for (auto units = static_cast<long long>(lo); static_cast<double>(units - step) < hi;
       units += step) {
    WeldingConditions at = conditions;
    at.thickness_mm = ReadSampleText(DecimalText(units, 0));
    try {
      curve.points.push_back({.x = at.thickness_mm, .y = CalcPreheat(cet, at)});
    } catch (const Exception&) {
      // Beyond the double range: no point there.
    }
  }
  return curve;
}

CoolingCurve MakeCoolingCurve(const CoolingConditions& conditions, double heat_input,
                              const CoolingTime& time, const std::optional<TargetRange>& target,
                              const std::optional<HeatInputWindow>& window) {
  CoolingCurve curve;
  curve.marked_heat_input_kj_mm = heat_input;
  curve.marked_t85_s = time.t85_s;
  curve.target = target;
  curve.window = window;
  // Leaves room to the right of the marked heat input and of the window's upper end: a heat input
  // of 2 draws up to 3, and a window ending at 4 extends that to 5. The cap bounds the range for
  // very large values.
  double hi = std::max(2.5, 1.5 * heat_input);
  if (window) hi = std::max(hi, 1.25 * window->q_max);
  hi = std::min(hi, 1e6);
  const long long step = SampleStep(hi, kHeatInputDecimals, kCoolingPoints);
  const double unit = std::pow(10.0, -kHeatInputDecimals);
  // Begins one step above zero, so a heat input of 0 is never computed. The end is handled as in
  // the preheat curve.
  for (long long units = step; static_cast<double>(units - step) * unit < hi; units += step) {
    const double q = ReadSampleText(DecimalText(units, kHeatInputDecimals));
    try {
      const CoolingTime at = CalcCoolingTime(conditions, q);
      curve.points.push_back(
          {.x = q, .y = at.t85_s, .two_dimensional = at.heat_flow == HeatFlow::kTwoDimensional});
    } catch (const Exception&) {
    }
  }
  // Where the heat flow turns, between the two points that differ: halved
  // down to neighbouring doubles.
  for (std::size_t i = 1; i < curve.points.size(); ++i) {
    // Only the first change along the curve is marked; the break at the end of the body leaves the
    // loop after it.
    if (curve.points[i].two_dimensional == curve.points[i - 1].two_dimensional) continue;
    double a = curve.points[i - 1].x;
    double b = curve.points[i].x;
    const bool flow_a = curve.points[i - 1].two_dimensional;
    // Throughout, a has the heat flow of the left point and b that of the right one. The search
    // ends when no double lies between them, so b is the value just past the turn; 200 rounds are
    // only an upper bound.
    for (int k = 0; k < 200; ++k) {
      const double middle = a + (b - a) / 2;
      if (middle <= a || middle >= b) break;
      const bool flow = CalcCoolingTime(conditions, middle).heat_flow == HeatFlow::kTwoDimensional;
      (flow == flow_a ? a : b) = middle;
    }
    curve.transition_kj_mm = b;
    break;
  }
  return curve;
}

}  // namespace

WeldabilityView ComputeWeldability(const WeldabilityInput& input, char decimal_separator,
                                   Naming naming) {
  WeldabilityView view;
  FieldTexts fields;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    fields[i] = input.fields[i];
    // Each field on its own, as the report reads it: its text, and the
    // contents it keeps narrowed to a double.
    try {
      const Extended value = ParseNumberText(fields[i], decimal_separator);
      constexpr std::size_t kNbField = 9;
      constexpr std::size_t kCoField = 11;
      // The narrowed value is dropped, as the call is made for the error it can raise. The fields
      // at index 9 and 11 are only parsed.
      if (i != kNbField && i != kCoField) (void)NarrowToDouble(value);
    } catch (const Exception& error) {
      view.field_errors[i] = error.Message();
    }
  }
  ConditionTexts texts;
  for (const ConditionRow& row : kConditionTable) {
    // An empty text is left out of the request instead of being passed on as a condition with
    // empty contents.
    if (!input[row.id].empty()) texts[row.id] = input[row.id];
  }
  const ExtrasRequest extras{.enabled = true,
                             .welding = WeldingRequest(texts, decimal_separator, naming)};
  const WeldingRequest& request = extras.welding;
  for (const ConditionRow& row : kConditionTable) {
    view.condition_errors[static_cast<std::size_t>(row.id)] = request.Error(row.id);
  }
  const Condition heat_source = request.HeatInputSource();
  // Set before the checks that can end the run, so the view has the heat input even when another
  // input is wrong.
  if (request.Given(heat_source) && request.Error(heat_source).empty()) {
    view.heat_input_kj_mm = request.Value(heat_source).number;
  }
  // As cecalc-cli checks a command line before it reads anything.
  view.problem = HeatInputTwiceProblem(request);
  // The field and condition errors collected above stay in the view; the report and the curves
  // stay empty.
  if (!view.problem.empty()) {
    view.problem_condition = Condition::kArc;
    return view;
  }
  try {
    const SingleModeResult result = ComputeSingleMode(fields, extras, decimal_separator);
    view.report = result.report;
    // The report separates its lines with a lone CR and has none after the last, hence the extra
    // '\n': "a\rb" becomes "a\nb\n". The extras already end their lines this way.
    std::replace(view.report.begin(), view.report.end(), '\r', '\n');
    view.report += '\n';
    view.extras = result.extras;
  } catch (const Exception& error) {
    view.problem = error.Message();
  }
  // The usage problem comes after the fields' errors, as the command line
  // reads the fields first only where the conditions are complete: with
  // them incomplete it says what is missing before anything is read.
  if (const std::string usage = SingleModeConditionsProblem(request); !usage.empty()) {
    // Replaces an error caught above, and drops the lines in case the computation went through.
    view.problem = usage;
    view.report.clear();
    view.extras.clear();
  }
  if (!view.problem.empty()) {
    for (std::size_t i = 0; i < kFieldCount; ++i) {
      // The problem is only a text here, so its field is found by comparing it with the messages
      // collected above; the first equal one wins. Conditions are tried only when no field
      // matches.
      if (!view.field_errors[i].empty() && view.field_errors[i] == view.problem) {
        view.problem_field = i;
        break;
      }
    }
    if (!view.problem_field) view.problem_condition = ConditionOfMessage(view.problem, naming);
    if (view.problem_condition) {
      std::string& beside =
          view.condition_errors[static_cast<std::size_t>(*view.problem_condition)];
      // A condition can be valid by itself and fail only in the computation, as a shape factor
      // that JointShapeFactors rejects. Its message then goes beside it, while an error already
      // there is kept.
      if (beside.empty()) beside = view.problem;
    }
    view.report.clear();
    view.extras.clear();
    return view;
  }
  view.text = view.report + view.extras;

  // The curves, from the very values the lines were computed from.
  if (!request.Any(ConditionGroup::kPreheat)) return view;
  const TElementContents contents = ReadContents(fields, decimal_separator);
  const ExtraEquivalents extra =
      CalcExtraEquivalents(contents, ReadNiobium(fields, decimal_separator));
  const WeldingConditions welding{.thickness_mm = request.Value(Condition::kThickness).number,
                                  .hydrogen_ml_100g = request.Value(Condition::kHydrogen).number,
                                  .heat_input_kj_mm = request.Value(heat_source).number};
  // The view is filled step by step: a preheat curve already stored stays there if the cooling
  // part throws.
  try {
    view.preheat_c = CalcPreheat(extra.cet, welding);
    view.preheat_curve = MakePreheatCurve(extra.cet, welding, *view.preheat_c);
    if (!request.Any(ConditionGroup::kCooling)) return view;
    CoolingConditions cooling{
        .working_temperature_c = request.Value(Condition::kWorkingTemperature).number,
        .thickness_mm = welding.thickness_mm};
    // The same call as in CoolingTimeLines, so the curve and the printed lines rest on the same
    // factors.
    cooling.factors =
        JointShapeFactors(request.Value(Condition::kJoint).joint,
                          request.Given(Condition::kShapeFactor)
                              ? std::optional<double>(request.Value(Condition::kShapeFactor).number)
                              : std::nullopt,
                          decimal_separator);
    const CoolingTime time = CalcCoolingTime(cooling, welding.heat_input_kj_mm);
    std::optional<TargetRange> target;
    std::optional<HeatInputWindow> window;
    // Target and window are set together or both stay empty.
    if (request.Given(Condition::kT85Target)) {
      target = request.Value(Condition::kT85Target).target;
      window = CalcHeatInputWindow(cooling, target->t1_s, target->t2_s);
    }
    view.cooling_curve = MakeCoolingCurve(cooling, welding.heat_input_kj_mm, time, target, window);
  } catch (const Exception&) {
    // The lines computed, so the same values do; nothing is drawn otherwise.
  }
  return view;
}

namespace {

// The shortest of 15 to 17 significant digits that reads back as value.
void AppendNumber(std::string& out, double value) {
  // JSON has no form for infinity or NaN.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[40];
  // 0.1 reads back from 15 digits and is written as "0.1"; a third needs 16. With 17 digits every
  // finite double reads back, so the last round's text is right even without the break.
  for (int digits = 15; digits <= 17; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    if (std::strtod(buffer, nullptr) == value) break;
  }
  out += buffer;
}

void AppendPoint(std::string& out, double x, double y) {
  out += '[';
  AppendNumber(out, x);
  out += ',';
  AppendNumber(out, y);
  out += ']';
}

}  // namespace

// Both keys are always written, with null for a curve that is missing. Only fixed keys and numbers
// go in, so no string needs escaping.
std::string CurvesJson(const WeldabilityView& view) {
  std::string out = "{\"preheat\":";
  if (const std::optional<PreheatCurve>& curve = view.preheat_curve) {
    out += "{\"points\":[";
    for (std::size_t i = 0; i < curve->points.size(); ++i) {
      if (i != 0) out += ',';
      AppendPoint(out, curve->points[i].x, curve->points[i].y);
    }
    out += "],\"mark\":";
    AppendPoint(out, curve->marked_thickness_mm, curve->marked_preheat_c);
    // A range written as a pair, from and to, not a point; the target and the hole below are pairs
    // too.
    out += ",\"method\":";
    AppendPoint(out, curve->method_min_mm, curve->method_max_mm);
    out += '}';
  } else {
    out += "null";
  }
  out += ",\"cooling\":";
  if (const std::optional<CoolingCurve>& curve = view.cooling_curve) {
    out += "{\"points\":[";
    for (std::size_t i = 0; i < curve->points.size(); ++i) {
      if (i != 0) out += ',';
      out += '[';
      AppendNumber(out, curve->points[i].x);
      out += ',';
      AppendNumber(out, curve->points[i].y);
      // The third element tells the heat flow at that point, 2 for two-dimensional and 3
      // otherwise.
      out += curve->points[i].two_dimensional ? ",2]" : ",3]";
    }
    out += "],\"mark\":";
    AppendPoint(out, curve->marked_heat_input_kj_mm, curve->marked_t85_s);
    out += ",\"transition\":";
    if (curve->transition_kj_mm) {
      AppendNumber(out, *curve->transition_kj_mm);
    } else {
      out += "null";
    }
    out += ",\"target\":";
    if (curve->target) {
      AppendPoint(out, curve->target->t1_s, curve->target->t2_s);
    } else {
      out += "null";
    }
    out += ",\"window\":";
    if (curve->window) {
      out += "{\"min\":";
      AppendNumber(out, curve->window->q_min);
      out += ",\"max\":";
      AppendNumber(out, curve->window->q_max);
      out += ",\"hole\":";
      // The two gap values are written only when the window has a gap; otherwise the hole is null.
      if (curve->window->gap) {
        AppendPoint(out, curve->window->gap_after, curve->window->gap_before);
      } else {
        out += "null";
      }
      out += '}';
    } else {
      out += "null";
    }
    out += '}';
  } else {
    out += "null";
  }
  out += '}';
  return out;
}

}  // namespace cecalc
