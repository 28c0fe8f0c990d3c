// cecalc-cli: the Calculate command from the command line.
//
//   cecalc-cli C Mn Si Ni Cr Mo V Cu B Nb P Co
//   cecalc-cli --csv [--json] [--jobs N] [FILE]
//
// Each argument is one field text, passed on exactly as given. Arguments
// beginning with "--" are options ("--" alone ends them), so "-1" and "-.5"
// are numbers, not options. With --csv the program runs every row of a CSV
// file through the same command (cli/batch.h).
#include <fcntl.h>
#include <sched.h>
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
#include <thread>
#include <vector>

#include "calc/errors.h"
#include "calc/extended.h"
#include "calc/report.h"
#include "cli/batch.h"
#include "cli/io.h"
#include "cli/progress.h"
#include "regional/regional_settings.h"

namespace {

constexpr std::string_view kUsage =
    "usage: cecalc-cli C Mn Si Ni Cr Mo V Cu B Nb P Co\n"
    "       cecalc-cli --csv [--json] [--jobs N] [FILE]\n"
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
    "  --csv      batch mode, as above\n"
    "  --json     with --csv: write JSON Lines, one object per row\n"
    "  --jobs N   with --csv: compute on N threads (default: one per core)\n"
    "  --         end of options; everything after it is a field text or FILE\n"
    "\n"
    "exit status: 0 report printed, 1 a field or a result is invalid, 2 usage error\n"
    "with --csv:  0 every row computed, 1 some row failed (the count goes to\n"
    "             standard error), 2 usage, header, input or output error\n";

constexpr unsigned kMaxJobs = 256;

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

unsigned CoreCount() {
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
    const int count = CPU_COUNT(&cpus);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : count;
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

int RunCsv(const std::vector<std::string_view>& files, bool json, std::optional<unsigned> jobs) {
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

  // The bar goes to a terminal only, and only when there is a size to
  // measure against; with the output on the same terminal it would only
  // break up the rows.
  struct stat input_status {};
  std::optional<cecalc::ProgressMeter> progress;
  if (::fstat(fd, &input_status) == 0 && S_ISREG(input_status.st_mode) &&
      ::isatty(STDERR_FILENO) == 1 && ::isatty(STDOUT_FILENO) != 1) {
    progress.emplace(STDERR_FILENO, static_cast<std::uint64_t>(input_status.st_size));
  }

  cecalc::BatchOptions options;
  options.format = json ? cecalc::OutputFormat::kJsonLines : cecalc::OutputFormat::kCsv;
  options.jobs = jobs.value_or(std::min(CoreCount(), kMaxJobs));
  options.input_name = name;
  options.progress = progress ? &*progress : nullptr;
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
  cecalc::SetStartupFloatingPointMode();
  cecalc::ReadRegionalSettings();

  std::vector<std::string_view> fields;
  bool options_ended = false;
  bool csv = false;
  bool json = false;
  std::optional<unsigned> jobs;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options_ended || !arg.starts_with("--")) {
      fields.push_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg == "--help") {
      Write(stdout, kUsage);
      return 0;
    } else if (arg == "--csv") {
      csv = true;
    } else if (arg == "--json") {
      json = true;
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
  if (csv) return RunCsv(fields, json, jobs);
  if (json || jobs) return UsageError("--json and --jobs work only with --csv");
  if (fields.size() != cecalc::kFieldCount) {
    return UsageError("expected 12 element contents, got " + std::to_string(fields.size()));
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
  Write(stdout, report);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
