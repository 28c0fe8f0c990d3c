// Which character separates the fields of a CSV input: "," as RFC 4180 has
// it, ";" as spreadsheets write CSV where the decimal separator is ",", or a
// tab. Found from the header row, or given.
#pragma once

#include <string>
#include <string_view>

namespace cecalc {

struct FieldSeparatorChoice {
  char separator = ',';
  // The input starts with an Excel "sep=X" line, which names the separator
  // and is no header; the output starts with it as well.
  bool sep_line = false;
};

// The separators that are found or may be given.
inline constexpr std::string_view kFieldSeparators = ",;\t";

// Reads the first line of the input that is not empty (without its LF).
// given is the separator asked for, or 0 to find it: the one of
// kFieldSeparators that the line holds most often outside quotes (","
// when it holds none). A "sep=X" line names it, read as Excel reads it: in
// any case, with spaces after it, or quoted. Raises BatchError, naming
// input_name, for an input that is no CSV text (UTF-16 or UTF-32, a zip
// archive such as an .xlsx workbook, gzip, other binary data), saying
// which, and for a given separator that the header holds not once where it
// holds another; that message tells what to give, naming the option as
// option_name ("--separator", or the page's key).
FieldSeparatorChoice ChooseFieldSeparator(std::string_view first_line, char given,
                                          const std::string& input_name,
                                          std::string_view option_name);

// How the messages name a separator: "','", "';'", "tab".
std::string SeparatorName(char separator);

// The --separator values, which need no quoting from the shell: "comma",
// "semicolon", "tab". The characters themselves are taken too.
std::string_view SeparatorOptionName(char separator) noexcept;
// The separator of such a value, or 0 for a value that is none.
char SeparatorFromOption(std::string_view text) noexcept;
// Why a text is none of them, for the option or key name.
std::string SeparatorProblem(std::string_view name, std::string_view text);

// The decimal separator of the numbers in a file: "," where the fields are
// separated by ";", as spreadsheets write them, otherwise that of the
// locale.
inline constexpr char CellDecimalSeparator(char field_separator, char locale_decimal) noexcept {
  return field_separator == ';' ? ',' : locale_decimal;
}

// The --decimal values, which give the cells' decimal separator in place of
// CellDecimalSeparator's: "comma" and "point". The separator of such a
// value, or 0 for a value that is none.
char DecimalFromOption(std::string_view text) noexcept;
// Why a text is none of them, for the option or key name.
std::string DecimalProblem(std::string_view name, std::string_view text);

}  // namespace cecalc
