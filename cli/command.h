// What cecalc-cli does with a command line, as functions the tests call
// without starting a process: the requests it makes of the shared commands,
// the checks every run makes before it reads anything, and the single mode
// whole.
#pragma once

#include <optional>
#include <string>

#include "cli/options.h"
#include "commands/welding_conditions.h"

namespace cecalc {

// The extras of a command line: --extras, and the welding conditions read
// once, with decimal_separator, their errors naming the options.
ExtrasRequest ExtrasFromCommandLine(const CommandLine& line, char decimal_separator);

// The --separator value, or 0 (find it from the header) when it is not
// given.
char FieldSeparatorFromCommandLine(const CommandLine& line);

// The --decimal value, or 0 (the field separator and the locale choose)
// when it is not given.
char CellDecimalFromCommandLine(const CommandLine& line);

// The --jobs value, or nothing when it is not given.
std::optional<unsigned> JobsFromCommandLine(const CommandLine& line);

// Why a well-formed command line still cannot run (options that need
// others, a --version that does not stand alone, the wrong number of
// operands, an option value that does not read), in one line; empty when
// it can. extras is the line's (ExtrasFromCommandLine). Every option value
// that batch mode uses is checked here, so a bad one is refused before any
// row is, whatever the rows hold.
std::string CheckUsage(const CommandLine& line, const ExtrasRequest& extras);

struct CommandOutcome {
  int exit_status = 0;
  std::string out;  // for standard output
  std::string err;  // for standard error
};

// The single mode on a line that passed CheckUsage: the report and the
// extras, or the first error (exit status 1).
CommandOutcome RunSingleMode(const CommandLine& line, const ExtrasRequest& extras,
                             char decimal_separator);

}  // namespace cecalc
