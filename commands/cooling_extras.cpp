/*
 * Computes the cooling time t8/5 and, when a target is given, the heat-input window that meets it,
 * then writes both as the single mode's lines. ComputeCooling hands the arithmetic to the calc
 * functions, and CoolingLines formats its result. The optional window carries from one to the
 * other whether there was a target.
 */
#include "commands/cooling_extras.h"

#include <utility>
#include <vector>

#include "calc/errors.h"
#include "calc/number_text.h"
#include "calc/preheat.h"

namespace cecalc {
namespace {

void AppendLine(std::string& lines, std::string_view label, double value, char separator) {
  lines += label;
  lines += FormatNumberText(value, separator);
  lines += '\n';
}

}  // namespace

CoolingResult ComputeCooling(const CoolingConditions& conditions, double heat_input_kj_mm,
                             const std::optional<TargetRange>& target) {
  CoolingResult result;
  result.time = CalcCoolingTime(conditions, heat_input_kj_mm);
  // The window depends on the conditions and the target alone, so the heat input given changes
  // only result.time.
  if (target) result.window = CalcHeatInputWindow(conditions, target->t1_s, target->t2_s);
  return result;
}

std::string CoolingLines(const CoolingResult& result, char decimal_separator) {
  std::string lines;
  AppendLine(lines, kCoolingTimeLabel, result.time.t85_s, decimal_separator);
  lines += kHeatFlowLabel;
  lines += HeatFlowName(result.time.heat_flow);
  lines += '\n';
  AppendLine(lines, kTransitionLabel, result.time.transition_mm, decimal_separator);
  if (!result.window) return lines;
  const WindowTexts window = FormatWindow(*result.window, decimal_separator);
  // The pairs point into window, which outlives the loop, so no text is copied.
  for (const auto& [label, text] : {std::pair{kMinHeatInputLabel, &window.q_min},
                                    std::pair{kMaxHeatInputLabel, &window.q_max}}) {
    lines += label;
    lines += *text;
    lines += '\n';
  }
  if (result.window->gap) {
    lines += kGapLabel;
    lines += window.hole_after;
    lines += kGapMiddle;
    lines += window.hole_before;
    lines += kGapEnd;
    lines += '\n';
  }
  return lines;
}

}  // namespace cecalc
