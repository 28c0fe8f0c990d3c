// The extras' lines of one composition: CET and CEN after the report, and
// the method B preheat when the welding conditions are given.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/carbon_equivalents.h"
#include "calc/preheat.h"
#include "calc/report.h"

namespace cecalc {

// The single mode's lines, in the report's style: a label, then the value.
inline constexpr std::string_view kCetLabel = "第十一个：欧洲标准EN 1011-2的碳当量CET结果为";
inline constexpr std::string_view kCenLabel = "第十二个：百合冈的碳当量CEN结果为";
inline constexpr std::string_view kPreheatLabel = "EN 1011-2方法B的最低预热温度（℃）为";
inline constexpr std::string_view kValidityLabel = "超出方法B适用范围的输入：";

// The Nb field of a composition, which the report validates without storing
// but CEN needs as a double.
double ReadNiobium(const FieldTexts& texts, char decimal_separator);

// The contents of the twelve texts, read with an explicit separator.
TElementContents ReadContents(const FieldTexts& texts, char decimal_separator);

// The lines the single mode prints after the report, each ending in "\n":
// CET and CEN, then, with conditions, the preheat and what lies outside the
// method's range. Errors of the calculation pass out.
std::string ExtrasLines(const FieldTexts& texts, const WeldingConditions* conditions,
                        char decimal_separator);

}  // namespace cecalc
