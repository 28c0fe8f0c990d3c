// The single mode: one composition's report and, with the extras, the lines
// that follow it (CET, CEN, the preheat, the cooling time), as every front
// end shows them.
#pragma once

#include <string>

#include "calc/report.h"
#include "commands/welding_conditions.h"

namespace cecalc {

// The report as the Calculate command gives it (its lines separated by a
// lone CR), and with the extras the lines that follow it, each ending in
// "\n".
struct SingleModeResult {
  std::string report;
  std::string extras;
};

// Computes a request that passed the usage checks. The first error raises
// Exception: of the fields first, then of the preheat's conditions, the
// extras' results, the cooling time's conditions and its results; an error
// of a condition names it as the request's front end does.
SingleModeResult ComputeSingleMode(const FieldTexts& texts, const ExtrasRequest& extras,
                                   char decimal_separator);

}  // namespace cecalc
