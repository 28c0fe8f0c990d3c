#include "commands/field_separator.h"

#include <array>
#include <cstddef>

#include "commands/io.h"

namespace cecalc {
namespace {

// Per separator of kFieldSeparators, how often the line holds it outside
// quoted fields.
std::array<std::size_t, kFieldSeparators.size()> CountSeparators(std::string_view line) {
  std::array<std::size_t, kFieldSeparators.size()> counts{};
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted) {
      const std::size_t which = kFieldSeparators.find(c);
      if (which != std::string_view::npos) ++counts[which];
    }
  }
  return counts;
}

}  // namespace

std::string_view SeparatorOptionName(char separator) noexcept {
  switch (separator) {
    case ',':
      return "comma";
    case ';':
      return "semicolon";
    case '\t':
      return "tab";
    default:
      return "";
  }
}

char SeparatorFromOption(std::string_view text) noexcept {
  for (const char separator : kFieldSeparators) {
    if (text == SeparatorOptionName(separator) || text == std::string_view(&separator, 1)) {
      return separator;
    }
  }
  return 0;
}

std::string SeparatorName(char separator) {
  if (separator == '\t') return "tab";
  return "'" + std::string(1, separator) + "'";
}

FieldSeparatorChoice ChooseFieldSeparator(std::string_view first_line, char given,
                                          const std::string& input_name,
                                          std::string_view option_name) {
  const std::string prefix = input_name + ": ";
  // UTF-16 starts with its byte order mark, and an ASCII name in it has a
  // NUL beside every letter.
  if (first_line.starts_with("\xFF\xFE") || first_line.starts_with("\xFE\xFF") ||
      first_line.find('\0') != std::string_view::npos) {
    throw BatchError(prefix +
                     "the input seems to be UTF-16 (a spreadsheet's \"Unicode text\"); save it as "
                     "\"CSV UTF-8\", or convert it, for example with iconv -f UTF-16 -t UTF-8");
  }
  std::string_view line = first_line;
  if (line.ends_with('\r')) line.remove_suffix(1);
  FieldSeparatorChoice choice;
  if (line.size() == 5 && (line.starts_with("sep=") || line.starts_with("SEP=")) &&
      kFieldSeparators.find(line[4]) != std::string_view::npos) {
    choice.sep_line = true;
    choice.separator = line[4];
    if (given != 0 && given != choice.separator) {
      throw BatchError(prefix + "the first line says the fields are separated by " +
                       SeparatorName(choice.separator) + ", but the option asks for " +
                       SeparatorName(given) + "; leave the option out");
    }
    return choice;
  }
  const std::array<std::size_t, kFieldSeparators.size()> counts = CountSeparators(line);
  if (given != 0) {
    choice.separator = given;
    const std::size_t asked = kFieldSeparators.find(given);
    if (asked != std::string_view::npos && counts[asked] == 0) {
      for (std::size_t other = 0; other < counts.size(); ++other) {
        if (counts[other] == 0) continue;
        throw BatchError(prefix + "the header row is one column that holds " +
                         SeparatorName(kFieldSeparators[other]) + " " +
                         std::to_string(counts[other]) + " times: its fields seem to be " +
                         "separated by " + SeparatorName(kFieldSeparators[other]) + ", not " +
                         SeparatorName(given) + "; give " + std::string(option_name) + " " +
                         std::string(SeparatorOptionName(kFieldSeparators[other])) + " or leave " +
                         std::string(option_name) + " out");
      }
    }
    return choice;
  }
  std::size_t best = 0;
  for (std::size_t which = 1; which < counts.size(); ++which) {
    if (counts[which] > counts[best]) best = which;
  }
  choice.separator = kFieldSeparators[best];
  return choice;
}

std::string SeparatorProblem(std::string_view name, std::string_view text) {
  return std::string(name) + " needs comma, semicolon or tab, not '" + std::string(text) + "'";
}

}  // namespace cecalc
