#include "commands/cooling_extras.h"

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
  const HeatInputWindow& window = *result.window;
  AppendLine(lines, kMinHeatInputLabel, window.q_min, decimal_separator);
  AppendLine(lines, kMaxHeatInputLabel, window.q_max, decimal_separator);
  if (window.gap) {
    lines += kGapLabel;
    lines += FormatNumberText(window.gap_after, decimal_separator);
    lines += kGapMiddle;
    lines += FormatNumberText(window.gap_before, decimal_separator);
    lines += kGapEnd;
    lines += '\n';
  }
  return lines;
}

}  // namespace cecalc
