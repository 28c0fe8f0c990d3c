#include "commands/batch_rows.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "calc/carbon_equivalents.h"
#include "calc/errors.h"
#include "calc/extended.h"
#include "calc/number_text.h"
#include "calc/preheat.h"
#include "commands/csv_writer.h"
#include "commands/json_writer.h"
#include "commands/xlsx_cells.h"

namespace cecalc {
namespace {

// A separator that is a plain printable character needs no escaping in
// either output; any other one sends the result texts through the writers.
bool SeparatorIsPlain(char separator, char field_separator) noexcept {
  const unsigned char c = static_cast<unsigned char>(separator);
  return c >= 0x20 && c < 0x7F && separator != field_separator && c != '"' && c != '\\';
}

constexpr std::size_t kResultsBytes = kReportLineCount * (kFormatBufferSize + 1);

// Formats the ten report values back to back at out, each after the byte
// lead unless it is zero; out must have room for kResultsBytes. Stores the
// length of each text (lead not counted) and returns the end.
char* WriteResults(const TCarbonEquivalents& results, char separator, char lead, char* out,
                   std::size_t (&lengths)[kReportLineCount]) {
  const std::array<double, kReportLineCount> values = ReportLineValues(results);
  const char* texts[kReportLineCount];
  for (std::size_t line = 0; line < kReportLineCount; ++line) {
    if (lead != 0) *out++ = lead;
    texts[line] = out;
    // Line 10 repeats the value of line 1 (and others may, by chance): an
    // equal double gives an equal text, a tenth of the formatting saved.
    if (line != 0 &&
        std::bit_cast<std::uint64_t>(values[line]) == std::bit_cast<std::uint64_t>(values[0])) {
      lengths[line] = lengths[0];
      std::memcpy(out, texts[0], lengths[line]);
    } else {
      lengths[line] = FormatNumberText(values[line], separator, out);
    }
    out += lengths[line];
  }
  return out;
}

// The ten texts of a row, back to back.
struct ResultTexts {
  char bytes[kResultsBytes];
  std::size_t lengths[kReportLineCount];

  ResultTexts(const TCarbonEquivalents& results, char separator) {
    WriteResults(results, separator, 0, bytes, lengths);
  }

  template <typename Visit>
  void ForEach(Visit visit) const {
    const char* text = bytes;
    for (std::size_t line = 0; line < kReportLineCount; ++line) {
      visit(line, std::string_view(text, lengths[line]));
      text += lengths[line];
    }
  }
};

// The JSON keys of the output columns, each after a comma.
const std::array<std::string, kOutputColumns.size()>& JsonOutputKeys() {
  static const std::array<std::string, kOutputColumns.size()> keys = [] {
    std::array<std::string, kOutputColumns.size()> k;
    for (std::size_t i = 0; i < kOutputColumns.size(); ++i) {
      k[i] = "," + JsonKey(kOutputColumns[i].name);
    }
    return k;
  }();
  return keys;
}

// Whether a text that did not read with a decimal comma reads with a
// decimal point.
bool ReadsWithDecimalPoint(std::string_view text) {
  return text.find('.') != std::string_view::npos && ReadNumberText(text, '.').ok;
}

}  // namespace

void ComputeRow(const BatchLayout& layout, const CsvRecord& record, TCarbonEquivalents& results,
                ExtraTexts& extras, std::string& error, bool& decimal_point,
                TElementContents* contents_out) {
  error.clear();
  decimal_point = false;
  const std::vector<std::string>& names = layout.names();
  if (record.fields.size() != names.size()) {
    error = std::to_string(record.fields.size()) + " fields where the header has " +
            std::to_string(names.size());
    if (record.fields.size() > names.size()) {
      // They have no column to go in: the error keeps them, as CSV.
      ByteBuffer beyond;
      const char separator = layout.field_separator();
      for (std::size_t c = names.size(); c < record.fields.size(); ++c) {
        if (c != names.size()) beyond.Append(separator);
        AppendCsvField(beyond, record.fields[c], separator);
      }
      error += "; not written in a column: ";
      error += beyond.view();
    }
    return;
  }
  if (record.problem != CsvProblem::kNone) {
    error = names[record.problem_field];
    error += ": ";
    error += CsvProblemText(record.problem);
    return;
  }
  FieldTexts texts;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    texts[i] = record.fields[layout.element_columns()[i]];
  }
  std::size_t field = 0;
  bool reading = true;
  try {
    const TElementContents contents =
        ReadElementContents(texts, layout.decimal_separator(), field, record.padding);
    reading = false;
    if (contents_out != nullptr) *contents_out = contents;
    results = CalcCarbonEquivalents(contents);
    if (layout.extras().enabled()) {
      constexpr std::size_t kNbField = 9;
      constexpr std::size_t kCoField = 11;
      layout.extras().Compute(record, layout.names(), contents, layout.element_columns()[kNbField],
                              layout.element_columns()[kCoField], extras, error);
    }
  } catch (const Exception& failure) {
    // A field's error names its column; an overflow of a formula belongs to
    // no column.
    if (reading) {
      error = names[layout.element_columns()[field]];
      error += ": ";
      decimal_point = layout.decimal_comma_from_semicolons() && ReadsWithDecimalPoint(texts[field]);
    }
    error += failure.Message();
  }
}

