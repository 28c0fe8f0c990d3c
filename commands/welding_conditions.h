// The welding conditions of the extras, declared once: the preheat's plate
// thickness, hydrogen and heat input (or the arc values it is computed
// from), and the cooling time's working temperature, joint, shape factor and
// target. Each row of kConditionTable says how every front end names the
// condition (the command line's option, the page's key, the batch's input
// column), what its text is read into, and which group it belongs to.
//
// A front end hands over the texts as given (ConditionTexts); they are read
// once into a WeldingRequest, which holds each value or why it has none, in
// the front end's own words. The single mode, the batch mode and the usage
// checks all take the request.
//
// To add a condition: give it a name in Condition (before kCount, in the
// order --help lists it) and a row in kConditionTable with its reader; the
// command line's parser and --help, the batch's input columns and the page's
// keys follow from the row. Then use its value where it is computed with
// (single_mode.cpp, batch_extras.cpp), and add it to data/cecalc-cli.bash and
// data/cecalc-cli.1.in, which a test holds to the table.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "calc/cooling_time.h"

namespace cecalc {

enum class Condition : unsigned char {
  kThickness,
  kHydrogen,
  kHeatInput,
  kArc,
  kWorkingTemperature,
  kJoint,
  kShapeFactor,
  kT85Target,
  kCount
};

inline constexpr std::size_t kConditionCount = static_cast<std::size_t>(Condition::kCount);

// What a condition belongs to: the preheat's are needed for the cooling
// time's too.
enum class ConditionGroup : unsigned char { kPreheat, kCooling };

// How a front end names the conditions in its messages.
enum class Naming : unsigned char {
  kOption,  // the command line: "--thickness"
  kKey,     // the page's interface: "thickness"
};

struct TargetRange {
  double t1_s = 0;
  double t2_s = 0;
};

// What a condition's text is read into: the number of every condition but
// the joint and the target, which have their own.
struct ConditionValue {
  double number = 0;
  WeldJoint joint = WeldJoint::kBead;
  TargetRange target;
};

// Reads a condition's text with the field text rules, or raises Exception
// with a message that names the quantity, not where the text came from.
using ConditionReader = ConditionValue (*)(std::string_view text, char decimal_separator);

ConditionValue ReadThickness(std::string_view text, char decimal_separator);
ConditionValue ReadHydrogen(std::string_view text, char decimal_separator);
ConditionValue ReadHeatInput(std::string_view text, char decimal_separator);
ConditionValue ReadArc(std::string_view text, char decimal_separator);
ConditionValue ReadWorkingTemperature(std::string_view text, char decimal_separator);
ConditionValue ReadJointName(std::string_view text, char decimal_separator);
ConditionValue ReadShapeFactor(std::string_view text, char decimal_separator);
ConditionValue ReadTarget(std::string_view text, char decimal_separator);

struct ConditionRow {
  Condition id;
  ConditionGroup group;
  std::string_view option;      // the command line's: "--thickness"
  std::string_view key;         // the page's: "thickness"
  std::string_view column;      // the batch's input column; empty where a row cannot give it
  std::string_view unit;        // of the value: "mm", or empty for a name
  std::string_view value_name;  // the option's value in --help: "MM"
  ConditionReader read;
  // What --help says, lines separated by "\n"; they are indented there.
  std::string_view help;
};

inline constexpr std::array<ConditionRow, kConditionCount> kConditionTable = {{
    {Condition::kThickness, ConditionGroup::kPreheat, "--thickness", "thickness", "thickness_mm",
     "mm", "MM", ReadThickness, "with --extras: the plate thickness in mm, above zero"},
    {Condition::kHydrogen, ConditionGroup::kPreheat, "--hydrogen", "hydrogen", "hydrogen_ml_100g",
     "ml/100 g", "ML", ReadHydrogen,
     "with --extras: the diffusible hydrogen in ml/100 g, not below zero"},
    {Condition::kHeatInput, ConditionGroup::kPreheat, "--heat-input", "heatInput",
     "heat_input_kj_mm", "kJ/mm", "KJMM", ReadHeatInput,
     "with --extras: the heat input in kJ/mm, above zero. With all\n"
     "three the EN 1011-2 method B minimum preheat follows, rounded up\n"
     "to a whole degree Celsius, and what lies outside the method's\n"
     "range. With --csv the columns PREHEAT_C and PREHEAT_NOTE follow;\n"
     "the input columns thickness_mm, hydrogen_ml_100g and\n"
     "heat_input_kj_mm, where a row has them, win over the options"},
    {Condition::kArc, ConditionGroup::kPreheat, "--arc", "arc", "", "kJ/mm", "V:A:MM_PER_S:PROCESS",
     ReadArc,
     "in place of --heat-input: arc voltage and current (above zero),\n"
     "travel speed in mm/s and ISO 4063 process number (111, 114, 121,\n"
     "131, 135, 136, 138, 141, 15), \":\" between the values in every\n"
     "locale (also \",\" where the decimal separator is \".\", and \";\"\n"
     "where it is \",\")"},
    {Condition::kWorkingTemperature, ConditionGroup::kCooling, "--working-temperature",
     "workingTemperature", "working_temperature_c", "°C", "T0", ReadWorkingTemperature,
     "with the preheat inputs: the working (preheat or interpass)\n"
     "temperature in degrees Celsius, -273.15 to below 500, for the\n"
     "EN 1011-2 Annex D cooling time t8/5 after the preheat, with the\n"
     "heat flow (2D or 3D) and the transition thickness. With --csv the\n"
     "columns T85_S, T85_HEAT_FLOW and T85_TRANSITION_MM follow; the\n"
     "input columns working_temperature_c, joint and shape_factor_f2,\n"
     "where a row has them, win over the options"},
    {Condition::kJoint, ConditionGroup::kCooling, "--joint", "joint", "joint", "", "NAME",
     ReadJointName,
     "with --working-temperature: bead (bead on plate), butt (fill passes\n"
     "of a butt weld), corner or tee (single-run fillet weld on a corner\n"
     "or T-joint)"},
    {Condition::kShapeFactor, ConditionGroup::kCooling, "--shape-factor", "shapeFactor",
     "shape_factor_f2", "", "F2", ReadShapeFactor,
     "with --joint corner (0.67 to 0.9) or tee (0.45 to 0.67): the shape\n"
     "factor F2 of two-dimensional heat flow"},
    {Condition::kT85Target, ConditionGroup::kCooling, "--t85-target", "t85Target", "", "s", "T1:T2",
     ReadTarget,
     "with --working-temperature: the heat-input window that gives a t8/5\n"
     "from T1 to T2 seconds, separated like the --arc values; with --csv\n"
     "the columns Q_MIN_KJ_MM, Q_MAX_KJ_MM and Q_HOLE_KJ_MM (a T-joint's\n"
     "hole A:B, or empty)"},
}};

static_assert(
    [] {
      for (std::size_t i = 0; i < kConditionCount; ++i) {
        if (static_cast<std::size_t>(kConditionTable[i].id) != i) return false;
      }
      return true;
    }(),
    "kConditionTable holds the conditions in the order of Condition");

constexpr const ConditionRow& RowOf(Condition condition) noexcept {
  return kConditionTable[static_cast<std::size_t>(condition)];
}

// The name a front end gives a condition: its option or its key.
constexpr std::string_view NameOf(Condition condition, Naming naming) noexcept {
  return naming == Naming::kOption ? RowOf(condition).option : RowOf(condition).key;
}

// The condition of a page's key, or nothing.
std::optional<Condition> FindConditionByKey(std::string_view key) noexcept;

// The name of the switch that turns the extras on: "--extras" or "extras".
constexpr std::string_view ExtrasSwitchName(Naming naming) noexcept {
  return naming == Naming::kOption ? "--extras" : "extras";
}

// The name of the batch's field separator option: "--separator" or
// "separator".
constexpr std::string_view FieldSeparatorOptionName(Naming naming) noexcept {
  return naming == Naming::kOption ? "--separator" : "separator";
}

// The conditions' texts as a front end was given them; nothing for one not
// given.
struct ConditionTexts {
  std::array<std::optional<std::string>, kConditionCount> texts;

