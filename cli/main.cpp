// cecalc-cli: the Calculate command from the command line.
//
//   cecalc-cli [--extras [PREHEAT]] C Mn Si Ni Cr Mo V Cu B Nb P Co
//   cecalc-cli --csv [--json] [--jobs N] [--extras [PREHEAT]] [FILE]
//
// PREHEAT is --thickness MM --hydrogen ML and --heat-input KJMM or --arc.
//
// Each argument is one field text, passed on exactly as given. Arguments
// beginning with "--" are options ("--" alone ends them), so "-1" and "-.5"
// are numbers, not options. With --csv the program runs every row of a CSV
// file through the same command (cli/batch.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/errors.h"
#include "calc/extended.h"
#include "calc/report.h"
#include "cli/batch.h"
#include "cli/extras.h"
#include "cli/io.h"
#include "cli/progress.h"
#include "regional/regional_settings.h"

namespace {

constexpr std::string_view kUsage =
    "usage: cecalc-cli C Mn Si Ni Cr Mo V Cu B Nb P Co\n"
    "       cecalc-cli --csv [--json] [--jobs N] [FILE]\n"
    "       cecalc-cli --extras [PREHEAT] C Mn Si Ni Cr Mo V Cu B Nb P Co\n"
    "       cecalc-cli --csv --extras [PREHEAT] [--json] [--jobs N] [FILE]\n"
    "PREHEAT: --thickness MM --hydrogen ML (--heat-input KJMM | --arc V,A,MM_PER_S,PROCESS)\n"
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
    "options:\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "  --csv      batch mode, as above\n"
    "  --json     with --csv: write JSON Lines, one object per row\n"
    "  --jobs N   with --csv: compute on N threads (default: one per core)\n"
    "  --extras   also CET (EN 1011-2) and CEN (Yurioka); with --csv the columns\n"
    "             CET and CEN after CE_BRITISH\n"
    "  --thickness MM, --hydrogen ML, --heat-input KJMM\n"
    "             with --extras: the combined thickness in mm, the diffusible\n"
    "             hydrogen in ml/100 g and the heat input in kJ/mm, for the\n"
    "             EN 1011-2 method B minimum preheat, rounded up to a whole\n"
    "             degree Celsius, and what lies outside the method's range.\n"
    "             With --csv the columns PREHEAT_C and PREHEAT_NOTE follow;\n"
    "             the input columns thickness_mm, hydrogen_ml_100g and\n"
    "             heat_input_kj_mm, where a row has them, win over the options\n"
    "  --arc V,A,MM_PER_S,PROCESS\n"
    "             in place of --heat-input: arc voltage, current, travel speed\n"
    "             and ISO 4063 process number (111, 114, 121, 131, 135, 136,\n"
    "             138, 141, 15); \";\" between the values where the decimal\n"
    "             separator is \",\"\n"
    "  --         end of options; everything after it is a field text or FILE\n"
    "\n"
    "exit status: 0 report printed, 1 a field or a result is invalid, 2 usage or\n"
    "             output error\n"
    "with --csv:  0 every row computed, 1 some row failed (the count goes to\n"
    "             standard error), 2 usage, header, input or output error\n";

constexpr unsigned kMaxJobs = 256;

void Write(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

// Writes text to standard output and makes sure it got there: a report or
// a help text that is lost must not look like one that was written.
int WriteOutput(std::string_view text, std::string_view what) {
  Write(stdout, text);
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
  const int error = errno;
  Write(stderr,
        "cecalc-cli: cannot write the " + std::string(what) + ": " + std::strerror(error) + "\n");
  return 2;
}

// A standard descriptor that was closed is held by /dev/null opened the
// wrong way round, so that a write to standard output fails as it should
// instead of going into whatever file the program opens next.
void HoldClosedStandardDescriptors() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (held != -1 && held != fd) ::close(held);
  }
}

