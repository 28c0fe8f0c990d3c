/*
 * These tests hold the cooling-time calculation to reference results bit for bit, and its errors
 * to their exact wording. The reference test reads its cases as JSON lines, carries doubles as hex
 * bit patterns so that no decimal conversion blurs them, and runs each case forward from heat
 * input to t8/5 and, where a target is given, back to a window. InTarget ties the two directions
 * together: it puts a heat input through CalcCoolingTime again and compares the result with the
 * target. The remaining tests use fixed inputs for the joint table, the limits of the inputs and
 * the targets without a window.
 */
#include "calc/cooling_time.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "calc/errors.h"
#include "calc/number_text.h"
#include "calc/test_support.h"
#include "test_support/json_lines.h"

namespace cecalc {
namespace {

using test::NearestExtended;
using test::ReadJsonLines;

// Takes the base-16 digits as the 64 bits of the double, not as a number to convert:
// "3FF0000000000000" gives 1.0. Text without leading hex digits makes stoull throw, which fails
// the test.
double FromHex(const std::string& hex) {
  return std::bit_cast<double>(static_cast<std::uint64_t>(std::stoull(hex, nullptr, 16)));
}

// Comparing bits is stricter than comparing values: 0.0 and -0.0 differ here, and no tolerance is
// allowed.
std::uint64_t Bits(double value) { return std::bit_cast<std::uint64_t>(value); }

double Read(const std::string& text) { return NarrowToDouble(ParseNumberText(text, '.')); }

// Whether the t8/5 of q, as the forward calculation gives it, lies in the
// target; a t8/5 beyond the double range does not.
bool InTarget(const CoolingConditions& conditions, double q, double t1, double t2) {
  // Only EOverflow counts as outside the target. Callers must keep q above zero, since the
  // Exception for a bad heat input is not meant to be read as a miss.
  try {
    const double t = CalcCoolingTime(conditions, q).t85_s;
    // Both ends are inclusive, as a window's end may give exactly t1 or t2.
    return t >= t1 && t <= t2;
  } catch (const EOverflow&) {
    return false;
  }
}

// Neighbouring doubles of a positive q: for 1.0 they are 1 - 2^-53 and 1 + 2^-52. Below the least
// positive double comes zero, which is no valid heat input, so callers test for it first.
double Below(double q) { return std::nextafter(q, 0.0); }
double Above(double q) { return std::nextafter(q, std::numeric_limits<double>::infinity()); }

// cooling_time.jsonl comes from tools/cooling_time_reference.py, a model of
// the arithmetic in exact fractions, with the window's ends stepped to from
// the formulas' exact solutions.
TEST(CoolingTimeReference, ForwardAndInverse) {
  const auto cases = ReadJsonLines(CECALC_TESTDATA_DIR "/cooling_time.jsonl");
  // Without this an empty data file would pass, as the loop would check nothing.
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at("name").get<std::string>());
    const auto inputs = c.at("inputs").get<std::vector<std::string>>();
    std::optional<double> f2;
    // F2 stays unset when the case has none, because JointShapeFactors rejects a given F2 for the
    // joints where it is fixed.
    if (c.count("shape_factor") != 0) f2 = Read(c.at("shape_factor").get<std::string>());
    // The inputs are ordered T0, d, Q, and the first two make up the conditions.
    const CoolingConditions conditions{
        .working_temperature_c = FromHex(inputs[0]),
        .thickness_mm = FromHex(inputs[1]),
        .factors = JointShapeFactors(ReadJoint(c.at("joint").get<std::string>()), f2, '.')};
    const double q = FromHex(inputs[2]);
    // A forward overflow does not end the case: if it also has a target, the window is still
    // checked below.
    if (c.count("error") != 0) {
      EXPECT_THROW((void)CalcCoolingTime(conditions, q), EOverflow);
    } else {
      const CoolingTime r = CalcCoolingTime(conditions, q);
      EXPECT_EQ(Bits(r.t85_s), Bits(FromHex(c.at("t85").get<std::string>())));
      EXPECT_EQ(Bits(r.transition_mm), Bits(FromHex(c.at("transition").get<std::string>())));
      EXPECT_EQ(HeatFlowName(r.heat_flow), c.at("heat_flow").get<std::string>());
      if (c.count("t85_text") != 0) {
        EXPECT_EQ(FormatNumberText(r.t85_s, '.'), c.at("t85_text").get<std::string>());
      }
      if (c.count("transition_text") != 0) {
        EXPECT_EQ(FormatNumberText(r.transition_mm, '.'),
                  c.at("transition_text").get<std::string>());
      }
    }
    // Everything from here on concerns the inverse, so a case without a target is finished.
    if (c.count("target") == 0) continue;

