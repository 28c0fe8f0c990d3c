// The cooling time t8/5 of the extras, after the preheat: what the single
// mode computes and prints.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "calc/cooling_time.h"
#include "commands/welding_conditions.h"

namespace cecalc {

// The single mode's lines, after the preheat's, in the report's style.
inline constexpr std::string_view kCoolingTimeLabel = "EN 1011-2附录D的冷却时间t8/5（秒）为";
inline constexpr std::string_view kHeatFlowLabel = "t8/5的热流为";
inline constexpr std::string_view kTransitionLabel = "二维与三维热流的过渡板厚（mm）为";
inline constexpr std::string_view kMinHeatInputLabel = "达到目标t8/5的最小热输入（kJ/mm）为";
inline constexpr std::string_view kMaxHeatInputLabel = "达到目标t8/5的最大热输入（kJ/mm）为";
// A T-joint's window with a hole: "其中热输入大于A且小于B（kJ/mm）时t8/5不在目标内".
inline constexpr std::string_view kGapLabel = "其中热输入大于";
inline constexpr std::string_view kGapMiddle = "且小于";
inline constexpr std::string_view kGapEnd = "（kJ/mm）时t8/5不在目标内";

// What a row or the single mode computes, to be shown.
struct CoolingResult {
  CoolingTime time;
  std::optional<HeatInputWindow> window;
};
CoolingResult ComputeCooling(const CoolingConditions& conditions, double heat_input_kj_mm,
                             const std::optional<TargetRange>& target);

// The single mode's lines, each ending in "\n": t8/5, the heat flow, the
// transition thickness, and with a target the window and its hole.
std::string CoolingLines(const CoolingResult& result, char decimal_separator);

}  // namespace cecalc
