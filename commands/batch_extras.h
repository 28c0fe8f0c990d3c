// The extra columns of the batch mode with --extras: CET and CEN, and, when
// preheat inputs are given, PREHEAT_C and PREHEAT_NOTE; with cooling-time
// inputs T85_S, T85_HEAT_FLOW and T85_TRANSITION_MM, and with a target
// Q_MIN_KJ_MM, Q_MAX_KJ_MM and Q_HOLE_KJ_MM. Kept apart from the
// pipeline, which only asks for the column names and for one row's texts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calc/carbon_equivalents.h"
#include "calc/number_text.h"
#include "calc/preheat.h"
#include "commands/columns.h"
#include "commands/csv_reader.h"
#include "commands/welding_conditions.h"

namespace cecalc {

// Whether two column names are the same, ASCII letters compared without
// regard to case and every other byte exactly.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept;

// Whether a header's name is the name wanted, as header names are found:
// without the spaces around it (as the values are read), and
// EqualsIgnoringAsciiCase.
bool IsColumnNamed(std::string_view header_name, std::string_view wanted) noexcept;

// One row's extra texts, at ExtraColumnIndex of their columns; kept
// between rows so their storage is reused. A number's text is written in
// place, in numbers; a text column's is in texts.
struct ExtraTexts {
  struct NumberText {
    // Every byte set, so that a writer may copy them all at once.
    char bytes[kFormatBufferSize] = {};
    std::size_t size = 0;
    std::string_view view() const noexcept { return {bytes, size}; }
  };
  std::array<NumberText, kExtraColumnCount> numbers{};
  std::array<std::string, kExtraColumnCount> texts;
  // The double a number's text prints; meaningless for the other texts.
  std::array<double, kExtraColumnCount> values{};
  // Not 0: the cooling columns hold the texts that the run of this stamp
  // (BatchExtras) gives every row, so they need no copying again.
  std::uint64_t cooling_stamp = 0;

  static constexpr bool IsNumber(std::size_t column) noexcept {
    return kOutputColumns[kExtraColumnsBegin + column].kind == ColumnKind::kNumber;
  }
  // A column's text, of either kind.
  std::string_view Text(std::size_t column) const noexcept {
    return IsNumber(column) ? numbers[column].view() : std::string_view(texts[column]);
  }
  // Sets a number column's text, which must be shorter than
  // kFormatBufferSize (as every number's text is), and its value.
  void SetNumber(std::size_t column, std::string_view text, double value) noexcept;
  // Copies one column's text (and value) from another row's.
  void CopyColumn(const ExtraTexts& from, std::size_t column);
};

// Where a run's rows come from.
enum class BatchRowSource : unsigned char {
  kCsv,  // a CSV file: its condition columns win over the request
  // mill certificates: their columns (thickness_mm) serve only for a
  // condition the request asks for without giving it, and CERT_NOTE shows
  kCertificates,
};

class BatchExtras {
 public:
  BatchExtras() = default;
  // Finds the input columns of the conditions (kConditionTable) among the
  // header's names; a row's cell wins over the request's condition (for
  // BatchRowSource::kCsv). Raises BatchError for a repeated input column. The
  // cells are read with decimal_separator; the request was read already.
  BatchExtras(const ExtrasRequest& request, const std::vector<std::string>& names,
              char decimal_separator, std::string_view input_name,
              BatchRowSource input = BatchRowSource::kCsv);

  bool enabled() const noexcept { return enabled_; }
  // The column groups shown: the report's and error, then kExtras with
  // --extras, kPreheat where there are preheat inputs, kCooling where there
  // are cooling-time inputs (which need the preheat's too, so kPreheat
  // with it), and kWindow with --t85-target.
  const ColumnGroups& groups() const noexcept { return groups_; }

  // Fills the texts of the shown extra columns of a row whose composition
  // was read without error, or returns false with error set to why the row
  // fails. Nb and Co, which the composition does not keep, are read from
  // their columns.
  bool Compute(const CsvRecord& record, const std::vector<std::string>& names,
               const TElementContents& contents, std::size_t nb_column, std::size_t co_column,
               ExtraTexts& out, std::string& error) const;

 private:
  bool enabled_ = false;
  ColumnGroups groups_;
  char decimal_separator_ = '.';
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // Per condition, the input column that gives it, or kNone.
  std::array<std::size_t, kConditionCount> columns_{};
  WeldingRequest request_;

  // Where no input column gives a condition, every row takes the request's,
  // and what depends on the conditions alone is worked out once: the
  // preheat's terms, and the texts of the cooling columns (at the places
  // of their columns; cooling_stamp_ tells rows' texts that hold them).
  bool fixed_preheat_ = false;
  WeldingConditions fixed_conditions_;
  PreheatTerms fixed_terms_{};
  bool fixed_cooling_ = false;
  std::uint64_t cooling_stamp_ = 0;
  ExtraTexts fixed_cooling_texts_;
  // Works out what is fixed, after the columns were found.
  void FixConditions(const std::vector<std::string>& names);

  // A condition's value for a row: its cell's, read as its row reads it, or
  // the request's. Returns false with error set when it has none; failing
  // is set to the column a raised error belongs to.
  bool Input(Condition condition, const CsvRecord& record, const std::vector<std::string>& names,
             ConditionValue& value, std::string& error, std::string_view& failing) const;
  // Sets error to why a row lacks a condition (what), naming its column
  // and the request's way to give it; returns false.
  bool Missing(Condition condition, const std::vector<std::string>& names, std::string_view what,
               std::string& error) const;
  // The cooling time of a row whose preheat inputs were read, into the
  // cooling columns; false with error set when the row fails. failing is
  // set to the input a raised error belongs to.
  bool ComputeCooling(const CsvRecord& record, const std::vector<std::string>& names,
                      double thickness_mm, double heat_input_kj_mm, ExtraTexts& out,
                      std::string& error, std::string_view& failing) const;
};

}  // namespace cecalc
