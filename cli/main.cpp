// cecalc-cli: the Calculate command from the command line.
//
//   cecalc-cli [--extras [CONDITIONS]] C Mn Si Ni Cr Mo V Cu B Nb P Co
//   cecalc-cli --csv [--json | --xlsx FILE] [--jobs N] [--separator SEP]
//              [--decimal MARK] [--extras [CONDITIONS]] [FILE]
//   cecalc-cli --certificates [--below-limit MODE] [--json | --xlsx FILE]
//              [--jobs N] [--extras [CONDITIONS]] PATH...
//
// CONDITIONS are the preheat's --thickness MM --hydrogen ML and
// --heat-input KJMM or --arc V:A:MM_PER_S:PROCESS, then the cooling time's
// --working-temperature T0 --joint NAME [--shape-factor F2]
// [--t85-target T1:T2] (commands/welding_conditions.h).
//
// Each argument is one field text, passed on exactly as given. Arguments
// beginning with "--" are options ("--" alone ends them; cli/options.h), so
// "-1" and "-.5" are numbers, not options. With --csv the program runs every
// row of a CSV file through the same command (commands/batch.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/extended.h"
#include "cli/command.h"
#include "cli/fd_io.h"
#include "cli/interrupt.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "commands/batch.h"
#include "commands/certificate_batch.h"
#include "commands/io.h"
#include "regional/regional_settings.h"
#include "xlsx/xlsx_writer.h"

