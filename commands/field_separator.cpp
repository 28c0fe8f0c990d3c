#include "commands/field_separator.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "commands/batch_extras.h"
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

// Whether every whole four-byte unit of line is a character of UTF-32, LE
// or BE, other than U+0000, which no text's first line holds.
bool LooksLikeUtf32(std::string_view line) {
  const std::size_t units = line.size() / 4;
  if (units == 0) return false;
  for (const bool little_endian : {true, false}) {
    bool all = true;
    for (std::size_t i = 0; i < units && all; ++i) {
      const std::string_view unit = line.substr(4 * i, 4);
      const auto byte = [&](std::size_t n) {
        return static_cast<unsigned char>(unit[little_endian ? n : 3 - n]);
      };
      all = byte(3) == 0 && byte(2) <= 0x10 && (byte(0) | byte(1) | byte(2)) != 0;
    }
    if (all) return true;
  }
  return false;
}

// Whether the NULs of line are the high halves of UTF-16 units: all on one
// side of the pairs, and in a good share of them, as where the text is
// mostly ASCII. A NUL or two elsewhere is binary data.
bool LooksLikeUtf16(std::string_view line) {
  std::array<std::size_t, 2> nuls{};
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\0') ++nuls[i % 2];
  }
  const std::size_t pairs = (line.size() + 1) / 2;
  const std::size_t high = std::max(nuls[0], nuls[1]);
  return std::min(nuls[0], nuls[1]) == 0 && 4 * high >= pairs;
}

// Why an input whose first line is this is no CSV text, with what to do,
// or empty for one that may be. The formats a spreadsheet user is likely
// to hand over by mistake are named, each with its way to CSV.
std::string NotTextProblem(std::string_view line) {
  constexpr std::string_view kUtf16 =
      "the input seems to be UTF-16 (a spreadsheet's \"Unicode text\"); save it as \"CSV "
      "UTF-8\", or convert it, for example with iconv -f UTF-16 -t UTF-8";
  constexpr std::string_view kUtf32 =
      "the input seems to be UTF-32; save it as \"CSV UTF-8\", or convert it, for example with "
      "iconv -f UTF-32 -t UTF-8";
  if (line.starts_with("PK\x03\x04")) {
    return "the input is a zip archive, such as an .xlsx workbook, not CSV; save the sheet as "
           "\"CSV UTF-8\", or convert it, for example with xlsx2csv heats.xlsx | cecalc-cli --csv";
  }
  if (line.starts_with("\x1F\x8B")) {
    return "the input is compressed with gzip; decompress it first, for example with gunzip -c "
           "heats.csv.gz | cecalc-cli --csv";
  }
  // UTF-32 LE starts with the mark of UTF-16 LE and two NULs.
  using namespace std::string_view_literals;
  if (line.starts_with("\xFF\xFE\0\0"sv) || line.starts_with("\0\0\xFE\xFF"sv)) {
    return std::string(kUtf32);
  }
  if (line.starts_with("\xFF\xFE") || line.starts_with("\xFE\xFF")) return std::string(kUtf16);
  if (line.find('\0') == std::string_view::npos) return {};
  // An ASCII name has three NULs beside every letter in UTF-32, one in
  // UTF-16.
  if (LooksLikeUtf32(line)) return std::string(kUtf32);
  if (LooksLikeUtf16(line)) return std::string(kUtf16);
  return "the input is binary data, not CSV text (its first line holds NUL bytes); save the "
         "table as \"CSV UTF-8\"";
}

// The separator an Excel "sep=X" line names, or 0 for a line that is none.
// Excel takes "sep=" in any case and with spaces after it, and the line may
// come quoted from a program that wrote it as a CSV field.
char SepLineSeparator(std::string_view line) {
  const auto drop_trailing_spaces = [](std::string_view& text) {
    while (text.ends_with(' ')) text.remove_suffix(1);
  };
  drop_trailing_spaces(line);
  if (line.size() >= 2 && line.starts_with('"') && line.ends_with('"')) {
    line = line.substr(1, line.size() - 2);
  }
  if (line.size() != 5 || !EqualsIgnoringAsciiCase(line.substr(0, 4), "sep=") ||
      kFieldSeparators.find(line[4]) == std::string_view::npos) {
    return 0;
  }
  return line[4];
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
  if (const std::string problem = NotTextProblem(first_line); !problem.empty()) {
    throw BatchError(prefix + problem);
  }
  std::string_view line = first_line;
  if (line.ends_with('\r')) line.remove_suffix(1);
  FieldSeparatorChoice choice;
  if (const char named = SepLineSeparator(line); named != 0) {
    choice.sep_line = true;
    choice.separator = named;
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

char DecimalFromOption(std::string_view text) noexcept {
  if (text == "comma") return ',';
  if (text == "point") return '.';
  return 0;
}

std::string DecimalProblem(std::string_view name, std::string_view text) {
  return std::string(name) + " needs comma or point, not '" + std::string(text) + "'";
}

std::string SeparatorProblem(std::string_view name, std::string_view text) {
  return std::string(name) + " needs comma, semicolon or tab, not '" + std::string(text) + "'";
}

}  // namespace cecalc
