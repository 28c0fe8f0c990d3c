/*
 * Turns the texts of the welding conditions into values, and words the messages for those that do
 * not read or do not go together. The WeldingRequest constructor runs each given text through its
 * row's reader in kConditionTable and keeps the value or the error per condition, so one bad text
 * does not hide the others. The problem functions at the end then look only at which conditions
 * were given, not at whether they read, and return an empty string when there is nothing to say. A
 * caller therefore needs the request's errors as well as these checks.
 */
#include "commands/welding_conditions.h"

#include <vector>

#include "calc/errors.h"
#include "calc/number_text.h"
#include "calc/preheat.h"

namespace cecalc {
namespace {

double ReadDouble(std::string_view text, char decimal_separator) {
  return ParseNumberTextAsDouble(text, decimal_separator);
}

// Joint and target keep their defaults and mean nothing for a numeric condition.
ConditionValue Number(double number) {
  ConditionValue value;
  value.number = number;
  return value;
}

// A number that must pass check (Exception).
ConditionValue CheckedNumber(std::string_view text, char decimal_separator, void (*check)(double)) {
  const double value = ReadDouble(text, decimal_separator);
  check(value);
  return Number(value);
}

// "A, B and C" of the names of the group's conditions.
std::string GroupNames(const WeldingRequest& request, ConditionGroup group) {
  std::vector<std::string_view> names;
  for (const ConditionRow& row : kConditionTable) {
    if (row.group == group) names.push_back(request.Name(row.id));
  }
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The last name gets " and ", those between a comma: the preheat group gives "--thickness,
    // --hydrogen, --heat-input and --arc".
    if (i != 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

// What the preheat needs, as the messages say it.
std::string PreheatInputNames(const WeldingRequest& request) {
  // Spelled out instead of taken from GroupNames, because the heat input and the arc values are
  // alternatives and need an "or".
  std::string text(request.Name(Condition::kThickness));
  text += ", ";
  text += request.Name(Condition::kHydrogen);
  text += " and ";
  text += request.Name(Condition::kHeatInput);
  text += " or ";
  text += request.Name(Condition::kArc);
  return text;
}

}  // namespace

std::optional<Condition> FindConditionByKey(std::string_view key) noexcept {
  for (const ConditionRow& row : kConditionTable) {
    if (row.key == key) return row.id;
  }
  return std::nullopt;
}

ConditionValue ReadThickness(std::string_view text, char decimal_separator) {
  return CheckedNumber(text, decimal_separator, CheckThickness);
}

ConditionValue ReadHydrogen(std::string_view text, char decimal_separator) {
  return CheckedNumber(text, decimal_separator, CheckHydrogen);
}

ConditionValue ReadHeatInput(std::string_view text, char decimal_separator) {
  return CheckedNumber(text, decimal_separator, CheckHeatInput);
}

ConditionValue ReadArc(std::string_view text, char decimal_separator) {
  // The arc values end up as a heat input in kJ/mm, so the same check applies and HeatInputSource
  // can pick either condition's number.
  const double value = ReadArcHeatInput(text, decimal_separator);
  CheckHeatInput(value);
  return Number(value);
}

ConditionValue ReadWorkingTemperature(std::string_view text, char decimal_separator) {
  return CheckedNumber(text, decimal_separator, CheckWorkingTemperature);
}

// The separator is unused but stays in the signature, which has to match ConditionReader for the
// table.
ConditionValue ReadJointName(std::string_view text, char /*decimal_separator*/) {
  ConditionValue value;
  value.joint = ReadJoint(text);
  return value;
}

// Whether it suits the joint is the joint's to say, once both are known.
ConditionValue ReadShapeFactor(std::string_view text, char decimal_separator) {
  return Number(ReadDouble(text, decimal_separator));
}

ConditionValue ReadTarget(std::string_view text, char decimal_separator) {
  ConditionValue value;
  value.target = ReadTargetRange(text, decimal_separator);
  return value;
}

TargetRange ReadTargetRange(std::string_view text, char decimal_separator) {
  const std::vector<std::string_view> values = SplitValueList(text, decimal_separator);
  // "5:15" splits into two values; "5" gives one and "5:10:15" three, and both are refused with
  // the count in the message.
  if (values.size() != 2) {
    throw Exception("the target needs two times T1:T2, got " + std::to_string(values.size()) +
                    " in '" + std::string(text) + "'");
  }
  TargetRange range;
  range.t1_s = ReadDouble(values[0], decimal_separator);
  range.t2_s = ReadDouble(values[1], decimal_separator);
  // The order of the times can be checked only once both are read.
  CheckTargetRange(range.t1_s, range.t2_s);
  return range;
}

WeldingRequest::WeldingRequest(const ConditionTexts& texts, char decimal_separator, Naming naming)
    : naming_(naming) {
  for (const ConditionRow& row : kConditionTable) {
    const std::optional<std::string>& text = texts[row.id];
    if (!text) continue;
    Read& read = reads_[static_cast<std::size_t>(row.id)];
    // Set before reading, so a text that fails still counts as given and is reported as
    // unreadable, not as missing.
    read.given = true;
    try {
      read.value = row.read(*text, decimal_separator);
    } catch (const Exception& failure) {
      // The value keeps its defaults here, so Value means something only while Error is empty.
      read.error = std::string(Name(row.id)) + ": " + failure.Message();
    }
  }
  // With a joint given too that takes one, the shape factor is checked
  // against it here; otherwise each row's joint decides, and the rows whose
  // joint takes no F2 do without it.
  Read& shape_factor = reads_[static_cast<std::size_t>(Condition::kShapeFactor)];
  // Runs after the loop, when both are read, and only if neither has an error, so an earlier
  // message is not overwritten.
  const Read& joint = At(Condition::kJoint);
  if (joint.given && joint.error.empty() && JointTakesShapeFactor(joint.value.joint) &&
      shape_factor.given && shape_factor.error.empty()) {
    try {
      (void)JointShapeFactors(joint.value.joint, shape_factor.value.number, decimal_separator);
    } catch (const Exception& failure) {
      // The error goes to the shape factor, not the joint: 0.9 reads as a number but lies outside
      // the 0.45 to 0.67 of a tee.
      shape_factor.error = std::string(Name(Condition::kShapeFactor)) + ": " + failure.Message();
    }
  }
}

bool WeldingRequest::Any(ConditionGroup group) const noexcept {
  for (const ConditionRow& row : kConditionTable) {
    if (row.group == group && Given(row.id)) return true;
  }
  return false;
}

const std::string& WeldingRequest::FirstError() const noexcept {
  for (const Read& read : reads_) {
    if (!read.error.empty()) return read.error;
  }
  // No error was found, so this one is empty too; returning it gives the reference something that
  // lives as long as the request.
  return reads_[0].error;
}

std::string ConditionsNeedExtrasProblem(const ExtrasRequest& request, ConditionGroup group) {
  // With the extras on, or with no condition of the group given, there is nothing to object to.
  if (request.enabled || !request.welding.Any(group)) return {};
  return GroupNames(request.welding, group) + " work only with " +
         std::string(ExtrasSwitchName(request.welding.naming()));
}

std::string HeatInputTwiceProblem(const WeldingRequest& request) {
  if (!request.Given(Condition::kHeatInput) || !request.Given(Condition::kArc)) return {};
  return "give the heat input either with " + std::string(request.Name(Condition::kHeatInput)) +
         " or with " + std::string(request.Name(Condition::kArc)) + ", not both";
}

std::string SingleModeConditionsProblem(const WeldingRequest& request) {
  const bool preheat = request.Any(ConditionGroup::kPreheat);
  // Any one preheat condition asks for the preheat, which then needs thickness, hydrogen and one
  // of the two sources of heat input.
  if (preheat && !(request.Given(Condition::kThickness) && request.Given(Condition::kHydrogen) &&
                   (request.Given(Condition::kHeatInput) || request.Given(Condition::kArc)))) {
    return "the preheat needs " + PreheatInputNames(request);
  }
  if (request.Any(ConditionGroup::kCooling)) {
    if (!preheat)
      return "the cooling time follows the preheat: it needs " + PreheatInputNames(request);
    // The preheat's inputs are complete by now. A shape factor or target alone also gets here,
    // since it belongs to the cooling group, and is told what is needed.
    if (!request.Given(Condition::kWorkingTemperature) || !request.Given(Condition::kJoint)) {
      return "the cooling time needs " + std::string(request.Name(Condition::kWorkingTemperature)) +
             " and " + std::string(request.Name(Condition::kJoint));
    }
  }
  return {};
}

}  // namespace cecalc