    // The key "target" only marks that there is one; the values come from the bit patterns.
    const auto target = c.at("target_bits").get<std::vector<std::string>>();
    const double t1 = FromHex(target[0]);
    const double t2 = FromHex(target[1]);
    if (c.count("window_error") != 0) {
      if (c.at("window_error") == "overflow") {
        EXPECT_THROW((void)CalcHeatInputWindow(conditions, t1, t2), EOverflow);
      } else {
        // Only the start of the message is compared, so the rest of its wording is left open here.
        EXPECT_THAT([&] { (void)CalcHeatInputWindow(conditions, t1, t2); },
                    testing::Throws<Exception>(testing::Property(
                        &Exception::Message, testing::StartsWith("no heat input gives"))));
      }
      continue;
    }
    const HeatInputWindow w = CalcHeatInputWindow(conditions, t1, t2);
    EXPECT_EQ(Bits(w.q_min), Bits(FromHex(c.at("q_min").get<std::string>())));
    EXPECT_EQ(Bits(w.q_max), Bits(FromHex(c.at("q_max").get<std::string>())));
    // The ends as printed, each rounded inward, and read back as a typed
    // heat input: inside the target, but in a window too narrow for any
    // printed text.
    const auto typed_back = [](const std::string& text) {
      return NarrowToDouble(ParseNumberText(text, '.'));
    };
    const WindowTexts texts = FormatWindow(w, '.');
    if (c.count("q_min_text") != 0) {
      EXPECT_EQ(texts.q_min, c.at("q_min_text").get<std::string>());
      EXPECT_EQ(texts.q_max, c.at("q_max_text").get<std::string>());
      // Rounded inward, the ends of a narrow window can cross: with three decimals, 1.2341 to
      // 1.2349 would become 1.235 and 1.234. No printed text then lies inside, so putting the
      // texts back would prove nothing, and the fallback to the nearest text is checked instead.
      if (typed_back(FormatBoundText(w.q_min, '.', Bound::kLower)) <=
          typed_back(FormatBoundText(w.q_max, '.', Bound::kUpper))) {
        EXPECT_TRUE(InTarget(conditions, typed_back(texts.q_min), t1, t2)) << texts.q_min;
        EXPECT_TRUE(InTarget(conditions, typed_back(texts.q_max), t1, t2)) << texts.q_max;
      } else {
        EXPECT_EQ(texts.q_min, FormatNumberText(w.q_min, '.'));
      }
    }
    // The presence of gap_after in the data says whether a gap is expected, so both a missing gap
    // and an unexpected one fail.
    EXPECT_EQ(w.gap, c.count("gap_after") != 0);
    if (w.gap) {
      EXPECT_EQ(Bits(w.gap_after), Bits(FromHex(c.at("gap_after").get<std::string>())));
      EXPECT_EQ(Bits(w.gap_before), Bits(FromHex(c.at("gap_before").get<std::string>())));
      EXPECT_EQ(texts.hole_after, c.at("gap_after_text").get<std::string>());
      EXPECT_EQ(texts.hole_before, c.at("gap_before_text").get<std::string>());
      EXPECT_TRUE(InTarget(conditions, typed_back(texts.hole_after), t1, t2));
      EXPECT_TRUE(InTarget(conditions, typed_back(texts.hole_before), t1, t2));
    } else {
      EXPECT_EQ(texts.hole_after, "");
    }

