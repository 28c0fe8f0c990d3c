// The weldability view: the lines are those of the single mode for the same
// texts, each field's error stands beside it, and every point of both curves
// is the value the single mode prints for its x typed as a text.
#include "commands/weldability.h"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "calc/number_text.h"
#include "commands/single_mode.h"
#include "test_support/typical_steel.h"

namespace cecalc {
namespace {

// Gives every condition but the arc values, so both the preheat and the cooling time compute and
// both curves are drawn. The arc values stay empty because a heat input given both ways is
// refused. Each test changes only the text it is about.
WeldabilityInput TypicalInput() {
  WeldabilityInput input;
  for (std::size_t i = 0; i < kFieldCount; ++i) input.fields[i] = test::kTypicalSteel[i];
  input[Condition::kThickness] = "20";
  input[Condition::kHydrogen] = "5";
  input[Condition::kHeatInput] = "1.2";
  input[Condition::kWorkingTemperature] = "120";
  input[Condition::kJoint] = "tee";
  input[Condition::kShapeFactor] = "0.5";
  input[Condition::kT85Target] = "5:15";
  return input;
}

// The single mode's extras for input, as cecalc-cli computes them.
std::string SingleModeExtras(const WeldabilityInput& input) {
  FieldTexts fields;
  for (std::size_t i = 0; i < kFieldCount; ++i) fields[i] = input.fields[i];
  ConditionTexts texts;
  // An empty text is left out instead of copied: an optional holding "" would count as given, and
  // its reader would run on it.
  for (const ConditionRow& row : kConditionTable) {
    if (!input[row.id].empty()) texts[row.id] = input[row.id];
  }
  // Separator and naming are those ComputeWeldability gets in these tests (kOption is its
  // default), so values and messages can be compared text for text.
  const ExtrasRequest extras{.enabled = true,
                             .welding = WeldingRequest(texts, '.', Naming::kOption)};
  return ComputeSingleMode(fields, extras, '.').extras;
}

// The value of the line that starts with label.
std::string LineValue(const std::string& lines, std::string_view label) {
  // The label is searched for anywhere, not just at a line's start, and the first hit wins, so a
  // short label must occur first in the wanted line.
  const std::size_t at = lines.find(label);
  // No number reads like this, so a missing line fails the comparison instead of throwing from
  // substr.
  if (at == std::string::npos) return "(no line)";
  const std::size_t begin = at + label.size();
  // On a last line without LF, find gives npos and the length is still huge; substr then stops at
  // the end of the text.
  return lines.substr(begin, lines.find('\n', begin) - begin);
}

TEST(Weldability, LinesAreTheSingleModes) {
  const WeldabilityInput input = TypicalInput();
  const WeldabilityView view = ComputeWeldability(input, '.');
  ASSERT_EQ(view.problem, "");
  EXPECT_EQ(view.extras, SingleModeExtras(input));
  EXPECT_EQ(view.text, view.report + view.extras);
  EXPECT_EQ(view.report.substr(0, view.report.find('\n')),
            "第一个：国际焊接协会推荐（CE(IIW)）结果为0.450666666666667");
  ASSERT_TRUE(view.preheat_c.has_value());
  EXPECT_EQ(FormatNumberText(*view.preheat_c, '.'), LineValue(view.extras, "（℃）为"));
  // Comparing the optional itself also covers the missing case, since an empty optional never
  // equals 1.2.
  EXPECT_EQ(view.heat_input_kj_mm, 1.2);
  ASSERT_TRUE(view.preheat_curve.has_value());
  ASSERT_TRUE(view.cooling_curve.has_value());
}

TEST(Weldability, PreheatCurvePointsAreTheSingleModesValues) {
  WeldabilityInput input = TypicalInput();
  const WeldabilityView view = ComputeWeldability(input, '.');
  ASSERT_TRUE(view.preheat_curve.has_value());
  const PreheatCurve& curve = *view.preheat_curve;
  // Without a minimum count, an empty or tiny curve would let the loop below pass while checking
  // next to nothing.
  ASSERT_GE(curve.points.size(), 50U);
  // The curve has to start below the method's lower limit of 10 mm and reach its upper limit of 90
  // mm.
  EXPECT_LE(curve.points.front().x, 5);
  EXPECT_GE(curve.points.back().x, 90);
  EXPECT_EQ(curve.marked_thickness_mm, 20);
  EXPECT_EQ(curve.marked_preheat_c, *view.preheat_c);
  for (const CurvePoint& point : curve.points) {
    // Each x goes through its text, as a user would type it, and the results are compared as
    // texts, so a point that is merely close to the printed value fails.
    input[Condition::kThickness] = FormatNumberText(point.x, '.');
    SCOPED_TRACE(input[Condition::kThickness]);
    EXPECT_EQ(FormatNumberText(point.y, '.'),
              LineValue(SingleModeExtras(input), "EN 1011-2方法B的最低预热温度（℃）为"));
  }
}

TEST(Weldability, CoolingCurvePointsAreTheSingleModesValues) {
  WeldabilityInput input = TypicalInput();
  const WeldabilityView view = ComputeWeldability(input, '.');
  ASSERT_TRUE(view.cooling_curve.has_value());
  const CoolingCurve& curve = *view.cooling_curve;
  ASSERT_GE(curve.points.size(), 50U);
  EXPECT_EQ(curve.marked_heat_input_kj_mm, 1.2);
  ASSERT_TRUE(curve.window.has_value());
  // The window's upper end must lie inside the drawn range, or it could not be shown on the curve.
  EXPECT_GE(curve.points.back().x, curve.window->q_max);
  ASSERT_TRUE(curve.transition_kj_mm.has_value());
  // A point exactly at the transition counts as two-dimensional, which is why the loop compares
  // with >= and not >.
  bool seen_2d = false;
  bool seen_3d = false;
  for (const CurvePoint& point : curve.points) {
    input[Condition::kHeatInput] = FormatNumberText(point.x, '.');
    SCOPED_TRACE(input[Condition::kHeatInput]);
    const std::string lines = SingleModeExtras(input);
    EXPECT_EQ(FormatNumberText(point.y, '.'), LineValue(lines, "t8/5（秒）为"));
    EXPECT_EQ(point.two_dimensional ? "2D" : "3D", LineValue(lines, "t8/5的热流为"));
    (point.two_dimensional ? seen_2d : seen_3d) = true;
    // The change of heat flow lies where the points say.
    EXPECT_EQ(point.two_dimensional, point.x >= *curve.transition_kj_mm);
  }
  // Both kinds of heat flow must occur; with only one, the comparison with the transition would
  // never be tested on its other side.
  EXPECT_TRUE(seen_2d && seen_3d);
}

TEST(Weldability, ABadFieldIsMarkedWithTheCommandLinesMessageAndNothingIsDrawn) {
  WeldabilityInput input = TypicalInput();
  // The trailing x keeps this from being a number whichever decimal separator is in use.
  input.fields[1] = "1,4x";
  const WeldabilityView view = ComputeWeldability(input, '.');
  EXPECT_EQ(view.problem_field, 1U);
  EXPECT_EQ(view.field_errors[1], view.problem);
  // This also rules out that the two texts compared above are equal only because both are empty.
  EXPECT_NE(view.problem.find("1,4x"), std::string::npos) << view.problem;
  EXPECT_EQ(view.text, "");
  EXPECT_FALSE(view.preheat_curve.has_value());
  EXPECT_FALSE(view.cooling_curve.has_value());
}

TEST(Weldability, ABadConditionIsMarkedWithTheCommandLinesMessage) {
  WeldabilityInput input = TypicalInput();
  // The text reads as a number; it is the range check after the reading that refuses it, as a
  // thickness must be above zero.
  input[Condition::kThickness] = "-3";
  WeldabilityView view = ComputeWeldability(input, '.');
  EXPECT_EQ(view.problem_condition, Condition::kThickness);
  EXPECT_EQ(view.condition_errors[static_cast<std::size_t>(Condition::kThickness)], view.problem);
  // rfind with position 0 can only match at the very start, so this tests for the prefix.
  EXPECT_EQ(view.problem.rfind("--thickness: ", 0), 0U) << view.problem;
  EXPECT_FALSE(view.preheat_curve.has_value());

  // Starts afresh so that the bad thickness is gone and the target's error is the one reported.
  input = TypicalInput();
  // Both times read as numbers, but the first is above the second, which the range check refuses.
  input[Condition::kT85Target] = "15:5";
  view = ComputeWeldability(input, '.');
  EXPECT_EQ(view.problem_condition, Condition::kT85Target);
  EXPECT_EQ(view.problem.rfind("--t85-target: ", 0), 0U) << view.problem;
  EXPECT_FALSE(view.cooling_curve.has_value());
}

TEST(Weldability, WithoutConditionsCetAndCenAlone) {
  WeldabilityInput input = TypicalInput();
  // With all conditions empty neither group counts as given, so the preheat and the cooling time
  // are not asked for and their absence is no problem.
  for (std::string& text : input.conditions) text.clear();
  const WeldabilityView view = ComputeWeldability(input, '.');
  EXPECT_EQ(view.problem, "");
  EXPECT_EQ(view.extras, SingleModeExtras(input));
  EXPECT_FALSE(view.preheat_curve.has_value());
  // One preheat condition is enough to ask for the preheat, and the message then names all its
  // inputs, not just the missing ones.
  input[Condition::kThickness] = "20";
  EXPECT_EQ(ComputeWeldability(input, '.').problem,
            "the preheat needs --thickness, --hydrogen and --heat-input or --arc");
}

TEST(Weldability, ArcGivesTheHeatInput) {
  WeldabilityInput input = TypicalInput();
  // The heat input must go before the arc values are set, since giving both is a problem of its
  // own.
  input[Condition::kHeatInput].clear();
  input[Condition::kArc] = "24:200:5:135";
  const WeldabilityView view = ComputeWeldability(input, '.');
  ASSERT_EQ(view.problem, "");
  ASSERT_TRUE(view.heat_input_kj_mm.has_value());
  // 24 V times 200 A is 4800 W; at 5 mm/s that is 960 J/mm or 0.96 kJ/mm, and the expected 0.768
  // is 0.8 of it for process 135.
  EXPECT_EQ(FormatNumberText(*view.heat_input_kj_mm, '.'), "0.768");
}

TEST(Weldability, CurvesJsonCarriesThePoints) {
  const WeldabilityView view = ComputeWeldability(TypicalInput(), '.');
  const nlohmann::json curves = nlohmann::json::parse(CurvesJson(view));
  ASSERT_EQ(curves["preheat"]["points"].size(), view.preheat_curve->points.size());
  // Points are written as [x, y] pairs, so index 1 is the preheat. Exact equality of doubles holds
  // because the numbers are written as the shortest text that reads back.
  EXPECT_EQ(curves["preheat"]["points"][3][1].get<double>(), view.preheat_curve->points[3].y);
  EXPECT_EQ(curves["preheat"]["mark"][0].get<double>(), 20);
  ASSERT_EQ(curves["cooling"]["points"].size(), view.cooling_curve->points.size());
  EXPECT_EQ(curves["cooling"]["window"]["min"].get<double>(), view.cooling_curve->window->q_min);
  EXPECT_EQ(curves["cooling"]["target"][1].get<double>(), 15);
  // A default view has no curves, and the key must still be there with null.
  EXPECT_TRUE(nlohmann::json::parse(CurvesJson(WeldabilityView{}))["preheat"].is_null());
}

}  // namespace
}  // namespace cecalc
