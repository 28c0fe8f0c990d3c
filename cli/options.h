// The options of cecalc-cli, declared once. The parser, the --help text and
// a test that holds the bash completion and the manual page to it all read
// kOptionTable, so none of them can list an option the program lacks or
// miss one it has.
//
// To add an option of the program: give it a name in Option (before kCount)
// and a row in kProgramOptions, in the order --help lists them; read it with
// CommandLine::Value or CommandLine::Has; then add it to
// data/cecalc-cli.bash and data/cecalc-cli.1.in, which the test checks. A
// welding condition is a row of kConditionTable instead
// (commands/welding_conditions.h), and becomes an option from there.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/welding_conditions.h"

namespace cecalc {

// The options of the program itself; the welding conditions' options come
// from kConditionTable.
enum class Option : unsigned char {
  kHelp,
  kVersion,
  kCsv,
  kCertificates,
  kBelowLimit,
  kJson,
  kXlsx,
  kJobs,
  kSeparator,
  kDecimal,
  kExtras,
  kCount
};

inline constexpr std::size_t kOptionCount = static_cast<std::size_t>(Option::kCount);
inline constexpr std::size_t kOptionRowCount = kOptionCount + kConditionCount;

// A row of the option table.
struct OptionRow {
  std::string_view name;        // "--thickness"
  std::string_view short_name;  // "-h", or empty
  std::string_view value_name;  // "MM"; empty for an option that takes no value
  // What --help says, lines separated by "\n"; they are indented there.
  std::string_view help;
  // Where the parser keeps the value: the Option of that number, or from
  // kOptionCount on the Condition that many places further.
  std::size_t slot;
};

inline constexpr std::array<OptionRow, kOptionCount> kProgramOptions = {{
    {"--help", "-h", "", "show this text and exit", 0},
    {"--version", "", "", "show the version and exit", 1},
    {"--csv", "", "", "batch mode, as above", 2},
    {"--certificates", "", "",
     "batch mode on EN 10168 mill certificates (JSON or XML), as above:\n"
     "the PATHs are files, or folders whose .json and .xml files are read\n"
     "in name order; one row per chemical analysis",
     3},
    {"--below-limit", "", "MODE",
     "with --certificates: a content given below a limit (\"<0.002\")\n"
     "counts at the limit (limit, the default) or as zero (zero)",
     4},
    {"--json", "", "", "with --csv or --certificates: write JSON Lines, one object per row", 5},
    {"--xlsx", "", "FILE",
     "with --csv or --certificates: write the results to FILE as an\n"
     ".xlsx workbook, the results as number cells, in place of standard\n"
     "output",
     6},
    {"--jobs", "", "N",
     "with --csv or --certificates: compute on N threads, 1 to 256\n"
     "(default: one per core)",
     7},
    {"--separator", "", "SEP",
     "with --csv: the fields are separated by SEP, comma, semicolon or\n"
     "tab (default: found from the header row, or from an Excel \"sep=;\"\n"
     "first line); the output uses the same. Between semicolons the\n"
     "numbers have a decimal comma, as spreadsheets write them. With\n"
     "--certificates: the output's separator (default: comma)",
     8},
    {"--decimal", "", "MARK",
     "with --csv: the numbers of the rows have a decimal MARK, comma or\n"
     "point, and the results are written with it (default: a comma\n"
     "between semicolons, else the locale's; option values keep the\n"
     "locale's). With --certificates: the output's decimal mark",
     9},
    {"--extras", "", "",
     "also CET (EN 1011-2) and CEN (Yurioka); with --csv the columns\n"
     "CET and CEN after CE_BRITISH",
     10},
}};

// Every option, in the order --help lists them: the program's, then one per
// welding condition.
inline constexpr std::array<OptionRow, kOptionRowCount> kOptionTable = [] {
  std::array<OptionRow, kOptionRowCount> rows{};
  std::size_t i = 0;
  for (const OptionRow& row : kProgramOptions) rows[i++] = row;
  for (const ConditionRow& row : kConditionTable) {
    rows[i] = {row.option, "", row.value_name, row.help, i};
    ++i;
  }
  return rows;
}();

static_assert(
    [] {
      for (std::size_t i = 0; i < kOptionTable.size(); ++i) {
        if (kOptionTable[i].slot != i) return false;
      }
      return true;
    }(),
    "kProgramOptions holds the options in the order of Option");

// Where a name is in the table, or nullptr.
const OptionRow* FindOption(std::string_view name) noexcept;

// The options and operands of one command line, as given.
struct CommandLine {
  // Per option: its value, or "" for one that takes none; nothing when the
  // option was not given.
  std::array<std::optional<std::string>, kOptionCount> values;
  // The welding conditions' options, as given.
  ConditionTexts conditions;
  // The arguments that are no option: field texts, or the FILE.
  std::vector<std::string> operands;
  // All the arguments, "--" included.
  std::size_t argument_count = 0;

  bool Has(Option id) const noexcept { return values[static_cast<std::size_t>(id)].has_value(); }
  const std::optional<std::string>& Value(Option id) const noexcept {
    return values[static_cast<std::size_t>(id)];
  }
};

// What reading the arguments gave: a command line, or the one-line reason
// why it is a usage error.
struct ParsedCommandLine {
  CommandLine line;
  std::string usage_error;  // empty when the arguments are well formed
};

// Reads the arguments after the program's name. "--NAME VALUE" and
// "--NAME=VALUE" give a value, where VALUE of the first is no option of the
// table (that is a value left out); "--" ends the options, so that
// everything after it is an operand; other arguments beginning with "--"
// must be options from the table, each given at most once, and "-h" is
// --help. Anything else, "-1" and "-.5" among them, is an operand. --help
// stops the reading: what follows it is not looked at; a --version before
// it is a usage error, as --version takes no other arguments.
ParsedCommandLine ParseCommandLine(std::span<const std::string_view> args);

// The whole --help text: the usage lines, what the program does, the
// options from the table, and the exit status.
std::string HelpText();

// What a usage error prints: the reason and where to read more.
std::string UsageErrorText(std::string_view reason);

}  // namespace cecalc
