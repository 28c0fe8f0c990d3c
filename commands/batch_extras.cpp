#include "commands/batch_extras.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "calc/errors.h"
#include "calc/extended.h"
#include "calc/number_text.h"
#include "calc/portability.h"
#include "calc/preheat.h"
#include "commands/cooling_extras.h"
#include "commands/io.h"

namespace cecalc {
namespace {

void FormatInto(ExtraTexts& out, std::size_t column, double value, char decimal_separator) {
  ExtraTexts::NumberText& text = out.numbers[column];
  text.size = FormatNumberText(value, decimal_separator, text.bytes);
  out.values[column] = value;
}

constexpr std::size_t Index(Condition condition) noexcept {
  return static_cast<std::size_t>(condition);
}

// A number printed already, as a bound's text is: its value is the one the
// text shows, where that is a double.
void SetText(ExtraTexts& out, std::size_t column, std::string_view bound_text, double value,
             char decimal_separator) {
  try {
    value = ParseNumberTextAsDouble(bound_text, decimal_separator);
  } catch (const Exception&) {
  }
  out.SetNumber(column, bound_text, value);
}

// The columns of the cooling time and its window, in this order.
constexpr std::array<std::size_t, 6> kCoolingColumns = {ExtraColumnIndex("T85_S"),
                                                        ExtraColumnIndex("T85_HEAT_FLOW"),
                                                        ExtraColumnIndex("T85_TRANSITION_MM"),
                                                        ExtraColumnIndex("Q_MIN_KJ_MM"),
                                                        ExtraColumnIndex("Q_MAX_KJ_MM"),
                                                        ExtraColumnIndex("Q_HOLE_KJ_MM")};
// Those of the cooling time alone, the first three.
constexpr std::size_t kCoolingTimeColumns = 3;

// Everything a row's cooling columns depend on, as bits.
struct CoolingKey {
  std::uint64_t working_temperature;
  std::uint64_t thickness;
  std::uint64_t heat_input;
  ExtendedBits f2;
  ExtendedBits f3;
  bool window;
  std::uint64_t t1;
  std::uint64_t t2;
  char decimal_separator;
  friend bool operator==(const CoolingKey&, const CoolingKey&) = default;
};

struct CoolingMemo {
  bool valid = false;
  CoolingKey key{};
  // At the places of their columns.
  ExtraTexts results;
};

// The texts of the cooling time and, with a target, of its window, at the
// places of their columns; failing names the target while its window is
// computed.
void ComputeCoolingTexts(const CoolingConditions& conditions, double heat_input_kj_mm,
                         const TargetRange* target, std::string_view target_name,
                         char decimal_separator, ExtraTexts& out, std::string_view& failing) {
  const CoolingTime time = CalcCoolingTime(conditions, heat_input_kj_mm);
  FormatInto(out, kCoolingColumns[0], time.t85_s, decimal_separator);
  out.texts[kCoolingColumns[1]] = HeatFlowName(time.heat_flow);
  FormatInto(out, kCoolingColumns[2], time.transition_mm, decimal_separator);
  if (target == nullptr) return;
  failing = target_name;
  const HeatInputWindow window = CalcHeatInputWindow(conditions, target->t1_s, target->t2_s);
  const WindowTexts texts = FormatWindow(window, decimal_separator);
  SetText(out, kCoolingColumns[3], texts.q_min, window.q_min, decimal_separator);
  SetText(out, kCoolingColumns[4], texts.q_max, window.q_max, decimal_separator);
  std::string& hole = out.texts[kCoolingColumns[5]];
  hole.clear();
  if (window.gap) {
    // ":" between them in every locale, as the target's T1:T2.
    hole = texts.hole_after;
    hole += ':';
    hole += texts.hole_before;
  }
}

// Co enters no formula and is never narrowed: a magnitude beyond the double
// range keeps its sign as an infinity. The usual texts take the reading to a
// double, which gives the same double where it raises nothing. The note wants
// only whether it is below zero: a text without a minus sign (read without
// error already) is not, and stands as 0.
double CobaltContent(const CsvRecord& record, std::size_t co_column, char decimal_separator) {
  const std::string_view text = record.fields[co_column];
  if (text.find('-') == std::string_view::npos) return 0;
  try {
    return ParseNumberTextAsDouble(text, decimal_separator, record.padding);
  } catch (const EOverflow&) {
    return static_cast<double>(ParseNumberText(text, decimal_separator));
  }
}

}  // namespace

void ExtraTexts::SetNumber(std::size_t column, std::string_view text, double value) noexcept {
  NumberText& number = numbers[column];
  number.size = std::min(text.size(), sizeof number.bytes);
  std::memcpy(number.bytes, text.data(), number.size);
  values[column] = value;
}

void ExtraTexts::CopyColumn(const ExtraTexts& from, std::size_t column) {
  if (IsNumber(column)) {
    numbers[column] = from.numbers[column];
  } else {
    texts[column] = from.texts[column];
  }
  values[column] = from.values[column];
}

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
  FixConditions(names);
}

