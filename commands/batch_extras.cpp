#include "commands/batch_extras.h"

#include <algorithm>

#include "calc/errors.h"
#include "calc/number_text.h"
#include "calc/preheat.h"
#include "commands/cooling_extras.h"
#include "commands/io.h"

namespace cecalc {
namespace {

void FormatInto(ExtraTexts& out, std::size_t column, double value, char decimal_separator) {
  char buffer[kFormatBufferSize];
  out.texts[column].assign(buffer, FormatNumberText(value, decimal_separator, buffer));
  out.values[column] = value;
}

constexpr std::size_t Index(Condition condition) noexcept {
  return static_cast<std::size_t>(condition);
}

// A number printed already, as a bound's text is: its value is the one the
// text shows, where that is a double.
void SetText(ExtraTexts& out, std::size_t column, std::string text, double value,
             char decimal_separator) {
  try {
    out.values[column] = ParseNumberTextAsDouble(text, decimal_separator);
  } catch (const Exception&) {
    out.values[column] = value;
  }
  out.texts[column] = std::move(text);
}

}  // namespace

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool IsColumnNamed(std::string_view header_name, std::string_view wanted) noexcept {
  const std::size_t first = header_name.find_first_not_of(' ');
  if (first == std::string_view::npos) return wanted.empty();
  const std::size_t last = header_name.find_last_not_of(' ');
  return EqualsIgnoringAsciiCase(header_name.substr(first, last + 1 - first), wanted);
}

BatchExtras::BatchExtras(const ExtrasRequest& request, const std::vector<std::string>& names,
                         char decimal_separator, std::string_view input_name, BatchRowSource input)
    : enabled_(request.enabled), decimal_separator_(decimal_separator), request_(request.welding) {
  columns_.fill(kNone);
  const bool certificates = input == BatchRowSource::kCertificates;
  if (certificates) groups_.Show(ColumnGroup::kCertificate);
  if (!enabled_) return;
  // The columns of one group; a name given twice is an error of the file.
  const auto find_columns = [&](ConditionGroup group) {
    bool found = false;
    for (std::size_t column = 0; column < names.size(); ++column) {
      for (const ConditionRow& row : kConditionTable) {
        if (row.group != group || row.column.empty() || !IsColumnNamed(names[column], row.column)) {
          continue;
        }
        // A certificate's column fills in what the request leaves out.
        if (certificates && request_.Given(row.id)) continue;
        std::size_t& found_column = columns_[Index(row.id)];
        if (found_column != kNone) {
          throw BatchError(std::string(input_name) + ": the column " + std::string(row.column) +
                           " is repeated: columns " + std::to_string(found_column + 1) + " and " +
                           std::to_string(column + 1));
        }
        found_column = column;
        found = true;
      }
    }
    return found;
  };
  // A certificate's columns turn on nothing by themselves.
  const bool preheat_columns = find_columns(ConditionGroup::kPreheat) && !certificates;
  const bool preheat = preheat_columns || request_.Any(ConditionGroup::kPreheat);
  // The cooling time is asked for by its options or by a working
  // temperature column; a column named joint alone may be anybody's, and is
  // passed through unread.
  const bool cooling =
      request_.Any(ConditionGroup::kCooling) ||
      (!certificates && std::any_of(names.begin(), names.end(), [](const std::string& name) {
        return IsColumnNamed(name, RowOf(Condition::kWorkingTemperature).column);
      }));
  if (cooling) find_columns(ConditionGroup::kCooling);
  groups_.Show(ColumnGroup::kExtras);
  if (preheat || cooling) groups_.Show(ColumnGroup::kPreheat);
  if (cooling) groups_.Show(ColumnGroup::kCooling);
  if (request_.Given(Condition::kT85Target)) groups_.Show(ColumnGroup::kWindow);
}

bool BatchExtras::Missing(Condition condition, const std::vector<std::string>& names,
                          std::string_view what, std::string& error) const {
  // The column's name as the header writes it, or the documented one.
  const std::size_t column = columns_[Index(condition)];
  error = column != kNone ? std::string_view(names[column]) : RowOf(condition).column;
  error += ": ";
  error += what;
  error += "; give it in the row or with ";
  error += request_.Name(condition);
  if (condition == Condition::kHeatInput) {
    error += " or ";
    error += request_.Name(Condition::kArc);
  }
  return false;
}

bool BatchExtras::Input(Condition condition, const CsvRecord& record,
                        const std::vector<std::string>& names, ConditionValue& value,
                        std::string& error, std::string_view& failing) const {
  // An empty cell leaves the row to the request, as a missing column does.
  if (const std::size_t column = columns_[Index(condition)];
      column != kNone && !record.fields[column].empty()) {
    failing = names[column];
    value = RowOf(condition).read(record.fields[column], decimal_separator_);
    return true;
  }
  const Condition given =
      condition == Condition::kHeatInput ? request_.HeatInputSource() : condition;
  if (!request_.Error(given).empty()) {
    error = request_.Error(given);
    return false;
  }
  if (!request_.Given(given)) return Missing(condition, names, "missing", error);
  value = request_.Value(given);
  return true;
}

bool BatchExtras::ComputeCooling(const CsvRecord& record, const std::vector<std::string>& names,
                                 double thickness_mm, double heat_input_kj_mm, ExtraTexts& out,
                                 std::string& error, std::string_view& failing) const {
  ConditionValue working_temperature;
  ConditionValue joint;
  if (!Input(Condition::kWorkingTemperature, record, names, working_temperature, error, failing) ||
      !Input(Condition::kJoint, record, names, joint, error, failing)) {
    return false;
  }

  // A row's F2 must suit the row's joint; the request's serves the rows
  // whose joint takes one.
  ShapeFactors factors;
  const std::size_t f2_column = columns_[Index(Condition::kShapeFactor)];
  if (f2_column != kNone && !record.fields[f2_column].empty()) {
    failing = names[f2_column];
    const double f2 =
        RowOf(Condition::kShapeFactor).read(record.fields[f2_column], decimal_separator_).number;
    factors = JointShapeFactors(joint.joint, f2, decimal_separator_);
  } else if (!JointTakesShapeFactor(joint.joint)) {
    factors = JointShapeFactors(joint.joint, std::nullopt, decimal_separator_);
  } else if (!request_.Error(Condition::kShapeFactor).empty()) {
    error = request_.Error(Condition::kShapeFactor);
    return false;
  } else if (request_.Given(Condition::kShapeFactor)) {
    failing = request_.Name(Condition::kShapeFactor);
    factors = JointShapeFactors(joint.joint, request_.Value(Condition::kShapeFactor).number,
                                decimal_separator_);
  } else {
    try {
      factors = JointShapeFactors(joint.joint, std::nullopt, decimal_separator_);
    } catch (const Exception& needs) {
      return Missing(Condition::kShapeFactor, names, needs.Message(), error);
    }
  }

  failing = {};
  const CoolingConditions conditions{.working_temperature_c = working_temperature.number,
                                     .thickness_mm = thickness_mm,
                                     .factors = factors};
  const CoolingTime time = CalcCoolingTime(conditions, heat_input_kj_mm);
  FormatInto(out, ExtraColumnIndex("T85_S"), time.t85_s, decimal_separator_);
  out.texts[ExtraColumnIndex("T85_HEAT_FLOW")] = HeatFlowName(time.heat_flow);
  FormatInto(out, ExtraColumnIndex("T85_TRANSITION_MM"), time.transition_mm, decimal_separator_);
  if (!groups_.Shows(ColumnGroup::kWindow)) return true;
  if (!request_.Error(Condition::kT85Target).empty()) {
    error = request_.Error(Condition::kT85Target);
    return false;
  }
  failing = request_.Name(Condition::kT85Target);
  const TargetRange& target = request_.Value(Condition::kT85Target).target;
  const HeatInputWindow window = CalcHeatInputWindow(conditions, target.t1_s, target.t2_s);
  WindowTexts texts = FormatWindow(window, decimal_separator_);
  SetText(out, ExtraColumnIndex("Q_MIN_KJ_MM"), std::move(texts.q_min), window.q_min,
          decimal_separator_);
  SetText(out, ExtraColumnIndex("Q_MAX_KJ_MM"), std::move(texts.q_max), window.q_max,
          decimal_separator_);
  std::string& hole = out.texts[ExtraColumnIndex("Q_HOLE_KJ_MM")];
  hole.clear();
  if (window.gap) {
    // ":" between them in every locale, as the target's T1:T2.
    hole = texts.hole_after;
    hole += ':';
    hole += texts.hole_before;
  }
  return true;
}

bool BatchExtras::Compute(const CsvRecord& record, const std::vector<std::string>& names,
                          const TElementContents& contents, std::size_t nb_column,
                          std::size_t co_column, ExtraTexts& out, std::string& error) const {
  // Which input a failure belongs to; empty for a result beyond the range.
  // Nb was read as a text already; only its store into a double can fail.
  std::string_view failing = names[nb_column];
  try {
    const double nb = ParseNumberTextAsDouble(record.fields[nb_column], decimal_separator_);
    failing = {};
    const ExtraEquivalents extra = CalcExtraEquivalents(contents, nb);
    FormatInto(out, ExtraColumnIndex("CET"), extra.cet, decimal_separator_);
    FormatInto(out, ExtraColumnIndex("CEN"), extra.cen, decimal_separator_);
    if (!groups_.Shows(ColumnGroup::kPreheat)) return true;

    ConditionValue thickness;
    ConditionValue hydrogen;
    ConditionValue heat_input;
    if (!Input(Condition::kThickness, record, names, thickness, error, failing) ||
        !Input(Condition::kHydrogen, record, names, hydrogen, error, failing) ||
        !Input(Condition::kHeatInput, record, names, heat_input, error, failing)) {
      return false;
    }
    failing = {};
    const WeldingConditions conditions{.thickness_mm = thickness.number,
                                       .hydrogen_ml_100g = hydrogen.number,
                                       .heat_input_kj_mm = heat_input.number};
    FormatInto(out, ExtraColumnIndex("PREHEAT_C"), CalcPreheat(extra.cet, conditions),
               decimal_separator_);
    // Co enters no formula and is never narrowed: a magnitude beyond the
    // double range keeps its sign as an infinity.
    const auto co =
        static_cast<double>(ParseNumberText(record.fields[co_column], decimal_separator_));
    out.texts[ExtraColumnIndex("PREHEAT_NOTE")] =
        PreheatValidityNote(contents, nb, co, extra.cet, conditions, decimal_separator_);
    if (!groups_.Shows(ColumnGroup::kCooling)) return true;
    return ComputeCooling(record, names, conditions.thickness_mm, conditions.heat_input_kj_mm, out,
                          error, failing);
  } catch (const Exception& failure) {
    error.clear();
    if (!failing.empty()) {
      error = failing;
      error += ": ";
    }
    error += failure.Message();
    return false;
  }
}

}  // namespace cecalc