namespace {

void AppendCsvRow(const BatchLayout& layout, const CsvRecord& record,
                  const TCarbonEquivalents* results, const ExtraTexts& extras,
                  const std::string& error, ByteBuffer& out) {
  const std::size_t columns = layout.column_count();
  const char separator = layout.field_separator();
  if (record.plain && record.fields.size() == columns) {
    out.Append(record.raw);
  } else {
    for (std::size_t c = 0; c < columns; ++c) {
      if (c != 0) out.Append(separator);
      if (c < record.fields.size()) AppendCsvField(out, record.fields[c], separator);
    }
  }
  if (results == nullptr) {
    // Every output column but error, empty.
    const std::size_t empty = layout.output_column_count() - 1;
    std::memset(out.Reserve(empty), separator, empty);
    out.Commit(empty);
  } else if (SeparatorIsPlain(layout.decimal_separator(), separator)) {
    char* const start = out.Reserve(kResultsBytes);
    std::size_t lengths[kReportLineCount];
    char* const end = WriteResults(*results, layout.decimal_separator(), separator, start, lengths);
    out.Commit(static_cast<std::size_t>(end - start));
  } else {
    ResultTexts(*results, layout.decimal_separator())
        .ForEach([&out, separator](std::size_t, std::string_view text) {
          out.Append(separator);
          AppendCsvField(out, text, separator);
        });
  }
  if (results != nullptr) {
    // A number's text needs no quotes where the results' need none, nor the
    // preheat note where the field separator is none of its other
    // characters either.
    const bool plain_numbers = SeparatorIsPlain(layout.decimal_separator(), separator);
    const bool plain_note = plain_numbers && !MayStandInPreheatNote(separator);
    for (const std::size_t i : layout.shown_extras()) {
      if (plain_numbers && ExtraTexts::IsNumber(i)) {
        // The separator and every byte of the text's room at once.
        const ExtraTexts::NumberText& number = extras.numbers[i];
        char* const to = out.Reserve(1 + sizeof number.bytes);
        *to = separator;
        std::memcpy(to + 1, number.bytes, sizeof number.bytes);
        out.Commit(1 + number.size);
        continue;
      }
      out.Append(separator);
      if (plain_note && i == ExtraColumnIndex("PREHEAT_NOTE")) {
        out.Append(extras.texts[i]);
      } else {
        AppendCsvField(out, extras.Text(i), separator);
      }
    }
  }
  out.Append(separator);
  AppendCsvField(out, error, separator);
  out.Append(layout.line_end());
}

void AppendJsonRow(const BatchLayout& layout, const CsvRecord& record,
                   const TCarbonEquivalents* results, const ExtraTexts& extras,
                   const std::string& error, ByteBuffer& out) {
  const std::size_t columns = std::min(layout.column_count(), record.fields.size());
  out.Append('{');
  for (std::size_t c = 0; c < columns; ++c) {
    if (c != 0) out.Append(',');
    out.Append(layout.json_keys()[c]);
    AppendJsonString(out, record.fields[c]);
  }
  // Every record has at least one field, so every key below follows one.
  const std::array<std::string, kOutputColumns.size()>& keys = JsonOutputKeys();
  if (results != nullptr) {
    // JSON strings hold a comma as they are.
    if (SeparatorIsPlain(layout.decimal_separator(), '"')) {
      // Keys and values written straight into room taken once.
      static const std::size_t room = [&keys] {
        std::size_t bytes = 0;
        for (std::size_t line = 0; line < kReportLineCount; ++line) {
          bytes += keys[line].size() + kFormatBufferSize + 2;
        }
        return bytes;
      }();
      const std::array<double, kReportLineCount> values = ReportLineValues(*results);
      char* const start = out.Reserve(room);
      char* p = start;
      for (std::size_t line = 0; line < kReportLineCount; ++line) {
        p = std::copy(keys[line].begin(), keys[line].end(), p);
        *p++ = '"';
        p += FormatNumberText(values[line], layout.decimal_separator(), p);
        *p++ = '"';
      }
      out.Commit(static_cast<std::size_t>(p - start));
    } else {
      ResultTexts(*results, layout.decimal_separator())
          .ForEach([&](std::size_t line, std::string_view text) {
            out.Append(keys[line]);
            AppendJsonString(out, text);
          });
    }
    for (const std::size_t i : layout.shown_extras()) {
      out.Append(keys[kExtraColumnsBegin + i]);
      AppendJsonString(out, extras.Text(i));
    }
  }
  if (!error.empty()) {
    out.Append(keys.back());
    AppendJsonString(out, error);
  }
  out.Append("}\n");
}

// The input fields as read, the results as the digits the CSV prints (each
// cell holding the double nearest to them), and the words of the notes as
// text.
void AppendXlsxRow(const BatchLayout& layout, const CsvRecord& record,
                   const TCarbonEquivalents* results, const ExtraTexts& extras,
                   const std::string& error, ByteBuffer& out) {
  for (std::size_t c = 0; c < layout.column_count(); ++c) {
    if (c < record.fields.size()) {
      AppendXlsxText(out, record.fields[c]);
    } else {
      AppendXlsxEmpty(out);
    }
  }
  if (results == nullptr) {
    for (std::size_t c = 1; c < layout.output_column_count(); ++c) AppendXlsxEmpty(out);
  } else {
    const std::array<double, kReportLineCount> values = ReportLineValues(*results);
    char text[kFormatBufferSize];
    for (std::size_t line = 0; line < kReportLineCount; ++line) {
      const std::size_t length = FormatNumberText(values[line], '.', text);
      AppendXlsxNumber(out, std::string_view(text, length));
    }
    for (const std::size_t i : layout.shown_extras()) {
      if (!ExtraTexts::IsNumber(i)) {
        AppendXlsxText(out, extras.texts[i]);
      } else {
        const std::size_t length = FormatNumberText(extras.values[i], '.', text);
        AppendXlsxNumber(out, std::string_view(text, length));
      }
    }
  }
  AppendXlsxMessage(out, error);
  AppendXlsxRowEnd(out);
}

}  // namespace