void BatchExtras::FixConditions(const std::vector<std::string>& names) {
  if (!groups_.Shows(ColumnGroup::kPreheat)) return;
  const auto from_request = [this](std::initializer_list<Condition> conditions) {
    return std::all_of(conditions.begin(), conditions.end(),
                       [this](Condition c) { return columns_[Index(c)] == kNone; });
  };
  if (!from_request({Condition::kThickness, Condition::kHydrogen, Condition::kHeatInput})) return;
  // Rows without a column of their own read nothing of the record.
  const CsvRecord none;
  std::string error;
  std::string_view failing;
  ConditionValue thickness;
  ConditionValue hydrogen;
  ConditionValue heat_input;
  try {
    // A condition missing or in error fails every row, each on its own.
    if (!Input(Condition::kThickness, none, names, thickness, error, failing) ||
        !Input(Condition::kHydrogen, none, names, hydrogen, error, failing) ||
        !Input(Condition::kHeatInput, none, names, heat_input, error, failing)) {
      return;
    }
    fixed_conditions_ = {.thickness_mm = thickness.number,
                         .hydrogen_ml_100g = hydrogen.number,
                         .heat_input_kj_mm = heat_input.number};
    fixed_terms_ = PreparePreheat(fixed_conditions_);
    fixed_preheat_ = true;
    if (!groups_.Shows(ColumnGroup::kCooling) ||
        !from_request(
            {Condition::kWorkingTemperature, Condition::kJoint, Condition::kShapeFactor})) {
      return;
    }
    fixed_cooling_ =
        ComputeCooling(none, names, fixed_conditions_.thickness_mm,
                       fixed_conditions_.heat_input_kj_mm, fixed_cooling_texts_, error, failing);
  } catch (const Exception&) {
    // Every row raises it again, with its message.
    return;
  }
  if (fixed_cooling_) {
    static std::atomic<std::uint64_t> stamps{0};
    cooling_stamp_ = ++stamps;
  }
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
  const bool window_shown = groups_.Shows(ColumnGroup::kWindow);
  if (window_shown && !request_.Error(Condition::kT85Target).empty()) {
    // The window's error comes after the cooling time's own errors.
    CalcCoolingTime(conditions, heat_input_kj_mm);
    error = request_.Error(Condition::kT85Target);
    return false;
  }
  const TargetRange target =
      window_shown ? request_.Value(Condition::kT85Target).target : TargetRange{};
  const CoolingKey key = {
      .working_temperature = BitCast<std::uint64_t>(conditions.working_temperature_c),
      .thickness = BitCast<std::uint64_t>(thickness_mm),
      .heat_input = BitCast<std::uint64_t>(heat_input_kj_mm),
      .f2 = ExtendedToBits(factors.f2),
      .f3 = ExtendedToBits(factors.f3),
      .window = window_shown,
      .t1 = BitCast<std::uint64_t>(target.t1_s),
      .t2 = BitCast<std::uint64_t>(target.t2_s),
      .decimal_separator = decimal_separator_};
  // The same conditions give the same texts: a file whose rows share them
  // (all of them, where they come from the options) has them formatted once
  // per thread.
  thread_local CoolingMemo memo;
  if (!memo.valid || !(memo.key == key)) {
    memo.valid = false;
    ComputeCoolingTexts(conditions, heat_input_kj_mm, window_shown ? &target : nullptr,
                        request_.Name(Condition::kT85Target), decimal_separator_, memo.results,
                        failing);
    memo.key = key;
    memo.valid = true;
  }
  const std::size_t count = window_shown ? kCoolingColumns.size() : kCoolingTimeColumns;
  out.cooling_stamp = 0;
  for (std::size_t i = 0; i < count; ++i) out.CopyColumn(memo.results, kCoolingColumns[i]);
  return true;
}

bool BatchExtras::Compute(const CsvRecord& record, const std::vector<std::string>& names,
                          const TElementContents& contents, std::size_t nb_column,
                          std::size_t co_column, ExtraTexts& out, std::string& error) const {
  // Which input a failure belongs to; empty for a result beyond the range.
  // Nb was read as a text already; only its store into a double can fail.
  std::string_view failing = names[nb_column];
  try {
    const double nb =
        ParseNumberTextAsDouble(record.fields[nb_column], decimal_separator_, record.padding);
    failing = {};
    const ExtraEquivalents extra = CalcExtraEquivalents(contents, nb);
    FormatInto(out, ExtraColumnIndex("CET"), extra.cet, decimal_separator_);
    FormatInto(out, ExtraColumnIndex("CEN"), extra.cen, decimal_separator_);
    if (!groups_.Shows(ColumnGroup::kPreheat)) return true;

    WeldingConditions conditions = fixed_conditions_;
    double preheat = 0;
    if (fixed_preheat_) {
      preheat = CalcPreheat(extra.cet, fixed_terms_);
    } else {
      ConditionValue thickness;
      ConditionValue hydrogen;
      ConditionValue heat_input;
      if (!Input(Condition::kThickness, record, names, thickness, error, failing) ||
          !Input(Condition::kHydrogen, record, names, hydrogen, error, failing) ||
          !Input(Condition::kHeatInput, record, names, heat_input, error, failing)) {
        return false;
      }
      failing = {};
      conditions = {.thickness_mm = thickness.number,
                    .hydrogen_ml_100g = hydrogen.number,
                    .heat_input_kj_mm = heat_input.number};
      preheat = CalcPreheat(extra.cet, conditions);
    }
    ExtraTexts::NumberText& preheat_text = out.numbers[ExtraColumnIndex("PREHEAT_C")];
    preheat_text.size = FormatPreheatText(preheat, decimal_separator_, preheat_text.bytes);
    out.values[ExtraColumnIndex("PREHEAT_C")] = preheat;
    const double co = CobaltContent(record, co_column, decimal_separator_);
    WritePreheatValidityNote(out.texts[ExtraColumnIndex("PREHEAT_NOTE")], contents, nb, co,
                             extra.cet, conditions, decimal_separator_);
    if (!groups_.Shows(ColumnGroup::kCooling)) return true;
    if (fixed_cooling_) {
      if (out.cooling_stamp != cooling_stamp_) {
        for (const std::size_t column : kCoolingColumns) {
          out.CopyColumn(fixed_cooling_texts_, column);
        }
        out.cooling_stamp = cooling_stamp_;
      }
      return true;
    }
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