    // Put back: each end gives a t8/5 inside the target and its outer
    // neighbour does not; so do the ends around a gap.
    EXPECT_TRUE(InTarget(conditions, w.q_min, t1, t2));
    EXPECT_TRUE(InTarget(conditions, w.q_max, t1, t2));
    // When q_min is the least positive double its lower neighbour is zero, which CalcCoolingTime
    // rejects with an error instead of giving a t8/5 to compare.
    if (Below(w.q_min) > 0) {
      EXPECT_FALSE(InTarget(conditions, Below(w.q_min), t1, t2));
    }
    EXPECT_FALSE(InTarget(conditions, Above(w.q_max), t1, t2));
    if (w.gap) {
      EXPECT_TRUE(InTarget(conditions, w.gap_after, t1, t2));
      // Around the gap the failing neighbours lie on the inner side: one double above gap_after
      // and one below gap_before.
      EXPECT_FALSE(InTarget(conditions, Above(w.gap_after), t1, t2));
      EXPECT_TRUE(InTarget(conditions, w.gap_before, t1, t2));
      EXPECT_FALSE(InTarget(conditions, Below(w.gap_before), t1, t2));
    }
  }
}

TEST(CoolingTime, WindowWithoutAGapHoldsEveryHeatInputBetweenItsEnds) {
  // A butt weld's t8/5 is continuous across the change of heat flow, so the
  // window is one piece: sample it.
  const CoolingConditions conditions{
      .working_temperature_c = 100,
      .thickness_mm = 20,
      .factors = JointShapeFactors(WeldJoint::kButt, std::nullopt, '.')};
  // By the formulas t8/5 is about 5.98·Q in 3-D and 3.67·Q² in 2-D here, and the flow changes near
  // Q = 1.63, where both give about 9.75 s. The window therefore runs from about 0.84 to 2.02
  // kJ/mm, across the change.
  const HeatInputWindow w = CalcHeatInputWindow(conditions, 5, 15);
  ASSERT_FALSE(w.gap);
  for (int i = 0; i <= 200; ++i) {
    // 201 evenly spaced points, starting at q_min itself.
    const double q = w.q_min + (w.q_max - w.q_min) * i / 200;
    EXPECT_TRUE(InTarget(conditions, q, 5, 15)) << q;
  }
  // Both heat flows occur inside it.
  EXPECT_EQ(CalcCoolingTime(conditions, w.q_min).heat_flow, HeatFlow::kThreeDimensional);
  // The transition thickness grows with Q, so the thick-plate flow is at the lower end and the 2-D
  // flow at the upper.
  EXPECT_EQ(CalcCoolingTime(conditions, w.q_max).heat_flow, HeatFlow::kTwoDimensional);
}

TEST(Joints, NamesAndTableFactors) {
  struct Case {
    const char* name;
    WeldJoint joint;
    const char* f2;  // decimal of the fixed F2, or nullptr
    const char* f3;
  };
  const Case kCases[] = {
      {"bead", WeldJoint::kBead, "1", "1"},
      {"butt", WeldJoint::kButt, "0.9", "0.9"},
      {"corner", WeldJoint::kCorner, nullptr, "0.67"},
      {"tee", WeldJoint::kTee, nullptr, "0.67"},
  };
  for (const Case& tc : kCases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(FindJoint(tc.name), tc.joint);
    EXPECT_EQ(JointName(tc.joint), tc.name);
    EXPECT_EQ(JointTakesShapeFactor(tc.joint), tc.f2 == nullptr);
    // 0.67 suits both fillet joints: it is the lower bound for the corner and the upper bound for
    // the tee.
    const std::optional<double> f2 = tc.f2 == nullptr ? std::optional<double>(0.67) : std::nullopt;
    const ShapeFactors factors = JointShapeFactors(tc.joint, f2, '.');
    // The expected value is rounded from the decimal straight to Extended; a double literal
    // widened afterwards would carry only 53 bits.
    EXPECT_EQ(factors.f3, NearestExtended(tc.f3));
    // A user's F2 is the stored double, not the extended value nearest to
    // the decimal.
    EXPECT_EQ(factors.f2, tc.f2 == nullptr ? Extended(0.67) : NearestExtended(tc.f2));
  }
  EXPECT_EQ(FindJoint(" Butt "), WeldJoint::kButt);
  EXPECT_EQ(FindJoint("TEE"), WeldJoint::kTee);
  // The whole name must match: a first letter, a longer word or a joint with a suffix is not
  // enough.
  for (const char* unknown : {"", "fillet", "t", "bead on plate", "tee-joint", "buttt"}) {
    SCOPED_TRACE(unknown);
    EXPECT_FALSE(FindJoint(unknown).has_value());
  }
  EXPECT_THAT([] { (void)ReadJoint("fillet"); },
              test::ThrowsWithMessage<Exception>(
                  "unknown joint 'fillet'; the joints known are bead, butt, corner and tee"));
}

