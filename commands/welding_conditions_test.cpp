// The welding conditions' table, their reading into a request, and the
// usage checks, in the words of both front ends.
#include "commands/welding_conditions.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace cecalc {
namespace {

// A condition listed twice keeps its later text, since each pair is assigned over what is there;
// conditions not listed stay out of the request.
ConditionTexts Texts(const std::vector<std::pair<Condition, std::string>>& given) {
  ConditionTexts texts;
  for (const auto& [condition, text] : given) texts[condition] = text;
  return texts;
}

// Walks the whole table, so a new row is checked without a change here. A set's insert returns
// false in second for a name it already holds, which is how a duplicate shows.
TEST(ConditionTable, EveryFrontEndsNameIsUniqueAndFound) {
  std::set<std::string_view> options;
  std::set<std::string_view> keys;
  std::set<std::string_view> columns;
  for (const ConditionRow& row : kConditionTable) {
    SCOPED_TRACE(row.option);
    EXPECT_TRUE(options.insert(row.option).second);
    EXPECT_TRUE(keys.insert(row.key).second);
    // A row may go without a column name. Two such rows would otherwise collide on the empty
    // string and fail as duplicates.
    if (!row.column.empty()) {
      EXPECT_TRUE(columns.insert(row.column).second);
    }
    EXPECT_TRUE(row.option.starts_with("--"));
    // The lookup by key and NameOf run in opposite directions, so together these lines prove that
    // a name leads to its row and back.
    EXPECT_EQ(FindConditionByKey(row.key), row.id);
    EXPECT_EQ(NameOf(row.id, Naming::kOption), row.option);
    EXPECT_EQ(NameOf(row.id, Naming::kKey), row.key);
  }
  // Keys match exactly: neither an option's spelling, nor another case, nor the empty text finds a
  // row.
  EXPECT_EQ(FindConditionByKey("--thickness"), std::nullopt);
  EXPECT_EQ(FindConditionByKey("Thickness"), std::nullopt);
  EXPECT_EQ(FindConditionByKey(""), std::nullopt);
}

// One request carries conditions of both groups, so this also shows that reading one text does not
// disturb another.
TEST(WeldingRequest, ReadsEachTextOnceIntoItsValue) {
  const WeldingRequest request(Texts({{Condition::kThickness, "20"},
                                      {Condition::kHydrogen, "0"},
                                      {Condition::kArc, "24:200:5:135"},
                                      {Condition::kWorkingTemperature, "-10"},
                                      {Condition::kJoint, "tee"},
                                      {Condition::kShapeFactor, "0.5"},
                                      {Condition::kT85Target, "5:15"}}),
                               '.', Naming::kOption);
  EXPECT_EQ(request.FirstError(), "");
  EXPECT_EQ(request.Value(Condition::kThickness).number, 20.0);
  // Zero hydrogen is a valid value, unlike a thickness or a heat input of zero, which the error
  // cases below refuse.
  EXPECT_EQ(request.Value(Condition::kHydrogen).number, 0.0);
  // An arc supplies the heat input without making kHeatInput given. Code that needs the value has
  // to ask HeatInputSource which condition holds it.
  EXPECT_FALSE(request.Given(Condition::kHeatInput));
  EXPECT_EQ(request.HeatInputSource(), Condition::kArc);
  // 24 V * 200 A / 5 mm/s, at process 135's efficiency 0.8, in kJ/mm.
  EXPECT_DOUBLE_EQ(request.Value(Condition::kArc).number, 0.768);
  EXPECT_EQ(request.Value(Condition::kWorkingTemperature).number, -10.0);
  EXPECT_EQ(request.Value(Condition::kJoint).joint, WeldJoint::kTee);
  EXPECT_EQ(request.Value(Condition::kShapeFactor).number, 0.5);
  EXPECT_EQ(request.Value(Condition::kT85Target).target.t1_s, 5.0);
  EXPECT_EQ(request.Value(Condition::kT85Target).target.t2_s, 15.0);
  EXPECT_TRUE(request.Any(ConditionGroup::kPreheat));
  EXPECT_TRUE(request.Any(ConditionGroup::kCooling));

  // With nothing given, HeatInputSource still answers kHeatInput. Its answer alone therefore does
  // not prove that there is a heat input; Given does.
  const WeldingRequest none(ConditionTexts{}, '.', Naming::kKey);
  EXPECT_FALSE(none.Any(ConditionGroup::kPreheat));
  EXPECT_FALSE(none.Any(ConditionGroup::kCooling));
  EXPECT_EQ(none.HeatInputSource(), Condition::kHeatInput);
}

TEST(WeldingRequest, ErrorsNameTheConditionAsTheFrontEndDoes) {
  struct Case {
    Condition condition;
    const char* text;
    const char* message;  // after the name and ": "
  };
  // Several texts sit right on a limit. "-0" reads as a number but equals zero, so it is not above
  // zero; 500 itself is refused because the working temperature's limit is exclusive.
  const Case kCases[] = {
      {Condition::kThickness, "abc", "'abc' is not a valid floating point value"},
      {Condition::kThickness, "-0", "the thickness must be above zero"},
      {Condition::kHydrogen, "-1", "the diffusible hydrogen content cannot be negative"},
      {Condition::kHeatInput, "0", "the heat input must be above zero"},
      {Condition::kWorkingTemperature, "500", "the working temperature must be below 500 °C"},
      {Condition::kJoint, "lap",
       "unknown joint 'lap'; the joints known are bead, butt, corner and tee"},
      {Condition::kT85Target, "15:5", "the target's first time must not be above its second"},
      {Condition::kT85Target, "5", "the target needs two times T1:T2, got 1 in '5'"},
  };
  for (const Case& tc : kCases) {
    // The part after the name must be the same under both namings, so one message serves both
    // runs.
    for (const Naming naming : {Naming::kOption, Naming::kKey}) {
      const std::string name(NameOf(tc.condition, naming));
      SCOPED_TRACE(name + " " + tc.text);
      const WeldingRequest request(Texts({{tc.condition, tc.text}}), '.', naming);
      // A text that cannot be read still counts as given. The usage checks rely on this: they ask
      // what the user supplied, not whether it was valid.
      EXPECT_TRUE(request.Given(tc.condition));
      EXPECT_EQ(request.Error(tc.condition), name + ": " + tc.message);
      // Only one condition is given, so its error must also be the first.
      EXPECT_EQ(request.FirstError(), request.Error(tc.condition));
    }
  }
}

// The same text "12,5" is read with both separators: it is 12.5 with a comma and an error with a
// point. The separator is taken from the caller and not guessed from the text.
TEST(WeldingRequest, ReadsWithTheDecimalSeparatorGiven) {
  const WeldingRequest comma(Texts({{Condition::kThickness, "12,5"}}), ',', Naming::kKey);
  EXPECT_EQ(comma.Value(Condition::kThickness).number, 12.5);
  const WeldingRequest point(Texts({{Condition::kThickness, "12,5"}}), '.', Naming::kKey);
  EXPECT_EQ(point.Error(Condition::kThickness),
            "thickness: '12,5' is not a valid floating point value");
}

// The same factor 0.8 fails beside a tee joint and passes without one, so its validity depends on
// another condition's value.
TEST(WeldingRequest, ShapeFactorIsCheckedAgainstAGivenJoint) {
  const WeldingRequest tee(Texts({{Condition::kJoint, "tee"}, {Condition::kShapeFactor, "0.8"}}),
                           '.', Naming::kKey);
  // Only the prefix is compared, which leaves the wording after the name free to change.
  EXPECT_TRUE(tee.Error(Condition::kShapeFactor).starts_with("shapeFactor: "))
      << tee.Error(Condition::kShapeFactor);
  // Without a joint each row's decides, so any number reads.
  const WeldingRequest alone(Texts({{Condition::kShapeFactor, "0.8"}}), '.', Naming::kKey);
  EXPECT_EQ(alone.FirstError(), "");
  // The first error is the first in table order.
  const WeldingRequest two(Texts({{Condition::kT85Target, "x"}, {Condition::kHydrogen, "-1"}}), '.',
                           Naming::kOption);
  // The target is listed before the hydrogen and is wrong too, yet the hydrogen's error comes
  // back: the order in which texts are given has no influence.
  EXPECT_EQ(two.FirstError(), "--hydrogen: the diffusible hydrogen content cannot be negative");
}

TEST(ConditionChecks, MessagesInBothFrontEndsWords) {
  struct Case {
    std::vector<std::pair<Condition, std::string>> given;
    bool extras;
    const char* option_problem;
    const char* key_problem;
  };
  // Runs the checks in a fixed order and returns the first problem found, or an empty string. The
  // expected messages depend on this order where a case breaks more than one rule.
  const auto check = [](const ExtrasRequest& request) {
    for (const ConditionGroup group : {ConditionGroup::kPreheat, ConditionGroup::kCooling}) {
      if (std::string problem = ConditionsNeedExtrasProblem(request, group); !problem.empty()) {
        return problem;
      }
    }
    // Comes before the single mode's check: the case with both a heat input and an arc also lacks
    // thickness and hydrogen, but must be told about the double heat input.
    if (std::string problem = HeatInputTwiceProblem(request.welding); !problem.empty()) {
      return problem;
    }
    return SingleModeConditionsProblem(request.welding);
  };
  // A message names the whole set of conditions concerned, not just those given or missing: the
  // last case has its joint and lacks only the working temperature, yet both are named. Its arc
  // "x" is unreadable but counts as given, so the preheat's needs are met and the check moves on
  // to the cooling time.
  const Case kCases[] = {
      {{}, true, "", ""},
      {{{Condition::kHydrogen, "5"}},
       false,
       "--thickness, --hydrogen, --heat-input and --arc work only with --extras",
       "thickness, hydrogen, heatInput and arc work only with extras"},
      {{{Condition::kJoint, "butt"}},
       false,
       "--working-temperature, --joint, --shape-factor and --t85-target work only with --extras",
       "workingTemperature, joint, shapeFactor and t85Target work only with extras"},
      {{{Condition::kHeatInput, "1"}, {Condition::kArc, "1:1:1:111"}},
       true,
       "give the heat input either with --heat-input or with --arc, not both",
       "give the heat input either with heatInput or with arc, not both"},
      {{{Condition::kThickness, "20"}, {Condition::kHydrogen, "5"}},
       true,
       "the preheat needs --thickness, --hydrogen and --heat-input or --arc",
       "the preheat needs thickness, hydrogen and heatInput or arc"},
      {{{Condition::kJoint, "butt"}},
       true,
       "the cooling time follows the preheat: it needs --thickness, --hydrogen and --heat-input "
       "or --arc",
       "the cooling time follows the preheat: it needs thickness, hydrogen and heatInput or arc"},
      {{{Condition::kThickness, "20"},
        {Condition::kHydrogen, "5"},
        {Condition::kArc, "x"},
        {Condition::kJoint, "butt"}},
       true,
       "the cooling time needs --working-temperature and --joint",
       "the cooling time needs workingTemperature and joint"},
  };
  for (const Case& tc : kCases) {
    SCOPED_TRACE(tc.option_problem);
    // Both requests are built from the same texts, so a difference between their messages can come
    // only from the naming.
    const ConditionTexts texts = Texts(tc.given);
    EXPECT_EQ(check({.enabled = tc.extras, .welding = WeldingRequest(texts, '.', Naming::kOption)}),
              tc.option_problem);
    EXPECT_EQ(check({.enabled = tc.extras, .welding = WeldingRequest(texts, '.', Naming::kKey)}),
              tc.key_problem);
  }
}

}  // namespace
}  // namespace cecalc