int UsageError(std::string_view problem) {
  Write(stderr, "cecalc-cli: ");
  Write(stderr, problem);
  Write(stderr, "\n\n");
  Write(stderr, kUsage);
  return 2;
}

std::optional<unsigned> ParseJobs(std::string_view text) {
  unsigned jobs = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, jobs);
  if (error != std::errc() || stop != end || jobs < 1 || jobs > kMaxJobs) return std::nullopt;
  return jobs;
}

void Fail(std::string_view message) {
  Write(stderr, "cecalc-cli: ");
  Write(stderr, message);
  Write(stderr, "\n");
}

int RunCsv(const std::vector<std::string_view>& files, bool json, std::optional<unsigned> jobs,
           const cecalc::ExtrasOptions& extras) {
  if (files.size() > 1) {
    return UsageError("--csv reads one FILE, got " + std::to_string(files.size()));
  }
  const std::string path(files.empty() ? "-" : files[0]);
  int fd = STDIN_FILENO;
  std::string name = "standard input";
  if (path != "-") {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      Fail("cannot open " + path + ": " + std::strerror(errno));
      return 2;
    }
    name = path;
  }

  struct stat input_status {};
  const bool input_known = ::fstat(fd, &input_status) == 0;
  // Appending the output to the input would have the run read its own rows
  // back until the disk is full.
  struct stat output_status {};
  if (input_known && S_ISREG(input_status.st_mode) && ::fstat(STDOUT_FILENO, &output_status) == 0 &&
      input_status.st_dev == output_status.st_dev && input_status.st_ino == output_status.st_ino) {
    std::string what = name;
    if (fd == STDIN_FILENO) {
      char target[4096];
      const ssize_t length = ::readlink("/proc/self/fd/0", target, sizeof target);
      if (length > 0 && static_cast<std::size_t>(length) < sizeof target) {
        what += " (" + std::string(target, static_cast<std::size_t>(length)) + ")";
      }
    }
    Fail(what +
         " is also standard output: the run would read its own output back; write the "
         "output to another file");
    return 2;
  }

  // The bar goes to a terminal only, and only when there is a size to
  // measure against; with the output on the same terminal it would only
  // break up the rows.
  std::optional<cecalc::ProgressMeter> progress;
  if (input_known && S_ISREG(input_status.st_mode) && ::isatty(STDERR_FILENO) == 1 &&
      ::isatty(STDOUT_FILENO) != 1) {
    progress.emplace(STDERR_FILENO, static_cast<std::uint64_t>(input_status.st_size));
  }

  cecalc::BatchOptions options;
  options.format = json ? cecalc::OutputFormat::kJsonLines : cecalc::OutputFormat::kCsv;
  options.decimal_separator = cecalc::DecimalSeparator();
  options.jobs = jobs.value_or(std::min(cecalc::UsableCpuCount(), kMaxJobs));
  options.input_name = name;
  options.progress = progress ? &*progress : nullptr;
  options.extras = extras;
  cecalc::FdSource input(fd, name);
  cecalc::FdSink output(STDOUT_FILENO);
  cecalc::RowTally tally;
  try {
    tally = cecalc::RunBatch(input, output, options);
  } catch (const std::exception& error) {
    if (progress) progress->Finish();
    Fail(error.what());
    return 2;
  }
  if (progress) progress->Finish();
  if (tally.failed != 0) {
    Fail(std::to_string(tally.failed) + " of " + std::to_string(tally.rows) + " rows failed");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  HoldClosedStandardDescriptors();
  cecalc::SetStartupFloatingPointMode();
  cecalc::ReadRegionalSettings();

  std::vector<std::string_view> fields;
  bool options_ended = false;
  bool csv = false;
  bool json = false;
  std::optional<unsigned> jobs;
  bool version = false;
  cecalc::ExtrasOptions extras;
  // --NAME VALUE or --NAME=VALUE; false when arg is not that option.
  std::string missing_value;
  const auto value_option = [&](std::string_view arg, std::string_view name, int& i,
                                std::optional<std::string>& value) {
    if (arg == name) {
      if (i + 1 >= argc) {
        missing_value = std::string(name);
        return true;
      }
      value = argv[++i];
      return true;
    }
    if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
      value = std::string(arg.substr(name.size() + 1));
      return true;
    }
    return false;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options_ended || !arg.starts_with("--")) {
      fields.push_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg == "--help") {
      return WriteOutput(kUsage, "help text");
    } else if (arg == "--version") {
      version = true;
    } else if (arg == "--csv") {
      csv = true;
    } else if (arg == "--json") {
      json = true;
    } else if (arg == "--extras") {
      extras.enabled = true;
    } else if (value_option(arg, "--thickness", i, extras.thickness) ||
               value_option(arg, "--hydrogen", i, extras.hydrogen) ||
               value_option(arg, "--heat-input", i, extras.heat_input) ||
               value_option(arg, "--arc", i, extras.arc)) {
      if (!missing_value.empty()) return UsageError(missing_value + " needs a value");
    } else if (arg == "--jobs" || arg.starts_with("--jobs=")) {
      std::string_view value;
      if (arg != "--jobs") {
        value = arg.substr(std::string_view("--jobs=").size());
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        return UsageError("--jobs needs a number");
      }
      jobs = ParseJobs(value);
      if (!jobs) {
        return UsageError("--jobs needs a whole number from 1 to " + std::to_string(kMaxJobs) +
                          ", not '" + std::string(value) + "'");
      }
    } else {
      return UsageError("unknown option '" + std::string(arg) + "'");
    }
  }
  if (version) {
    if (argc != 2) return UsageError("--version takes no other arguments");
    return WriteOutput("cecalc-cli " CECALC_VERSION "\n", "version");
  }
  if (extras.AnyPreheatInput() && !extras.enabled) {
    return UsageError("--thickness, --hydrogen, --heat-input and --arc work only with --extras");
  }
  if (extras.heat_input && extras.arc) {
    return UsageError("give the heat input either with --heat-input or with --arc, not both");
  }
  if (csv) return RunCsv(fields, json, jobs, extras);
  if (json || jobs) return UsageError("--json and --jobs work only with --csv");
  if (fields.size() != cecalc::kFieldCount) {
    return UsageError("expected 12 element contents, got " + std::to_string(fields.size()));
  }

  const bool preheat = extras.AnyPreheatInput();
  if (preheat && !(extras.thickness && extras.hydrogen && (extras.heat_input || extras.arc))) {
    return UsageError("the preheat needs --thickness, --hydrogen and --heat-input or --arc");
  }

  cecalc::FieldTexts texts;
  std::copy(fields.begin(), fields.end(), texts.begin());
  std::string report;
  try {
    report = cecalc::CalculateCommand(texts, cecalc::DecimalSeparator());
  } catch (const cecalc::Exception& error) {
    Write(stderr, "cecalc-cli: " + error.Message() + "\n");
    return 1;
  }
  for (char& c : report) {
    if (c == '\r') c = '\n';
  }
  report += '\n';
  if (extras.enabled) {
    const char separator = cecalc::DecimalSeparator();
    try {
      cecalc::TWeldingConditions conditions;
      if (preheat) {
        const cecalc::PreheatOptionValues values = cecalc::ReadPreheatOptions(extras, separator);
        for (const cecalc::OptionValue* value :
             {&values.thickness, &values.hydrogen, &values.heat_input}) {
          if (!value->error.empty()) throw cecalc::Exception(value->error);
        }
        conditions = {.thickness_mm = values.thickness.value,
                      .hydrogen_ml_100g = values.hydrogen.value,
                      .heat_input_kj_mm = values.heat_input.value};
      }
      report += cecalc::ExtrasLines(texts, preheat ? &conditions : nullptr, separator);
    } catch (const cecalc::Exception& error) {
      Write(stderr, "cecalc-cli: " + error.Message() + "\n");
      return 1;
    }
  }
  return WriteOutput(report, "report");
}