void AppendRow(const BatchLayout& layout, const CsvRecord& record,
               const TCarbonEquivalents* results, const ExtraTexts& extras,
               const std::string& error, ByteBuffer& out) {
  if (layout.format() == OutputFormat::kCsv) {
    AppendCsvRow(layout, record, results, extras, error, out);
  } else if (layout.format() == OutputFormat::kXlsx) {
    AppendXlsxRow(layout, record, results, extras, error, out);
  } else {
    AppendJsonRow(layout, record, results, extras, error, out);
  }
}

RowTally ProcessRecords(const BatchLayout& layout, char* data, std::size_t size, ByteBuffer& out,
                        CsvRecord& scratch) {
  RowTally tally;
  CsvRecordParser parser(data, size, layout.field_separator());
  std::string error;
  TCarbonEquivalents results;
  ExtraTexts extras;
  bool decimal_point = false;
  scratch.padding = TextPadding::kReadAhead;
  while (parser.Next(scratch)) {
    ++tally.rows;
    ComputeRow(layout, scratch, results, extras, error, decimal_point, nullptr);
    const TCarbonEquivalents* row_results = nullptr;
    if (error.empty()) {
      row_results = &results;
    } else {
      ++tally.failed;
      if (decimal_point) ++tally.decimal_point_rows;
    }
    AppendRow(layout, scratch, row_results, extras, error, out);
  }
  return tally;
}

}  // namespace cecalc
