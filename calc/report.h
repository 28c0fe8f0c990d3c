// The Calculate command: twelve field texts in, the ten-line report out.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "calc/carbon_equivalents.h"
#include "calc/number_text.h"

namespace cecalc {

// The twelve field texts in field order: C, Mn, Si, Ni, Cr, Mo, V, Cu, B, Nb,
// P, Co.
inline constexpr std::size_t kFieldCount = 12;
using FieldTexts = std::array<std::string_view, kFieldCount>;

// The element symbol of each field, in field order.
inline constexpr std::array<std::string_view, kFieldCount> kFieldSymbols = {
    "C", "Mn", "Si", "Ni", "Cr", "Mo", "V", "Cu", "B", "Nb", "P", "Co"};

// The report's line labels, in line order (UTF-8).
inline constexpr std::size_t kReportLineCount = 10;
inline constexpr std::array<std::string_view, kReportLineCount> ReportLabels = {
    "第一个：国际焊接协会推荐（CE(IIW)）结果为",
    "第二个：日本推荐（JIS、WES）结果为",
    "第三个：日本伊藤的裂纹敏感指数Pcm结果为",
    "第四个：美国金属学会推荐CE结果为",
    "第五个：美国金属学会推荐CE评定淬火碳钢结果为",
    "第六个：美国海军推荐结果为",
    "第七个：美国焊接协会提出的（AWS）结果为",
    "第八个：前苏联提出的公式结果为",
    "第九个：捷克使用的公式结果为",
    "第十个：英国的碳当量计算公式结果为",
};

// Converts the texts strictly in field order, each exactly as given, with
// decimal_separator as the separator. Each of the ten contents is narrowed to
// double right after its conversion, so a value beyond the double range
// raises EOverflow there and later fields are never looked at. Nb and Co are
// converted (an invalid text fails like any other) but never narrowed. The
// first failure ends the reading.
TElementContents ReadElementContents(const FieldTexts& texts, char decimal_separator);
// The same; field is left at the index of the field being read, so after an
// exception it names the field that failed.
TElementContents ReadElementContents(const FieldTexts& texts, char decimal_separator,
                                     std::size_t& field);
// The same for texts that may be read past their ends (see TextPadding).
TElementContents ReadElementContents(const FieldTexts& texts, char decimal_separator,
                                     std::size_t& field, TextPadding padding);

// The value printed on each report line. Lines 1 to 9 are formulas 1 to 9.
// Line 10 is the British carbon equivalent (BS EN 1011-2 method A, formerly
// BS 5135), C + Mn/6 + (Cr + Mo + V)/5 + (Ni + Cu)/15: the very expression of
// formula 1, evaluated the same way, so its value is formula 1's.
std::array<double, kReportLineCount> ReportLineValues(const TCarbonEquivalents& results) noexcept;

// Ten lines "<label><value>", separated by a lone carriage return, no
// separator after the last; values written with decimal_separator.
std::string BuildReportText(const TCarbonEquivalents& results, char decimal_separator);

// The whole Calculate command, reading and writing numbers with
// decimal_separator. Errors pass out unchanged.
std::string CalculateCommand(const FieldTexts& texts, char decimal_separator);

}  // namespace cecalc
