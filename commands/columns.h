// The columns the batch mode writes after the input columns, declared once:
// the CSV and workbook headers, the CSV, JSON Lines and workbook row
// writers, the JSON keys, the check for input columns named like output
// columns and the filler of a failing row all follow kOutputColumns.
//
// To add a column: give it a row in kOutputColumns (and the array one more
// in its size), between the report columns and error, in the group whose
// conditions or input columns turn it on (a new group goes in ColumnGroup,
// and BatchExtras says when it is shown), and say whether it holds a number
// or a text; then have BatchExtras::Compute fill its text (and a number's
// value, with FormatInto), at ExtraColumnIndex of its name, for every row
// that succeeds.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "calc/report.h"

namespace cecalc {

// What turns a column on.
enum class ColumnGroup : unsigned char {
  kReport,       // always: one per report line
  kExtras,       // --extras
  kPreheat,      // --extras with preheat inputs, as options or input columns
  kCooling,      // the cooling time: its options or input columns
  kWindow,       // --t85-target: the heat-input window
  kCertificate,  // rows read from mill certificates: what the reading found
  kError,        // always: empty, or why the row failed
  kCount
};

// What a column holds: a number, which a workbook stores as one, or a text.
enum class ColumnKind : unsigned char { kNumber, kText };

struct OutputColumn {
  std::string_view name;
  ColumnGroup group;
  ColumnKind kind;
};

// In output order: the report columns first (one per report line, in
// report order), the error column last.
inline constexpr std::array<OutputColumn, 22> kOutputColumns = {{
    {"CE_IIW", ColumnGroup::kReport, ColumnKind::kNumber},
    {"CEQ_JIS_WES", ColumnGroup::kReport, ColumnKind::kNumber},
    {"PCM", ColumnGroup::kReport, ColumnKind::kNumber},
    {"CE_ASM", ColumnGroup::kReport, ColumnKind::kNumber},
    {"CE_ASM_QUENCHED", ColumnGroup::kReport, ColumnKind::kNumber},
    {"CE_US_NAVY", ColumnGroup::kReport, ColumnKind::kNumber},
    {"CE_AWS", ColumnGroup::kReport, ColumnKind::kNumber},
    {"CE_SOVIET", ColumnGroup::kReport, ColumnKind::kNumber},
    {"CE_CZECH", ColumnGroup::kReport, ColumnKind::kNumber},
    {"CE_BRITISH", ColumnGroup::kReport, ColumnKind::kNumber},
    {"CET", ColumnGroup::kExtras, ColumnKind::kNumber},
    {"CEN", ColumnGroup::kExtras, ColumnKind::kNumber},
    {"PREHEAT_C", ColumnGroup::kPreheat, ColumnKind::kNumber},
    {"PREHEAT_NOTE", ColumnGroup::kPreheat, ColumnKind::kText},
    {"T85_S", ColumnGroup::kCooling, ColumnKind::kNumber},
    {"T85_HEAT_FLOW", ColumnGroup::kCooling, ColumnKind::kText},
    {"T85_TRANSITION_MM", ColumnGroup::kCooling, ColumnKind::kNumber},
    {"Q_MIN_KJ_MM", ColumnGroup::kWindow, ColumnKind::kNumber},
    {"Q_MAX_KJ_MM", ColumnGroup::kWindow, ColumnKind::kNumber},
    // "A:B": heat inputs above A and below B miss the target; empty without
    // such a hole
    {"Q_HOLE_KJ_MM", ColumnGroup::kWindow, ColumnKind::kText},
    // what a certificate's reading assumed and found ("Co not reported")
    {"CERT_NOTE", ColumnGroup::kCertificate, ColumnKind::kText},
    {"error", ColumnGroup::kError, ColumnKind::kText},
}};

// The columns between the report's and error, whose texts BatchExtras
// fills: they are numbered from 0 among themselves.
inline constexpr std::size_t kExtraColumnsBegin = kReportLineCount;
inline constexpr std::size_t kExtraColumnCount = kOutputColumns.size() - kReportLineCount - 1;
inline constexpr std::string_view kErrorColumn = kOutputColumns.back().name;

// Where a column is among the extra columns; not a constant expression
// (so a compile error where one is needed) for a name not among them.
consteval std::size_t ExtraColumnIndex(std::string_view name) {
  for (std::size_t i = 0; i < kExtraColumnCount; ++i) {
    if (kOutputColumns[kExtraColumnsBegin + i].name == name) return i;
  }
  throw "not an extra column";
}

// Which groups a run shows.
class ColumnGroups {
 public:
  constexpr ColumnGroups() noexcept {
    shown_[static_cast<std::size_t>(ColumnGroup::kReport)] = true;
    shown_[static_cast<std::size_t>(ColumnGroup::kError)] = true;
  }
  constexpr void Show(ColumnGroup group) noexcept {
    shown_[static_cast<std::size_t>(group)] = true;
  }
  constexpr bool Shows(ColumnGroup group) const noexcept {
    return shown_[static_cast<std::size_t>(group)];
  }

 private:
  std::array<bool, static_cast<std::size_t>(ColumnGroup::kCount)> shown_{};
};

}  // namespace cecalc

static_assert(
    [] {
      for (std::size_t i = 0; i < cecalc::kOutputColumns.size(); ++i) {
        const bool report = i < cecalc::kReportLineCount;
        const bool error = i + 1 == cecalc::kOutputColumns.size();
        if ((cecalc::kOutputColumns[i].group == cecalc::ColumnGroup::kReport) != report)
          return false;
        if ((cecalc::kOutputColumns[i].group == cecalc::ColumnGroup::kError) != error) return false;
      }
      return true;
    }(),
    "the report columns come first, one per report line, and error last");
