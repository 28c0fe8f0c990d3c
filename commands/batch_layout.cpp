#include "commands/batch_layout.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "commands/csv_writer.h"
#include "commands/io.h"
#include "commands/json_writer.h"
#include "commands/xlsx_cells.h"

namespace cecalc {
namespace {

std::string Quoted(std::string_view name) { return "'" + std::string(name) + "'"; }

constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);

// Line ends of CR alone read as one long record with CRs in its fields, and
// CR CR LF as records whose last field ends in CR; either way the header
// shows it first.
void CheckLineEnds(const CsvRecord& header, const std::string& prefix) {
  if (!header.bare_cr) return;
  if (header.crlf && !header.fields.empty() && header.fields.back().ends_with('\r')) {
    throw BatchError(prefix +
                     "the header row ends in CR CR LF (a file converted to CR LF twice?); lines "
                     "must end in LF or CR LF");
  }
  throw BatchError(prefix +
                   "the header row holds a CR that ends no line, so the lines seem to end in CR "
                   "alone; they must end in LF or CR LF");
}

std::array<std::size_t, kFieldCount> FindElementColumns(const std::vector<std::string>& names,
                                                        const std::string& prefix) {
  std::array<std::size_t, kFieldCount> columns;
  columns.fill(kNoColumn);
  for (std::size_t column = 0; column < names.size(); ++column) {
    for (std::size_t field = 0; field < kFieldCount; ++field) {
      if (!IsColumnNamed(names[column], kFieldSymbols[field])) continue;
      if (columns[field] != kNoColumn) {
        throw BatchError(prefix + "the element column " + std::string(kFieldSymbols[field]) +
                         " is repeated: columns " + std::to_string(columns[field] + 1) + " (" +
                         Quoted(names[columns[field]]) + ") and " + std::to_string(column + 1) +
                         " (" + Quoted(names[column]) + ")");
      }
      columns[field] = column;
    }
  }
  for (std::size_t field = 0; field < kFieldCount; ++field) {
    if (columns[field] == kNoColumn) {
      throw BatchError(prefix + "the header row has no column " +
                       std::string(kFieldSymbols[field]) +
                       "; it must name the columns C, Mn, Si, Ni, Cr, Mo, V, Cu, B, Nb, P and Co");
    }
  }
  return columns;
}

// A CSV reader keeps both of two columns of one name, so a repeated input
// name loses nothing there; but a column named like a result would make
// the output's own columns ambiguous (think of a run on its own output).
void CheckCsvNames(const std::vector<std::string>& names, const ColumnGroups& groups,
                   const std::string& prefix) {
  for (std::size_t column = 0; column < names.size(); ++column) {
    if (!IsOutputColumn(names[column], groups)) continue;
    throw BatchError(prefix + "the column name " + Quoted(names[column]) + " (column " +
                     std::to_string(column + 1) +
                     ") is also an output column; CSV output needs the result and error names "
                     "once, so rename or drop that column");
  }
}

// A JSON object keeps one value per key, so two names that are written as
// the same key would lose a column. Keys are compared as written, after
// bytes that are not UTF-8 have become U+FFFD.
void CheckJsonKeys(const std::vector<std::string>& names, const std::vector<std::string>& keys,
                   const ColumnGroups& groups, const std::string& prefix) {
  std::unordered_map<std::string_view, std::size_t> seen;
  seen.reserve(keys.size());
  for (std::size_t column = 0; column < keys.size(); ++column) {
    const auto [found, added] = seen.emplace(keys[column], column);
    if (added) continue;
    const std::string& other = names[found->second];
    if (other == names[column]) {
      throw BatchError(prefix + "the column name " + Quoted(names[column]) +
                       " is repeated; JSON Lines output needs every name once");
    }
    throw BatchError(prefix + "the column names of columns " + std::to_string(found->second + 1) +
                     " and " + std::to_string(column + 1) + " are the same once written as JSON (" +
                     keys[column].substr(0, keys[column].size() - 1) +
                     ": bytes that are not UTF-8 become U+FFFD); JSON Lines output needs every "
                     "name once");
  }
  for (std::size_t column = 0; column < names.size(); ++column) {
    if (!IsOutputColumn(names[column], groups)) continue;
    throw BatchError(prefix + "the column name " + Quoted(names[column]) +
                     " is also an output column; JSON Lines output needs every name once");
  }
}

// The JSON keys of the columns. A spreadsheet writes its empty columns with
// empty names, and two of them would be one key "": where there are more
// than one, each is keyed by its column number ("column 14"), counted on
// from " (2)" where a named column holds that key already.
std::vector<std::string> JsonKeys(const std::vector<std::string>& names) {
  std::vector<std::string> keys;
  keys.reserve(names.size());
  for (const std::string& name : names) keys.push_back(JsonKey(name));
  if (std::count(names.begin(), names.end(), std::string()) < 2) return keys;
  std::unordered_set<std::string> taken;
  for (std::size_t column = 0; column < names.size(); ++column) {
    if (!names[column].empty()) taken.insert(keys[column]);
  }
  for (std::size_t column = 0; column < names.size(); ++column) {
    if (!names[column].empty()) continue;
    const std::string number = "column " + std::to_string(column + 1);
    std::string key = JsonKey(number);
    for (unsigned suffix = 2; taken.contains(key); ++suffix) {
      key = JsonKey(number + " (" + std::to_string(suffix) + ")");
    }
    taken.insert(key);
    keys[column] = std::move(key);
  }
  return keys;
}

}  // namespace