TEST(Joints, ShapeFactorRanges) {
  // The bounds are the doubles nearest to the table's limits, inclusive.
  for (const double f2 : {0.67, 0.8, 0.9}) {
    EXPECT_EQ(JointShapeFactors(WeldJoint::kCorner, f2, '.').f2, Extended(f2));
  }
  for (const double f2 : {0.45, 0.5, 0.67}) {
    EXPECT_EQ(JointShapeFactors(WeldJoint::kTee, f2, '.').f2, Extended(f2));
  }
  struct Case {
    WeldJoint joint;
    std::optional<double> f2;
    char separator;
    const char* message;
  };
  // The nextafter rows lie a single double outside bounds that are accepted above. F2 = 0.9 is
  // valid for a corner but not for a tee, and a fixed joint refuses an F2 even when it equals the
  // table's value. The comma rows show that the separator reaches the numbers in the message.
  const Case kCases[] = {
      {WeldJoint::kCorner, std::nextafter(0.67, 0.0), '.',
       "the shape factor F2 of the joint 'corner' must be from 0.67 to 0.9"},
      {WeldJoint::kCorner, std::nextafter(0.9, 1.0), ',',
       "the shape factor F2 of the joint 'corner' must be from 0,67 to 0,9"},
      {WeldJoint::kTee, 0.44, '.',
       "the shape factor F2 of the joint 'tee' must be from 0.45 to 0.67"},
      {WeldJoint::kTee, 0.9, '.',
       "the shape factor F2 of the joint 'tee' must be from 0.45 to 0.67"},
      {WeldJoint::kTee, -0.5, '.',
       "the shape factor F2 of the joint 'tee' must be from 0.45 to 0.67"},
      {WeldJoint::kCorner, std::nullopt, '.',
       "the joint 'corner' needs its shape factor F2, from 0.67 to 0.9"},
      {WeldJoint::kTee, std::nullopt, ',',
       "the joint 'tee' needs its shape factor F2, from 0,45 to 0,67"},
      {WeldJoint::kBead, 1.0, '.',
       "F2 is fixed for the joint 'bead'; it is given for 'corner' and 'tee' only"},
      {WeldJoint::kButt, 0.9, '.',
       "F2 is fixed for the joint 'butt'; it is given for 'corner' and 'tee' only"},
  };
  for (const Case& tc : kCases) {
    SCOPED_TRACE(tc.message);
    EXPECT_THAT([&] { (void)JointShapeFactors(tc.joint, tc.f2, tc.separator); },
                test::ThrowsWithMessage<Exception>(tc.message));
  }
}

