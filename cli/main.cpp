// cecalc-cli: the Calculate command from the command line.
//
//   cecalc-cli C Mn Si Ni Cr Mo V Cu B Nb P Co
//
// Each argument is one field text, passed on exactly as given. Arguments
// beginning with "--" are options ("--" alone ends them), so "-1" and "-.5"
// are numbers, not options.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "calc/errors.h"
#include "calc/extended.h"
#include "calc/number_text.h"
#include "calc/report.h"

namespace {

constexpr std::string_view kUsage =
    "usage: cecalc-cli C Mn Si Ni Cr Mo V Cu B Nb P Co\n"
    "\n"
    "Prints the ten carbon-equivalent report lines for one steel composition.\n"
    "Give the twelve element contents in mass percent, in the order above;\n"
    "each text is read exactly as given (leading and trailing spaces allowed).\n"
    "The decimal separator is the one of the user's locale.\n"
    "\n"
    "options:\n"
    "  --help   show this text and exit\n"
    "  --       end of options; everything after it is a field text\n"
    "\n"
    "exit status: 0 report printed, 1 a field or a result is invalid, 2 usage error\n";

void Write(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

int UsageError(std::string_view problem) {
  Write(stderr, "cecalc-cli: ");
  Write(stderr, problem);
  Write(stderr, "\n\n");
  Write(stderr, kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  cecalc::SetStartupFloatingPointMode();
  cecalc::ReadRegionalSettings();

  std::vector<std::string_view> fields;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options_ended || !arg.starts_with("--")) {
      fields.push_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg == "--help") {
      Write(stdout, kUsage);
      return 0;
    } else {
      return UsageError("unknown option '" + std::string(arg) + "'");
    }
  }
  if (fields.size() != cecalc::kFieldCount) {
    return UsageError("expected 12 element contents, got " + std::to_string(fields.size()));
  }

  cecalc::FieldTexts texts;
  std::copy(fields.begin(), fields.end(), texts.begin());
  std::string report;
  try {
    report = cecalc::CalculateCommand(texts);
  } catch (const cecalc::Exception& error) {
    Write(stderr, "cecalc-cli: " + error.Message() + "\n");
    return 1;
  }
  for (char& c : report) {
    if (c == '\r') c = '\n';
  }
  report += '\n';
  Write(stdout, report);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
