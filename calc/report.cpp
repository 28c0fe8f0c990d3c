#include "calc/report.h"

#include "calc/number_text.h"

namespace cecalc {
namespace {

// Where each field's value goes; Nb and Co are read for validation only.
constexpr double TElementContents::*kFieldTargets[kFieldCount] = {
    &TElementContents::c,  &TElementContents::mn,
    &TElementContents::si, &TElementContents::ni,
    &TElementContents::cr, &TElementContents::mo,
    &TElementContents::v,  &TElementContents::cu,
    &TElementContents::b,  nullptr,
    &TElementContents::p,  nullptr,
};

}  // namespace

TElementContents ReadElementContents(const FieldTexts& texts, char decimal_separator,
                                     std::size_t& field, TextPadding padding) {
  TElementContents contents;
  for (field = 0; field < kFieldCount; ++field) {
    if (double TElementContents::*target = kFieldTargets[field]) {
      contents.*target = ParseNumberTextAsDouble(texts[field], decimal_separator, padding);
    } else {
      CheckNumberText(texts[field], decimal_separator, padding);
    }
  }
  return contents;
}

TElementContents ReadElementContents(const FieldTexts& texts, char decimal_separator,
                                     std::size_t& field) {
  return ReadElementContents(texts, decimal_separator, field, TextPadding::kNone);
}

TElementContents ReadElementContents(const FieldTexts& texts, char decimal_separator) {
  std::size_t field = 0;
  return ReadElementContents(texts, decimal_separator, field);
}

std::array<double, kReportLineCount> ReportLineValues(const TCarbonEquivalents& r) noexcept {
  return {r.iiw,     r.jis_wes, r.pcm,    r.asm_ce, r.asm_quenched,
          r.us_navy, r.aws,     r.soviet, r.czech,  r.iiw};
}

std::string BuildReportText(const TCarbonEquivalents& results, char decimal_separator) {
  const std::array<double, kReportLineCount> values = ReportLineValues(results);
  std::string report;
  report.reserve(512);
  char buffer[kFormatBufferSize];
  for (std::size_t line = 0; line < kReportLineCount; ++line) {
    if (line != 0) report += '\r';
    report += ReportLabels[line];
    report.append(buffer, FormatNumberText(values[line], decimal_separator, buffer));
  }
  return report;
}

std::string CalculateCommand(const FieldTexts& texts, char decimal_separator) {
  return BuildReportText(CalcCarbonEquivalents(ReadElementContents(texts, decimal_separator)),
                         decimal_separator);
}

}  // namespace cecalc
