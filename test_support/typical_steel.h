// The composition most tests calculate: a typical low-alloy structural
// steel, and the values its report prints.
#pragma once

#include <array>
#include <string_view>

#include "calc/report.h"

namespace cecalc::test {

// C Mn Si Ni Cr Mo V Cu B Nb P Co, in mass percent.
inline constexpr FieldTexts kTypicalSteel = {"0.16", "1.40", "0.35",   "0.20", "0.10",  "0.05",
                                             "0.02", "0.15", "0.0005", "0.03", "0.015", "0"};

// What each line of its report ends in.
inline constexpr std::array<std::string_view, kReportLineCount> kTypicalSteelValues = {
    "0.450666666666667",
    "0.446845238095238",
    "0.265333333333333",
    "0.455705128205128",
    "0.474",
    "0.509",
    "0.472788461538462",
    "0.475538461538462",
    "0.458205128205128",
    "0.450666666666667",  // British: the IIW expression
};

}  // namespace cecalc::test
