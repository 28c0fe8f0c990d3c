/*
 * Computes the report of one composition and, when the extras are enabled, appends the lines for
 * the preheat and the cooling time. Errors leave as exceptions, so the order of the steps decides
 * which of several errors the user sees. The thickness and heat input read for the preheat are
 * handed on to the cooling time.
 */
#include "commands/single_mode.h"

#include <optional>

#include "calc/errors.h"
#include "calc/preheat.h"
#include "commands/cooling_extras.h"
#include "commands/extras.h"

namespace cecalc {
namespace {

// The cooling-time lines; an error names the condition it comes from.
std::string CoolingTimeLines(const WeldingRequest& request, const WeldingConditions& welding,
                             char decimal_separator) {
  // These errors go out as they stand, the first in this order; the thickness and the heat input
  // were checked by ComputeSingleMode.
  for (const Condition condition : {Condition::kWorkingTemperature, Condition::kJoint,
                                    Condition::kShapeFactor, Condition::kT85Target}) {
    if (!request.Error(condition).empty()) throw Exception(request.Error(condition));
  }
  CoolingConditions conditions{
      .working_temperature_c = request.Value(Condition::kWorkingTemperature).number,
      .thickness_mm = welding.thickness_mm};
  try {
    conditions.factors =
        JointShapeFactors(request.Value(Condition::kJoint).joint,
                          request.Given(Condition::kShapeFactor)
                              ? std::optional<double>(request.Value(Condition::kShapeFactor).number)
                              : std::nullopt,
                          decimal_separator);
  } catch (const Exception& error) {
    // The "NAME: message" form is what ConditionOfMessage in weldability.cpp takes apart to find
    // the condition.
    throw Exception(std::string(request.Name(Condition::kShapeFactor)) + ": " + error.Message());
  }
  CoolingResult result = ComputeCooling(conditions, welding.heat_input_kj_mm, std::nullopt);
  if (request.Given(Condition::kT85Target)) {
    const TargetRange& target = request.Value(Condition::kT85Target).target;
    try {
      result.window = CalcHeatInputWindow(conditions, target.t1_s, target.t2_s);
    } catch (const EOverflow&) {
      // Handlers are tried in order, so this one has to come first: an overflow keeps its own
      // message, without the target's name in front.
      throw;
    } catch (const Exception& error) {
      throw Exception(std::string(request.Name(Condition::kT85Target)) + ": " + error.Message());
    }
  }
  return CoolingLines(result, decimal_separator);
}

}  // namespace

SingleModeResult ComputeSingleMode(const FieldTexts& texts, const ExtrasRequest& extras,
                                   char decimal_separator) {
  SingleModeResult result;
  // Runs before any condition is looked at, so an error in a field wins over one in a condition.
  result.report = CalculateCommand(texts, decimal_separator);
  if (!extras.enabled) return result;
  const WeldingRequest& request = extras.welding;
  const bool preheat = request.Any(ConditionGroup::kPreheat);
  WeldingConditions conditions;
  if (preheat) {
    const Condition heat_input = request.HeatInputSource();
    for (const Condition condition : {Condition::kThickness, Condition::kHydrogen, heat_input}) {
      if (!request.Error(condition).empty()) throw Exception(request.Error(condition));
    }
    conditions = {.thickness_mm = request.Value(Condition::kThickness).number,
                  .hydrogen_ml_100g = request.Value(Condition::kHydrogen).number,
                  .heat_input_kj_mm = request.Value(heat_input).number};
  }
  // A null pointer stands for no preheat conditions.
  result.extras = ExtrasLines(texts, preheat ? &conditions : nullptr, decimal_separator);
  if (request.Any(ConditionGroup::kCooling)) {
    result.extras += CoolingTimeLines(request, conditions, decimal_separator);
  }
  return result;
}

}  // namespace cecalc