  std::optional<std::string>& operator[](Condition condition) noexcept {
    return texts[static_cast<std::size_t>(condition)];
  }
  const std::optional<std::string>& operator[](Condition condition) const noexcept {
    return texts[static_cast<std::size_t>(condition)];
  }
};

// Reads "T1:T2", the two times of a target t8/5 range in seconds, split as
// the arc values are (":" in every locale; also "," where the decimal
// separator is "." and ";" where it is ","). The times follow the
// field text rules and must be above zero, the first not above the second
// (Exception).
TargetRange ReadTargetRange(std::string_view text, char decimal_separator);

// The conditions read once, each by its row's reader: its value, or why it
// has none, with the front end's name of the condition in front.
class WeldingRequest {
 public:
  WeldingRequest() = default;
  WeldingRequest(const ConditionTexts& texts, char decimal_separator, Naming naming);

  Naming naming() const noexcept { return naming_; }
  bool Given(Condition condition) const noexcept { return At(condition).given; }
  bool Any(ConditionGroup group) const noexcept;
  // The read value of a condition given without error.
  const ConditionValue& Value(Condition condition) const noexcept { return At(condition).value; }
  // Why a given condition has no value ("--thickness: ..."), or empty.
  const std::string& Error(Condition condition) const noexcept { return At(condition).error; }
  // The first error in table order, or empty.
  const std::string& FirstError() const noexcept;
  // The condition that gives the heat input: the arc values where they are
  // given, else the heat input itself.
  Condition HeatInputSource() const noexcept {
    return Given(Condition::kArc) ? Condition::kArc : Condition::kHeatInput;
  }
  // The front end's name of a condition.
  std::string_view Name(Condition condition) const noexcept { return NameOf(condition, naming_); }

 private:
  struct Read {
    bool given = false;
    ConditionValue value;
    std::string error;
  };
  const Read& At(Condition condition) const noexcept {
    return reads_[static_cast<std::size_t>(condition)];
  }

  Naming naming_ = Naming::kOption;
  std::array<Read, kConditionCount> reads_;
};

// The extras as a front end asks for them: whether at all, and the
// conditions.
struct ExtrasRequest {
  bool enabled = false;
  WeldingRequest welding;
};

// The checks of the conditions that every front end makes before it reads
// anything, each giving why the request cannot run or empty, in the front
// end's words:
// conditions of a group given without the extras;
std::string ConditionsNeedExtrasProblem(const ExtrasRequest& request, ConditionGroup group);
// the heat input given both as such and as arc values;
std::string HeatInputTwiceProblem(const WeldingRequest& request);
// for one composition: a preheat without all its inputs, a cooling time
// without the preheat or without the working temperature and the joint.
std::string SingleModeConditionsProblem(const WeldingRequest& request);

}  // namespace cecalc