TEST(CoolingTime, InputsThatHaveNoCoolingTime) {
  const ShapeFactors bead = JointShapeFactors(WeldJoint::kBead, std::nullopt, '.');
  struct Case {
    const char* name;
    double t0;
    double d;
    double q;
    const char* message;
  };
  // Each row has one bad input, so the message must name that one. Negative zero compares equal to
  // zero and must be refused like it.
  const Case kCases[] = {
      {"T0 at the pole", 500, 20, 1, "the working temperature must be below 500 °C"},
      {"T0 above it", 650, 20, 1, "the working temperature must be below 500 °C"},
      {"T0 at the second pole", 800, 20, 1, "the working temperature must be below 500 °C"},
      {"T0 just below absolute zero", std::nextafter(-273.15, -300.0), 20, 1,
       "the working temperature cannot be below absolute zero, -273.15 °C"},
      // where the formula cancels to 0 s
      {"T0 far below it", -1e100, 20, 1,
       "the working temperature cannot be below absolute zero, -273.15 °C"},
      {"zero thickness", 20, 0, 1, "the thickness must be above zero"},
      {"negative zero thickness", 20, -0.0, 1, "the thickness must be above zero"},
      {"negative thickness", 20, -20, 1, "the thickness must be above zero"},
      {"zero heat input", 20, 20, 0, "the heat input must be above zero"},
      {"negative zero heat input", 20, 20, -0.0, "the heat input must be above zero"},
      {"negative heat input", 20, 20, -1, "the heat input must be above zero"},
  };
  for (const Case& tc : kCases) {
    SCOPED_TRACE(tc.name);
    const CoolingConditions conditions{
        .working_temperature_c = tc.t0, .thickness_mm = tc.d, .factors = bead};
    EXPECT_THAT([&] { (void)CalcCoolingTime(conditions, tc.q); },
                test::ThrowsWithMessage<Exception>(tc.message));
  }
  // Just below the pole there is a value, and it is finite.
  const CoolingConditions hot{
      .working_temperature_c = std::nextafter(500.0, 0.0), .thickness_mm = 20, .factors = bead};
  // The double below 500 is 2^-44 short of it, so 1/(500 − T0) is 2^44; squared in the 2-D formula
  // this gives roughly 1.7·10^32 s, far inside the double range.
  EXPECT_TRUE(std::isfinite(CalcCoolingTime(hot, 1).t85_s));
  // At absolute zero itself too.
  const CoolingConditions cold{
      .working_temperature_c = -273.15, .thickness_mm = 20, .factors = bead};
  // The 3-D formula applies, as d_t is about 12.3 mm, and gives about 2.9 s.
  EXPECT_GT(CalcCoolingTime(cold, 1).t85_s, 0);
}

TEST(CoolingTime, TargetsThatHaveNoWindow) {
  const CoolingConditions conditions{
      .working_temperature_c = 100,
      .thickness_mm = 20,
      .factors = JointShapeFactors(WeldJoint::kButt, std::nullopt, '.')};
  struct Case {
    double t1;
    double t2;
    const char* message;
  };
  // The row {5, 0} breaks both rules, and its message shows that the sign is checked before the
  // order. The last row is out of order by a single double.
  const Case kCases[] = {
      {0, 15, "the target cooling time must be above zero"},
      {-5, 15, "the target cooling time must be above zero"},
      {-15, -5, "the target cooling time must be above zero"},
      {5, 0, "the target cooling time must be above zero"},
      {15, 5, "the target's first time must not be above its second"},
      {5, std::nextafter(5.0, 0.0), "the target's first time must not be above its second"},
  };
  for (const Case& tc : kCases) {
    SCOPED_TRACE(testing::Message() << tc.t1 << " " << tc.t2);
    EXPECT_THAT([&] { (void)CalcHeatInputWindow(conditions, tc.t1, tc.t2); },
                test::ThrowsWithMessage<Exception>(tc.message));
  }
  // The conditions' own errors come first.
  const CoolingConditions pole{
      .working_temperature_c = 500, .thickness_mm = 20, .factors = conditions.factors};
  EXPECT_THAT([&] { (void)CalcHeatInputWindow(pole, 5, 15); },
              test::ThrowsWithMessage<Exception>("the working temperature must be below 500 °C"));
  // A target below what the least positive heat input gives.
  const double tiny = 2 * std::numeric_limits<double>::denorm_min();
  EXPECT_THAT(
      [&] { (void)CalcHeatInputWindow(conditions, tiny, tiny); },
      test::ThrowsWithMessage<Exception>("no heat input gives a t8/5 as short as the target"));
}

}  // namespace
}  // namespace cecalc
