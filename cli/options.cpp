#include "cli/options.h"

namespace cecalc {
namespace {

constexpr std::string_view kUsageLines =
    "usage: cecalc-cli C Mn Si Ni Cr Mo V Cu B Nb P Co\n"
    "       cecalc-cli --csv [--json] [--jobs N] [--separator SEP] [FILE]\n"
    "       cecalc-cli --extras [PREHEAT] C Mn Si Ni Cr Mo V Cu B Nb P Co\n"
    "       cecalc-cli --csv --extras [PREHEAT] [--json] [--jobs N] [FILE]\n"
    "       cecalc-cli --certificates [--extras [PREHEAT]] [--json] PATH...\n"
    "PREHEAT: --thickness MM --hydrogen ML\n"
    "         (--heat-input KJMM | --arc V:A:MM_PER_S:PROCESS)\n";

constexpr std::string_view kDescription =
    "\n"
    "Prints the ten carbon-equivalent report lines for one steel composition.\n"
    "Give the twelve element contents in mass percent, in the order above;\n"
    "each text is read exactly as given (leading and trailing spaces allowed).\n"
    "The decimal separator is the one of the user's locale.\n"
    "\n"
    "With --csv, reads compositions as CSV from FILE (standard input without\n"
    "FILE or with -) and writes CSV to standard output. The header row names\n"
    "the columns; C Mn Si Ni Cr Mo V Cu B Nb P Co are found by name, in any\n"
    "order and case, and other columns are passed through. Each row gets the\n"
    "columns CE_IIW CEQ_JIS_WES PCM CE_ASM CE_ASM_QUENCHED CE_US_NAVY CE_AWS\n"
    "CE_SOVIET CE_CZECH CE_BRITISH, or, when it fails, the reason in error.\n"
    "\n"
    "With --certificates, reads EN 10168 mill certificates (JSON or XML) and\n"
    "writes the same output, one row per chemical analysis, with the columns\n"
    "file certificate heat designation product thickness_mm analysis and the\n"
    "twelve contents first, and CERT_NOTE (what the reading assumed: elements\n"
    "not reported count as 0, values below a limit at the limit; contents\n"
    "outside the certificate's range; declared equivalents that differ) before\n"
    "error. The certificate's thickness serves the preheat without --thickness.\n"
    "\n"
    "options (an option's value may also be given as --NAME=VALUE):\n";

constexpr std::string_view kEpilogue =
    "  --         end of options; everything after it is a field text or FILE\n"
    "\n"
    "exit status: 0 report printed, 1 a field or a result is invalid, 2 usage or\n"
    "             output error\n"
    "with --csv:  0 every row computed, 1 some row failed (the count goes to\n"
    "             standard error), 2 usage, header, input or output error\n"
    "with --certificates: the same; a file that cannot be read is a failed row\n";

// Where the help of an option starts, as in the usage lines of GNU tools.
constexpr std::size_t kHelpColumn = 13;

void AppendOptionHelp(std::string& text, const OptionRow& row) {
  std::string head = "  " + std::string(row.name);
  if (!row.value_name.empty()) head += " " + std::string(row.value_name);
  if (!row.short_name.empty()) head += ", " + std::string(row.short_name);
  text += head;
  if (head.size() + 1 < kHelpColumn) {
    text.append(kHelpColumn - head.size(), ' ');
  } else {
    text += '\n';
    text.append(kHelpColumn, ' ');
  }
  for (const char c : row.help) {
    text += c;
    if (c == '\n') text.append(kHelpColumn, ' ');
  }
  text += '\n';
}

// Whether an argument is an option of the table, as "--hydrogen 5" is: after
// an option that needs a value, it means the value was left out, not that
// "--hydrogen" is the value.
bool NamesAnOption(std::string_view arg) noexcept {
  return (arg.starts_with("--") || arg == "-h") &&
         FindOption(arg.substr(0, arg.find('='))) != nullptr;
}

}  // namespace

const OptionRow* FindOption(std::string_view name) noexcept {
  for (const OptionRow& row : kOptionTable) {
    if (row.name == name || (!row.short_name.empty() && row.short_name == name)) return &row;
  }
  return nullptr;
}

ParsedCommandLine ParseCommandLine(std::span<const std::string_view> args) {
  ParsedCommandLine parsed;
  CommandLine& line = parsed.line;
  line.argument_count = args.size();
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (options_ended || !(arg.starts_with("--") || arg == "-h")) {
      line.operands.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    const std::size_t equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    const OptionRow* row = FindOption(name);
    if (row == nullptr) {
      parsed.usage_error = "unknown option '" + std::string(name) + "'";
      return parsed;
    }
    std::optional<std::string>& value = row->slot < kOptionCount
                                            ? line.values[row->slot]
                                            : line.conditions.texts[row->slot - kOptionCount];
    if (value) {
      parsed.usage_error = std::string(row->name) + " is given more than once";
      return parsed;
    }
    if (row->value_name.empty()) {
      if (equals != std::string_view::npos) {
        parsed.usage_error = std::string(row->name) + " takes no value";
        return parsed;
      }
      value.emplace();
      if (row->slot == static_cast<std::size_t>(Option::kHelp)) {
        // --version stands alone: with --help after it, it is not alone.
        if (line.Has(Option::kVersion)) parsed.usage_error = "--version takes no other arguments";
        return parsed;
      }
      continue;
    }
    if (equals != std::string_view::npos) {
      value.emplace(arg.substr(equals + 1));
    } else if (i + 1 < args.size() && !NamesAnOption(args[i + 1])) {
      value.emplace(args[++i]);
    } else {
      parsed.usage_error = std::string(row->name) + " needs a value";
      return parsed;
    }
  }
  return parsed;
}

std::string HelpText() {
  std::string text(kUsageLines);
  text += kDescription;
  for (const OptionRow& row : kOptionTable) AppendOptionHelp(text, row);
  text += kEpilogue;
  return text;
}

std::string UsageErrorText(std::string_view reason) {
  return "cecalc-cli: " + std::string(reason) + "\nTry 'cecalc-cli --help' for more information.\n";
}

}  // namespace cecalc
