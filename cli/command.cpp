/*
 * Turns a parsed command line into the settings a run needs, checks that its options fit together,
 * and runs the calculation for a single set of element contents. The small readers give 0 or
 * nullopt both for an absent option and for text that does not read. CheckUsage tells the two
 * apart by going back to the option text, so it has to pass before their results are used. It
 * reports a problem as text, and an empty string means the command line is accepted.
 */
#include "cli/command.h"

#include <algorithm>
#include <string_view>

#include "calc/errors.h"
#include "calc/report.h"
#include "commands/batch.h"
#include "commands/certificates.h"
#include "commands/field_separator.h"
#include "commands/single_mode.h"

namespace cecalc {

// The welding request is built even without --extras, so that CheckUsage can still examine
// conditions given without it.
ExtrasRequest ExtrasFromCommandLine(const CommandLine& line, char decimal_separator) {
  return {.enabled = line.Has(Option::kExtras),
          .welding = WeldingRequest(line.conditions, decimal_separator, Naming::kOption)};
}

char FieldSeparatorFromCommandLine(const CommandLine& line) {
  const std::optional<std::string>& text = line.Value(Option::kSeparator);
  return text ? SeparatorFromOption(*text) : 0;
}

char CellDecimalFromCommandLine(const CommandLine& line) {
  const std::optional<std::string>& text = line.Value(Option::kDecimal);
  return text ? DecimalFromOption(*text) : 0;
}

std::optional<unsigned> JobsFromCommandLine(const CommandLine& line) {
  const std::optional<std::string>& text = line.Value(Option::kJobs);
  return text ? ReadJobs(*text) : std::nullopt;
}

// The first problem found is the one returned, so the order of the checks decides which message
// the user sees.
std::string CheckUsage(const CommandLine& line, const ExtrasRequest& extras) {
  if (line.Has(Option::kVersion)) {
    if (line.argument_count != 1) return "--version takes no other arguments";
    return {};
  }
  // Option texts are read before the mode is known: an unreadable --jobs is reported as such even
  // where --jobs itself would be refused further down.
  if (const std::optional<std::string>& jobs = line.Value(Option::kJobs);
      jobs && !ReadJobs(*jobs)) {
    return JobsProblem("--jobs", *jobs);
  }
  const WeldingRequest& welding = extras.welding;
  if (std::string problem = ConditionsNeedExtrasProblem(extras, ConditionGroup::kPreheat);
      !problem.empty()) {
    return problem;
  }
  if (std::string problem = HeatInputTwiceProblem(welding); !problem.empty()) return problem;
  if (const std::optional<std::string>& separator = line.Value(Option::kSeparator);
      separator && SeparatorFromOption(*separator) == 0) {
    return SeparatorProblem("--separator", *separator);
  }
  if (const std::optional<std::string>& decimal = line.Value(Option::kDecimal);
      decimal && DecimalFromOption(*decimal) == 0) {
    return DecimalProblem("--decimal", *decimal);
  }
  if (std::string problem = ConditionsNeedExtrasProblem(extras, ConditionGroup::kCooling);
      !problem.empty()) {
    return problem;
  }
  const bool certificates = line.Has(Option::kCertificates);
  // Stands ahead of the mode branches so that --below-limit is also refused with --csv or with
  // plain element contents.
  if (const std::optional<std::string>& mode = line.Value(Option::kBelowLimit); mode) {
    if (!certificates) return "--below-limit works only with --certificates";
    if (!ReadBelowLimit(*mode)) {
      return "--below-limit needs limit or zero, not '" + *mode + "'";
    }
  }
  if (certificates && line.Has(Option::kCsv))
    return "give either --csv or --certificates, not both";
  // From here exactly one of the two options is set, so a false certificates means --csv. That
  // mode accepts no operand or one, while --certificates needs at least one.
  if (line.Has(Option::kCsv) || certificates) {
    if (certificates && line.operands.empty()) {
      return "--certificates needs the certificate files or folders to read";
    }
    if (!certificates && line.operands.size() > 1) {
      return "--csv reads one FILE, got " + std::to_string(line.operands.size());
    }
    if (const std::optional<std::string>& xlsx = line.Value(Option::kXlsx); xlsx) {
      if (line.Has(Option::kJson)) return "give either --json or --xlsx, not both";
      // The library writes a workbook to a file only.
      if (xlsx->empty()) return "--xlsx needs the FILE to write the workbook to";
      if (*xlsx == "-") {
        return "--xlsx needs the FILE to write the workbook to; it cannot go to standard output";
      }
    }
    // Every row may have its own conditions, but an option that does not
    // read is a mistake whatever they hold.
    return welding.FirstError();
  }
  // Only the single calculation gets this far, so options for table output are refused before the
  // operands are counted.
  if (line.Has(Option::kXlsx)) return "--xlsx works only with --csv or --certificates";
  if (line.Has(Option::kDecimal)) return "--decimal works only with --csv or --certificates";
  if (line.Has(Option::kJson) || line.Has(Option::kJobs) || line.Has(Option::kSeparator)) {
    return "--json, --jobs and --separator work only with --csv or --certificates";
  }
  if (line.operands.size() != kFieldCount) {
    return "expected 12 element contents, got " + std::to_string(line.operands.size());
  }
  return SingleModeConditionsProblem(welding);
}

// CheckUsage must have passed first: std::copy checks no bounds and relies on the operand count
// being kFieldCount.
CommandOutcome RunSingleMode(const CommandLine& line, const ExtrasRequest& extras,
                             char decimal_separator) {
  CommandOutcome outcome;
  try {
    FieldTexts texts;
    std::copy(line.operands.begin(), line.operands.end(), texts.begin());
    const SingleModeResult result = ComputeSingleMode(texts, extras, decimal_separator);
    outcome.out = result.report;
    // Runs before the extras are added, so only the report is changed: "a\rb" becomes "a\nb", then
    // gets a closing newline.
    for (char& c : outcome.out) {
      if (c == '\r') c = '\n';
    }
    outcome.out += '\n';
    outcome.out += result.extras;
  } catch (const Exception& error) {
    outcome.exit_status = 1;
    outcome.err = "cecalc-cli: " + error.Message() + "\n";
  }
  return outcome;
}

}  // namespace cecalc