namespace {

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

int UsageError(std::string_view reason) {
  Write(stderr, cecalc::UsageErrorText(reason));
  return 2;
}

void Fail(std::string_view message) {
  Write(stderr, "cecalc-cli: ");
  Write(stderr, message);
  Write(stderr, "\n");
}

int RunCsv(const cecalc::CommandLine& line, const cecalc::ExtrasRequest& extras) {
  const std::vector<std::string>& files = line.operands;
  const bool json = line.Has(cecalc::Option::kJson);
  const std::optional<unsigned> jobs = cecalc::JobsFromCommandLine(line);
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
  } else if (::isatty(STDIN_FILENO) == 1) {
    // Otherwise the run seems to hang.
    Fail(
        "reading CSV from the terminal: type the header row, then one row per line, and end "
        "with Ctrl-D (or give a FILE; see --help)");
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
  options.jobs = jobs.value_or(std::min(cecalc::UsableCpuCount(), cecalc::kMaxJobs));
  options.input_name = name;
  if (progress) {
    options.progress = [&progress](std::uint64_t rows, std::uint64_t bytes_done) {
      progress->Update(rows, bytes_done);
    };
  }
  options.extras = extras;
  options.field_separator = cecalc::FieldSeparatorFromCommandLine(line);
  options.choose_field_separator = true;
  options.cell_decimal_separator = cecalc::CellDecimalFromCommandLine(line);
  const std::optional<std::string>& xlsx = line.Value(cecalc::Option::kXlsx);
  if (xlsx) {
    options.format = cecalc::OutputFormat::kXlsx;
    // Creating the workbook empties the file before the input is read.
    struct stat workbook_status {};
    if (input_known && ::stat(xlsx->c_str(), &workbook_status) == 0 &&
        input_status.st_dev == workbook_status.st_dev &&
        input_status.st_ino == workbook_status.st_ino) {
      Fail(*xlsx + " is also the input: write the workbook to another file");
      return 2;
    }
  }
  // From here on, after the input is open (the opening of a pipe that has
  // no writer yet may wait): a signal stops the run between two blocks.
  cecalc::CatchInterrupts();
  options.stop = &cecalc::InterruptFlag();
  cecalc::FdSource input(fd, name, cecalc::InterruptFd());
  cecalc::FdSink output(STDOUT_FILENO);
  cecalc::RowTally tally;
  try {
    if (xlsx) {
      cecalc::XlsxSink workbook(*xlsx, {.stop = &cecalc::InterruptFlag(),
                                        .remove_on_stop = cecalc::RemoveOnInterrupt,
                                        .cannot_stop = cecalc::EndAtOnceOnInterrupt});
      tally = cecalc::RunBatch(input, workbook, options);
      workbook.Close();
      if (const auto [row, column] = workbook.FirstWindows1252Cell(); row != 0) {
        if (progress) progress->Finish();
        Fail(name +
             ": text that is not UTF-8 was read as Windows-1252 for the workbook (first in row " +
             std::to_string(row) + ", column " + std::to_string(column) +
             "); if the input is in another encoding, save it as CSV UTF-8");
      }
    } else {
      tally = cecalc::RunBatch(input, output, options);
    }
  } catch (const cecalc::RunInterrupted&) {
    // The output ends with a whole row, and a workbook was not written.
    if (progress) progress->Finish();
    return 128 + cecalc::InterruptSignal();
  } catch (const std::exception& error) {
    if (progress) progress->Finish();
    Fail(error.what());
    return 2;
  }
  if (progress) progress->Finish();
  if (tally.failed != 0) {
    Fail(cecalc::RowsFailedMessage(tally, "--decimal"));
    return 1;
  }
  return 0;
}

// --certificates: the rows of every chemical analysis of the files and
// folders given, as --csv writes its rows.
int RunCertificateFiles(const cecalc::CommandLine& line, const cecalc::ExtrasRequest& extras) {
  cecalc::CertificatePaths files(line.operands);
  const std::optional<unsigned> jobs = cecalc::JobsFromCommandLine(line);
  std::optional<cecalc::ProgressMeter> progress;
  if (::isatty(STDERR_FILENO) == 1 && ::isatty(STDOUT_FILENO) != 1) {
    progress.emplace(STDERR_FILENO, files.TotalBytes());
  }
  cecalc::BatchOptions options;
  options.format = line.Has(cecalc::Option::kJson) ? cecalc::OutputFormat::kJsonLines
                                                   : cecalc::OutputFormat::kCsv;
  options.decimal_separator = cecalc::DecimalSeparator();
  options.jobs = jobs.value_or(std::min(cecalc::UsableCpuCount(), cecalc::kMaxJobs));
  options.input_name = "certificates";
  if (progress) {
    options.progress = [&progress](std::uint64_t rows, std::uint64_t bytes_done) {
      progress->Update(rows, bytes_done);
    };
  }
  options.extras = extras;
  if (const char separator = cecalc::FieldSeparatorFromCommandLine(line); separator != 0) {
    options.field_separator = separator;
  }
  options.cell_decimal_separator = cecalc::CellDecimalFromCommandLine(line);
  cecalc::CertificateOptions certificate;
  if (const std::optional<std::string>& mode = line.Value(cecalc::Option::kBelowLimit); mode) {
    certificate.below_limit = cecalc::ReadBelowLimit(*mode).value_or(cecalc::BelowLimit::kLimit);
  }
  const std::optional<std::string>& xlsx = line.Value(cecalc::Option::kXlsx);
  if (xlsx) options.format = cecalc::OutputFormat::kXlsx;
  cecalc::CatchInterrupts();
  options.stop = &cecalc::InterruptFlag();
  cecalc::FdSink output(STDOUT_FILENO);
  cecalc::RowTally tally;
  try {
    if (xlsx) {
      cecalc::XlsxSink workbook(*xlsx);
      tally = cecalc::RunCertificates(files, workbook, options, certificate);
      workbook.Close();
    } else {
      tally = cecalc::RunCertificates(files, output, options, certificate);
    }
  } catch (const cecalc::RunInterrupted&) {
    if (progress) progress->Finish();
    return 128 + cecalc::InterruptSignal();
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

  const std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
  const cecalc::ParsedCommandLine parsed = cecalc::ParseCommandLine(args);
  if (!parsed.usage_error.empty()) return UsageError(parsed.usage_error);
  const cecalc::CommandLine& line = parsed.line;
  if (line.Has(cecalc::Option::kHelp)) return WriteOutput(cecalc::HelpText(), "help text");
  const char separator = cecalc::DecimalSeparator();
  // The welding conditions are read once, here, for the checks and the run.
  const cecalc::ExtrasRequest extras = cecalc::ExtrasFromCommandLine(line, separator);
  if (const std::string problem = cecalc::CheckUsage(line, extras); !problem.empty()) {
    return UsageError(problem);
  }
  if (line.Has(cecalc::Option::kVersion)) {
    return WriteOutput("cecalc-cli " CECALC_VERSION "\n", "version");
  }
  if (line.Has(cecalc::Option::kCsv)) return RunCsv(line, extras);
  if (line.Has(cecalc::Option::kCertificates)) return RunCertificateFiles(line, extras);
  const cecalc::CommandOutcome outcome = cecalc::RunSingleMode(line, extras, separator);
  if (outcome.exit_status != 0) {
    Write(stderr, outcome.err);
    return outcome.exit_status;
  }
  return WriteOutput(outcome.out, "report");
}