bool IsOutputColumn(std::string_view name, const ColumnGroups& groups) {
  return std::any_of(kOutputColumns.begin(), kOutputColumns.end(), [&](const OutputColumn& c) {
    return groups.Shows(c.group) && c.name == name;
  });
}

std::string JsonKey(std::string_view name) {
  ByteBuffer key;
  AppendJsonString(key, name);
  key.Append(':');
  return std::string(key.view());
}

BatchLayout::BatchLayout(const CsvRecord& header, OutputFormat format, char decimal_separator,
                         std::string_view input_name, const ExtrasRequest& extras,
                         char field_separator, BatchRowSource input)
    : format_(format),
      decimal_separator_(decimal_separator),
      field_separator_(field_separator),
      line_end_(header.crlf ? "\r\n" : "\n") {
  const std::string prefix = std::string(input_name) + ": ";
  CheckLineEnds(header, prefix);
  if (header.problem != CsvProblem::kNone) {
    throw BatchError(prefix + "the header row has " + std::string(CsvProblemText(header.problem)) +
                     " (column " + std::to_string(header.problem_field + 1) + ")");
  }
  names_.assign(header.fields.begin(), header.fields.end());
  element_columns_ = FindElementColumns(names_, prefix);
  extras_ = BatchExtras(extras, names_, decimal_separator, input_name, input);
  for (std::size_t i = 0; i < kExtraColumnCount; ++i) {
    if (extras_.groups().Shows(kOutputColumns[kExtraColumnsBegin + i].group)) {
      shown_extras_.push_back(i);
    }
  }
  if (format_ != OutputFormat::kJsonLines) {
    CheckCsvNames(names_, extras_.groups(), prefix);
  } else {
    json_keys_ = JsonKeys(names_);
    CheckJsonKeys(names_, json_keys_, extras_.groups(), prefix);
  }
}

void BatchLayout::AppendHeader(ByteBuffer& out) const {
  if (format_ == OutputFormat::kXlsx) {
    for (const std::string& name : names_) AppendXlsxText(out, name);
    for (const OutputColumn& column : kOutputColumns) {
      if (extras_.groups().Shows(column.group)) AppendXlsxText(out, column.name);
    }
    AppendXlsxRowEnd(out);
    return;
  }
  if (format_ != OutputFormat::kCsv) return;
  if (!first_line_.empty()) {
    out.Append(first_line_);
    out.Append(line_end_);
  }
  for (std::size_t c = 0; c < names_.size(); ++c) {
    if (c != 0) out.Append(field_separator_);
    AppendCsvField(out, names_[c], field_separator_);
  }
  for (const OutputColumn& column : kOutputColumns) {
    if (!extras_.groups().Shows(column.group)) continue;
    out.Append(field_separator_);
    out.Append(column.name);
  }
  out.Append(line_end_);
}

}  // namespace cecalc
