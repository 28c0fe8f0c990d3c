// The cooling time's inputs and lines. Expected values come from the core's
// reference file (calc/testdata/cooling_time.jsonl, written by
// tools/cooling_time_reference.py), never from the code under test.
#include "commands/cooling_extras.h"

#include <fstream>
#include <map>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "calc/errors.h"
#include "calc/number_text.h"
#include "commands/single_mode.h"
#include "test_support/batch_test_support.h"
#include "test_support/json_lines.h"
#include "test_support/typical_steel.h"

namespace cecalc {
namespace {

using nlohmann::json;

// Finds a case by its exact name in the reference file the build passes as CECALC_COOLING_CASES.
// Tests use the names as keys, so renaming a case there means renaming it here.
const json& CoolingCase(const std::string& name) {
  return test::ReferenceCase(CECALC_COOLING_CASES, name);
}

// The reference keeps its numbers as texts, so they can be compared with printed cells digit for
// digit. A missing key, or a value that is not a string, throws and fails the test.
std::string Text(const json& c, const char* key) { return c.at(key).get<std::string>(); }

// For texts written with a decimal point, as the reference's are and as the single mode's are when
// it is run with '.'.
double Read(const std::string& text) { return NarrowToDouble(ParseNumberText(text, '.')); }

// The decimal separator decides what a comma means: with '.', "5,15" is two times, while with ','
// the comma belongs to the number and "7,5;12,5" is split at the semicolon. A colon splits in both
// cases. Equal times, as in 8:8, are a valid target.
TEST(TargetRange, ListForms) {
  struct Case {
    const char* text;
    char separator;
    double t1;
    double t2;
  };
  const Case kCases[] = {
      {"5:15", '.', 5, 15},         {"5,15", '.', 5, 15},         {" 5 : 15 ", '.', 5, 15},
      {"7.5:12.5", '.', 7.5, 12.5}, {"7,5:12,5", ',', 7.5, 12.5}, {"7,5;12,5", ',', 7.5, 12.5},
      {"8:8", '.', 8, 8},
  };
  for (const Case& tc : kCases) {
    SCOPED_TRACE(tc.text);
    const TargetRange range = ReadTargetRange(tc.text, tc.separator);
    // Exact comparison works because each expected time, such as 7.5 or 12.5, has an exact binary
    // value.
    EXPECT_EQ(range.t1_s, tc.t1);
    EXPECT_EQ(range.t2_s, tc.t2);
  }
}

// The number of parts is checked before the parts are read. So "5:" has its two parts and fails on
// the empty second one, whereas an empty text counts as one part and fails on the count.
TEST(TargetRange, BadTexts) {
  struct Case {
    const char* text;
    char separator;
    const char* message;
  };
  const Case kCases[] = {
      {"5", '.', "the target needs two times T1:T2, got 1 in '5'"},
      {"5:10:15", '.', "the target needs two times T1:T2, got 3 in '5:10:15'"},
      {"", '.', "the target needs two times T1:T2, got 1 in ''"},
      // With a decimal comma "," is inside a number, so "5,15" is one value.
      {"5,15", ',', "the target needs two times T1:T2, got 1 in '5,15'"},
      {"5;15", '.', "the target needs two times T1:T2, got 1 in '5;15'"},
      {"5:", '.', "'' is not a valid floating point value"},
      {"5s:15s", '.', "'5s' is not a valid floating point value"},
      {"15:5", '.', "the target's first time must not be above its second"},
      {"0:15", '.', "the target cooling time must be above zero"},
      {"-5:15", '.', "the target cooling time must be above zero"},
  };
  for (const Case& tc : kCases) {
    SCOPED_TRACE(tc.text);
    // The message is compared whole, since batch rows and option errors show it to the user behind
    // the name of the column or option.
    EXPECT_THAT([&] { (void)ReadTargetRange(tc.text, tc.separator); },
                testing::Throws<Exception>(testing::Property(&Exception::Message, tc.message)));
  }
}

// Each case expects the option's name in front of the message, and an empty string where the
// options read without error. The text "1OO" holds two letters O, not zeros.
TEST(CoolingOptions, ErrorsNameTheOption) {
  struct Case {
    test::ExtrasTexts::Cooling options;
    const char* error;
  };
  const Case kCases[] = {
      {{.working_temperature = "500"},
       "--working-temperature: the working temperature must be below 500 °C"},
      {{.working_temperature = "1OO"},
       "--working-temperature: '1OO' is not a valid floating point value"},
      {{.joint = "fillet"},
       "--joint: unknown joint 'fillet'; the joints known are bead, butt, corner and tee"},
      {{.shape_factor = "x"}, "--shape-factor: 'x' is not a valid floating point value"},
      {{.joint = "tee", .shape_factor = "0.8"},
       "--shape-factor: the shape factor F2 of the joint 'tee' must be from 0.45 to 0.67"},
      // A joint that takes no F2 leaves it to the rows whose joint takes one.
      {{.joint = "butt", .shape_factor = "0.9"}, ""},
      {{.t85_target = "15:5"},
       "--t85-target: the target's first time must not be above its second"},
  };
  for (const Case& tc : kCases) {
    SCOPED_TRACE(tc.error);
    // Reading does not throw here: the request keeps the error, and FirstError hands it out.
    EXPECT_EQ(test::ExtrasTexts{.cooling = tc.options}.Read().welding.FirstError(), tc.error);
  }
  // Without the joint an F2 is checked by each row's joint; the options
  // that read are given as read.
  const WeldingRequest values =
      test::ExtrasTexts{
          .cooling = {.working_temperature = "-20", .shape_factor = "0.8", .t85_target = "5:15"}}
          .Read()
          .welding;
  // 0.8 would be refused for a tee joint, whose range ends at 0.67, but it fits a corner joint.
  // With no joint given there is no range to hold it against, so it must be kept without an error.
  EXPECT_EQ(values.FirstError(), "");
  EXPECT_TRUE(values.Given(Condition::kWorkingTemperature));
  EXPECT_EQ(values.Value(Condition::kWorkingTemperature).number, -20);
  EXPECT_FALSE(values.Given(Condition::kJoint));
  EXPECT_EQ(values.Value(Condition::kShapeFactor).number, 0.8);
  // An ASSERT, so that the target is not looked at below when it was not given.
  ASSERT_TRUE(values.Given(Condition::kT85Target));
  EXPECT_EQ(values.Value(Condition::kT85Target).target.t2_s, 15);
}

// Checks the lines in three forms: without a target, with a window and a decimal comma, and with a
// window that has a hole.
TEST(CoolingLines, WorkedExampleAndAGap) {
  const json& example =
      CoolingCase("S355 plate 20 mm, 1.0 kJ/mm, T0 100, fill passes of a butt weld");
  // A butt joint has fixed shape factors, so no F2 is passed.
  const CoolingConditions butt{.working_temperature_c = 100,
                               .thickness_mm = 20,
                               .factors = JointShapeFactors(WeldJoint::kButt, std::nullopt, '.')};
  const CoolingResult plain = ComputeCooling(butt, 1.0, std::nullopt);
  // Without a target the text ends after the transition thickness. Comparing the whole text, not
  // just its end, shows that no window line follows.
  EXPECT_EQ(CoolingLines(plain, '.'), std::string(kCoolingTimeLabel) + Text(example, "t85_text") +
                                          "\n" + std::string(kHeatFlowLabel) + "3D\n" +
                                          std::string(kTransitionLabel) +
                                          Text(example, "transition_text") + "\n");
  const CoolingResult window = ComputeCooling(butt, 1.0, TargetRange{5, 15});
  // The reference writes decimal points, so its texts are converted before they are compared with
  // lines printed with a decimal comma.
  const auto comma = [](std::string text) {
    for (char& c : text) {
      if (c == '.') c = ',';
    }
    return text;
  };
  // Matching the end of the text also shows that no hole line comes after the largest heat input
  // for this joint.
  EXPECT_THAT(CoolingLines(window, ','),
              testing::EndsWith(
                  std::string(kMinHeatInputLabel) + comma(Text(example, "q_min_text")) + "\n" +
                  std::string(kMaxHeatInputLabel) + comma(Text(example, "q_max_text")) + "\n"));

  const json& tee = CoolingCase("tee joint, 20 mm: the window has a gap");
  const CoolingConditions tee_conditions{
      .working_temperature_c = 20,
      .thickness_mm = 20,
      .factors = JointShapeFactors(WeldJoint::kTee, Read(Text(tee, "shape_factor")), '.')};
  // The heat input of 1.5 affects only the first three lines, which are not compared here. The
  // window and its hole follow from the conditions and the target.
  const CoolingResult with_gap = ComputeCooling(tee_conditions, 1.5, TargetRange{5, 15});
  // Stops here if the hole was not found, so a failure points at the calculation and not at the
  // wording of the line.
  ASSERT_TRUE(with_gap.window && with_gap.window->gap);
  EXPECT_THAT(CoolingLines(with_gap, '.'),
              testing::EndsWith(std::string(kGapLabel) + Text(tee, "gap_after_text") +
                                std::string(kGapMiddle) + Text(tee, "gap_before_text") +
                                std::string(kGapEnd) + "\n"));
}

// The cooling lines of the worked example, as the reference writes them.
const std::string kElements = "C,Mn,Si,Ni,Cr,Mo,V,Cu,B,Nb,P,Co";
// One cell for each name in kElements, in the same order and without a comma at the end. Tests add
// columns by appending to both strings, so a change to one needs the same change in the other.
const std::string kSteel = "0.17,1.45,0.30,0.10,0.08,0.02,0.01,0.12,0.0003,0.02,0.015,0";

// Runs a batch on two threads with a decimal point. A test that depends on the rows following one
// another on a single thread has to build its own options, as
// EachConditionChangedAloneChangesTheColumns does.
test::BatchRun RunCooling(const std::string& input, const test::ExtrasTexts& extras,
                          OutputFormat format = OutputFormat::kCsv) {
  BatchOptions options = test::RunOptions(format, 2, CsvChunker::kDefaultBlockBytes, '.');
  options.extras = extras.Read();
  return test::RunBatchOn(input, options);
}

// Turns the extras on and gives only the hydrogen content. Thickness and heat input are left out
// on purpose: each test supplies them as options or as cells of its rows.
test::ExtrasTexts HydrogenOnly() {
  test::ExtrasTexts extras;
  extras.enabled = true;
  extras.hydrogen = "5";
  return extras;
}

// The cells after the composition's: the five cooling columns and error.
std::vector<std::string> CoolingCells(const std::string& line, std::size_t n) {
  std::vector<std::string> cells;
  // Cells are taken from the right, so the columns in front of them do not matter. For "a,3D," and
  // n = 2, the first step finds the comma at 4 and takes the empty last cell, and the second finds
  // the comma at 1 and takes "3D". The line needs at least n cells, and none of them may hold a
  // quoted comma, because quotes are not interpreted.
  std::size_t end = line.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t comma = line.rfind(',', end - 1);
    // Inserting at the front restores the order of the line.
    cells.insert(cells.begin(), line.substr(comma + 1, end - comma - 1));
    end = comma;
  }
  return cells;
}

// Every condition comes from the row's own cells and only the target is an option. The cases cover
// both sides of the transition thickness, temperatures at and below zero, each joint that takes an
// F2, and a window with a hole.
TEST(CoolingBatch, ColumnsFromTheRowsCellsAgainstTheReference) {
  const std::vector<std::string> names = {
      "S355 plate 20 mm, 1.0 kJ/mm, T0 100, fill passes of a butt weld",
      "thin plate: 2-D",
      "d just below d_t",
      "d just above d_t",
      "corner joint, F2 0.8",
      "tee joint, F2 0.45",
      "T0 below zero",
      "T0 0",
      "tee joint, 20 mm: the window has a gap",
  };
  // The header mixes upper and lower case because input columns are recognised whatever their
  // case.
  std::string input =
      kElements + ",Thickness_MM,heat_input_kj_mm,WORKING_TEMPERATURE_C,Joint,shape_factor_f2\n";
  for (const std::string& name : names) {
    const json& c = CoolingCase(name);
    // A case without a shape factor gets an empty cell, since an F2 given for a joint with fixed
    // factors would fail the row.
    input += kSteel + "," + Text(c, "thickness") + "," + Text(c, "heat_input") + "," +
             Text(c, "working_temperature") + "," + Text(c, "joint") + "," +
             (c.count("shape_factor") != 0 ? Text(c, "shape_factor") : "") + "\n";
  }
  test::ExtrasTexts extras = HydrogenOnly();
  extras.cooling.t85_target = "5:15";
  const test::BatchRun run = RunCooling(input, extras);
  EXPECT_EQ(run.tally.failed, 0u) << run.out;
  const std::vector<std::string> lines = test::Lines(run.out);
  ASSERT_EQ(lines.size(), names.size() + 1);
  // The window's columns must follow the cooling time's, with error last. The positions used by
  // CoolingCells below rely on this order.
  EXPECT_TRUE(
      lines[0].ends_with(",PREHEAT_C,PREHEAT_NOTE,T85_S,T85_HEAT_FLOW,T85_TRANSITION_MM,"
                         "Q_MIN_KJ_MM,Q_MAX_KJ_MM,Q_HOLE_KJ_MM,error"))
      << lines[0];
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const json& c = CoolingCase(names[i]);
    std::vector<std::string> expected = {Text(c, "t85_text"), Text(c, "heat_flow"),
                                         Text(c, "transition_text")};
    // The run has one target, 5:15, so a case's window texts apply only if the reference worked
    // them out for that target.
    const bool window = c.count("target") != 0 && c.at("target") == json::array({"5", "15"}) &&
                        c.count("q_min_text") != 0;
    // For the other cases the cell is taken from the line itself, so that the comparison below
    // tests only the remaining columns. The last four cells are the smallest and largest heat
    // input, the hole and error, which makes these two numbers 0 and 1.
    expected.push_back(window ? Text(c, "q_min_text") : CoolingCells(lines[i + 1], 4)[0]);
    expected.push_back(window ? Text(c, "q_max_text") : CoolingCells(lines[i + 1], 4)[1]);
    // The hole, its ends as the single mode prints them.
    expected.push_back(c.count("gap_after_text") != 0
                           ? Text(c, "gap_after_text") + ":" + Text(c, "gap_before_text")
                           : "");
    expected.emplace_back("");
    // Seven cells: three for the cooling time, three for the window and error.
    EXPECT_EQ(CoolingCells(lines[i + 1], 7), expected) << lines[i + 1];
  }
}

// Rows, and runs on one thread, that differ from the one before in a single
// condition each (the working temperature, the thickness, the heat input,
// F2, the target) and then come back: each gets the columns of its own
// conditions, never those of the row before.
TEST(CoolingBatch, EachConditionChangedAloneChangesTheColumns) {
  struct Run {
    std::vector<std::string> rows;  // reference cases, in this order
    std::optional<std::string> target;
  };
  const std::string kS355 = "S355 plate 20 mm, 1.0 kJ/mm, T0 100, fill passes of a butt weld";
  // The first run changes the working temperature and then F2, and the second the thickness and
  // then the heat input, each time returning to the first value. The last three runs repeat a
  // target of 5:15 around one of 8:8. A case used with a target needs window texts for that same
  // target and must have no hole, as the expected cells below assume both.
  const Run runs[] = {
      {{kS355, "T0 0", kS355, "corner joint, F2 0.67", "corner joint, F2 0.8",
        "corner joint, F2 0.67"},
       "5:15"},
      {{"d just below d_t", "d just above d_t", "d just below d_t",
        "Q just below the change to 2-D", "Q just above the change to 2-D",
        "Q just below the change to 2-D"},
       std::nullopt},
      {{kS355}, "5:15"},
      {{"a single target time", "a single target time"}, "8:8"},
      {{kS355}, "5:15"},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(r.rows.front());
    std::string input =
        kElements + ",Thickness_MM,heat_input_kj_mm,WORKING_TEMPERATURE_C,Joint,shape_factor_f2\n";
    for (const std::string& name : r.rows) {
      const json& c = CoolingCase(name);
      input += kSteel + "," + Text(c, "thickness") + "," + Text(c, "heat_input") + "," +
               Text(c, "working_temperature") + "," + Text(c, "joint") + "," +
               (c.count("shape_factor") != 0 ? Text(c, "shape_factor") : "") + "\n";
    }
    test::ExtrasTexts extras = HydrogenOnly();
    extras.cooling.t85_target = r.target;
    // One thread takes the rows one after another, so a result wrongly kept from the row before
    // would show up. RunCooling would spread them over two.
    BatchOptions options =
        test::RunOptions(OutputFormat::kCsv, 1, CsvChunker::kDefaultBlockBytes, '.');
    options.extras = extras.Read();
    const test::BatchRun run = test::RunBatchOn(input, options);
    EXPECT_EQ(run.tally.failed, 0u) << run.out;
    const std::vector<std::string> lines = test::Lines(run.out);
    ASSERT_EQ(lines.size(), r.rows.size() + 1);
    for (std::size_t i = 0; i < r.rows.size(); ++i) {
      SCOPED_TRACE(r.rows[i]);
      const json& c = CoolingCase(r.rows[i]);
      std::vector<std::string> expected = {Text(c, "t85_text"), Text(c, "heat_flow"),
                                           Text(c, "transition_text")};
      // Without a target the window's columns are not written at all, so four cells are expected
      // instead of seven.
      if (r.target) {
        expected.push_back(Text(c, "q_min_text"));
        expected.push_back(Text(c, "q_max_text"));
        expected.emplace_back("");  // no hole
      }
      expected.emplace_back("");  // no error
      EXPECT_EQ(CoolingCells(lines[i + 1], expected.size()), expected) << lines[i + 1];
    }
  }
}

// The first row's temperature cell is empty, so it takes 100 from the option, while the second
// row's own 20 replaces it.
TEST(CoolingBatch, OptionsServeTheRowsWithoutCellsAndJsonHasTheKeys) {
  test::ExtrasTexts extras = HydrogenOnly();
  extras.thickness = "20";
  extras.heat_input = "1.0";
  extras.cooling.working_temperature = "100";
  extras.cooling.joint = "butt";
  // A cell of its own wins; an empty one falls back to the option.
  const std::string input =
      kElements + ",working_temperature_c\n" + kSteel + ",\n" + kSteel + ",20\n";
  const test::BatchRun run = RunCooling(input, extras, OutputFormat::kJsonLines);
  EXPECT_EQ(run.tally.failed, 0u) << run.out;
  const std::vector<std::string> lines = test::Lines(run.out);
  // JSON Lines has no header, so the two rows give exactly two lines.
  ASSERT_EQ(lines.size(), 2u);
  const json& c = CoolingCase("S355 plate 20 mm, 1.0 kJ/mm, T0 100, fill passes of a butt weld");
  const json first = json::parse(lines[0]);
  // The comparison holds only if the JSON value is a string: the cooling numbers are written as
  // texts with the reference's digits, not as JSON numbers.
  EXPECT_EQ(first.at("T85_S"), Text(c, "t85_text"));
  EXPECT_EQ(first.at("T85_HEAT_FLOW"), "3D");
  EXPECT_EQ(first.at("T85_TRANSITION_MM"), Text(c, "transition_text"));
  // No target was given, so the key is left out, not written empty.
  EXPECT_EQ(first.count("Q_MIN_KJ_MM"), 0u);
  const json second = json::parse(lines[1]);
  // The two rows differ only in working temperature, so equal times would mean that the second
  // row's cell was ignored.
  EXPECT_NE(second.at("T85_S"), first.at("T85_S"));

  // Without cooling inputs the columns are not there.
  test::ExtrasTexts preheat = extras;
  // Thickness and heat input stay set, which shows that these two alone ask for the preheat
  // columns but not for the cooling time.
  preheat.cooling = {};
  const test::BatchRun plain = RunCooling(kElements + "\n" + kSteel + "\n", preheat);
  EXPECT_TRUE(test::Lines(plain.out)[0].ends_with(",PREHEAT_C,PREHEAT_NOTE,error"));
}

// All conditions but the cells under test are valid, so each row fails for one reason. The message
// starts with the input column's name, even when the value is missing and could have come from an
// option.
TEST(CoolingBatch, BadInputsFailTheirRowNamingTheColumn) {
  struct Row {
    std::string cells;  // working_temperature_c, joint, shape_factor_f2
    const char* error;
  };
  const Row rows[] = {
      {"500,butt,", "working_temperature_c: the working temperature must be below 500 °C"},
      {"-300,butt,",
       "working_temperature_c: the working temperature cannot be below absolute zero, -273.15 °C"},
      {"abc,butt,", "working_temperature_c: 'abc' is not a valid floating point value"},
      {",butt,",
       "working_temperature_c: missing; give it in the row or with --working-temperature"},
      {"20,,", "joint: missing; give it in the row or with --joint"},
      {"20,lap,", "joint: unknown joint 'lap'; the joints known are bead, butt, corner and tee"},
      {"20,tee,0.3",
       "shape_factor_f2: the shape factor F2 of the joint 'tee' must be from 0.45 to "
       "0.67"},
      {"20,bead,1",
       "shape_factor_f2: F2 is fixed for the joint 'bead'; it is given for 'corner' "
       "and 'tee' only"},
      {"20,corner,",
       "shape_factor_f2: the joint 'corner' needs its shape factor F2, from 0.67 to "
       "0.9; give it in the row or with --shape-factor"},
      {"20,corner,0.9", ""},
  };
  std::string input = kElements + ",working_temperature_c,joint,shape_factor_f2\n";
  for (const Row& row : rows) input += kSteel + "," + row.cells + "\n";
  test::ExtrasTexts extras = HydrogenOnly();
  extras.thickness = "20";
  extras.heat_input = "1.0";
  // The target is narrow so that the last row, whose cells are all valid, still fails: its t8/5
  // jumps from one side of 7 to 8 s to the other. Its F2 of 0.9 is the upper end of the corner
  // joint's range and is accepted.
  extras.cooling.t85_target = "7:8";
  const test::BatchRun run = RunCooling(input, extras);
  const std::vector<std::string> lines = test::Lines(run.out);
  ASSERT_EQ(lines.size(), std::size(rows) + 1);
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].cells);
    const std::string& line = lines[i + 1];
    const std::string error = rows[i].error;
    if (!error.empty()) {
      // The five commas stand for four empty cells in front of error: a failing row leaves its
      // results blank. A message with a comma in it, such as the one listing the known joints, is
      // quoted as CSV requires; none contains a double quote that would need doubling.
      EXPECT_TRUE(line.ends_with(
          ",,,,," + (error.find(',') != std::string::npos ? "\"" + error + "\"" : error)))
          << line;
    }
  }
  // The last row's joint jumps across the target.
  EXPECT_TRUE(
      lines.back().ends_with(",--t85-target: no heat input gives a t8/5 inside the "
                             "target: it jumps across it where the heat flow turns from "
                             "3-D to 2-D"))
      << lines.back();
  // Every row fails, the last one included, and each still has its line: a bad row does not stop
  // the batch.
  EXPECT_EQ(run.tally.failed, std::size(rows));
}

// The value after a line's label in the single mode's lines.
std::string LineValue(const std::string& lines, std::string_view label) {
  const std::size_t at = lines.find(label);
  // An empty text tells the caller that the line is not there. Otherwise the value runs from the
  // end of the label to the end of its line.
  if (at == std::string::npos) return {};
  const std::size_t begin = at + label.size();
  return lines.substr(begin, lines.find('\n', begin) - begin);
}

// A printed end of the window, typed back as the heat input, gives a t8/5
// inside the target: the ends are rounded inward at their last digit.
TEST(CoolingSingleMode, PrintedWindowEndsTypedBackAreInside) {
  FieldTexts steel;
  std::copy(test::kTypicalSteel.begin(), test::kTypicalSteel.end(), steel.begin());
  struct Window {
    const char* thickness;
    const char* working_temperature;
    const char* joint;
    const char* shape_factor;  // or nullptr
    const char* target;
  };
  std::vector<Window> windows = {
      // the end that printed below the window: 0.58723044397463 gave 2.61 s
      {"12", "100", "corner", "0.8", "3:8"},
  };
  const char* const kThicknesses[] = {"5", "8", "12", "15", "20", "30", "40"};
  const char* const kTemperatures[] = {"20", "100", "150"};
  // Thickness and temperature are left null here and filled in by the loops below. Each joint has
  // a target of its own.
  const Window kJoints[] = {{nullptr, nullptr, "bead", nullptr, "4:12"},
                            {nullptr, nullptr, "butt", nullptr, "5:15"},
                            {nullptr, nullptr, "corner", "0.8", "3:8"},
                            {nullptr, nullptr, "tee", "0.5", "6:20"}};
  for (const char* thickness : kThicknesses) {
    for (const char* temperature : kTemperatures) {
      // The joint is copied, not referenced, because the loop writes the thickness and temperature
      // into it.
      for (Window joint : kJoints) {
        joint.thickness = thickness;
        joint.working_temperature = temperature;
        windows.push_back(joint);
      }
    }
  }
  int ends = 0;
  for (const Window& w : windows) {
    SCOPED_TRACE(std::string(w.thickness) + " mm, T0 " + w.working_temperature + ", " + w.joint);
    // The single mode needs some heat input for its t8/5 line. The value 1 has no influence on the
    // window, which is what is read from this first run.
    test::ExtrasTexts extras{
        .enabled = true, .thickness = w.thickness, .hydrogen = "5", .heat_input = "1"};
    extras.cooling = {.working_temperature = w.working_temperature, .joint = w.joint};
    if (w.shape_factor != nullptr) extras.cooling.shape_factor = w.shape_factor;
    extras.cooling.t85_target = w.target;
    std::string lines;
    try {
      lines = ComputeSingleMode(steel, extras.Read(), '.').extras;
    } catch (const Exception&) {
      // Some combinations have no window because t8/5 jumps across the target. They are skipped,
      // and the count at the end makes sure that not too many are.
      continue;  // no heat input reaches this target
    }
    const TargetRange target = ReadTargetRange(w.target, '.');
    for (const std::string_view label : {kMinHeatInputLabel, kMaxHeatInputLabel}) {
      // Only the heat input changes, to the printed digits. The target is removed because the
      // second run needs just the t8/5 that this heat input gives.
      test::ExtrasTexts typed = extras;
      typed.heat_input = LineValue(lines, label);
      typed.cooling.t85_target.reset();
      SCOPED_TRACE(*typed.heat_input);
      const double t85 =
          Read(LineValue(ComputeSingleMode(steel, typed.Read(), '.').extras, kCoolingTimeLabel));
      // No tolerance is allowed: an end rounded outward in its last digit could already give a
      // time outside the target.
      EXPECT_GE(t85, target.t1_s);
      EXPECT_LE(t85, target.t2_s);
      ++ends;
    }
  }
  // There are 7 x 3 x 4 + 1 = 85 windows with two ends each, 170 at most. More than 120 means that
  // at least 61 windows were really checked, so the test cannot pass by skipping nearly
  // everything.
  EXPECT_GT(ends, 120);
}

// A column of the user's own that happens to be named joint (or two of
// them) asks for no cooling time: it is passed through, and the rows are
// computed as without it.
TEST(CoolingBatch, AJointColumnAloneAsksForNoCoolingTime) {
  test::ExtrasTexts preheat = HydrogenOnly();
  preheat.thickness = "20";
  preheat.heat_input = "1.0";
  // Tried with the extras alone and with the preheat inputs as well, since thickness and heat
  // input are also conditions of the cooling time and still must not make a joint column count.
  for (const test::ExtrasTexts& extras : {test::ExtrasTexts{.enabled = true}, preheat}) {
    const test::BatchRun plain = RunCooling(kElements + "\n" + kSteel + "\n", extras);
    for (const std::string& columns : {std::string("joint"), std::string("Joint,joint")}) {
      SCOPED_TRACE(columns);
      // "lap" is not a known joint, so the row would fail if the cell were read.
      const std::string cells = columns == "joint" ? "tee" : "tee,lap";
      // The user's columns go in front of the elements, so the expected line is simply their
      // cells, a comma and the plain run's line.
      const test::BatchRun run =
          RunCooling(columns + "," + kElements + "\n" + cells + "," + kSteel + "\n", extras);
      ASSERT_EQ(run.error, "");
      EXPECT_EQ(run.tally.failed, 0u) << run.out;
      // The same row, the joint's cells in front.
      const std::vector<std::string> lines = test::Lines(run.out);
      const std::vector<std::string> plain_lines = test::Lines(plain.out);
      ASSERT_EQ(lines.size(), 2u);
      EXPECT_EQ(lines[0], columns + "," + plain_lines[0]);
      EXPECT_EQ(lines[1], cells + "," + plain_lines[1]);
    }
  }
  // A working temperature column asks for it, and then the joint is read.
  const test::BatchRun asked =
      RunCooling("joint,working_temperature_c," + kElements + "\nlap,20," + kSteel + "\n", preheat);
  // The same "lap" that passed through above now fails its row.
  EXPECT_EQ(asked.tally.failed, 1u);
  EXPECT_NE(asked.out.find("joint: unknown joint 'lap'"), std::string::npos) << asked.out;
}

// An F2 option beside a joint option that takes none serves the rows whose
// own joint takes one.
TEST(CoolingBatch, AShapeFactorOptionServesTheRowsWhoseJointTakesOne) {
  test::ExtrasTexts extras = HydrogenOnly();
  extras.thickness = "20";
  extras.heat_input = "1.0";
  // 0.5 lies in the tee joint's range of 0.45 to 0.67, while the butt joint of the option takes no
  // F2. The first row below names tee in its own cell, and the second leaves the cell empty and so
  // falls back to butt.
  extras.cooling = {.working_temperature = "20", .joint = "butt", .shape_factor = "0.5"};
  const test::BatchRun run =
      RunCooling(kElements + ",joint\n" + kSteel + ",tee\n" + kSteel + ",\n", extras);
  ASSERT_EQ(run.error, "");
  EXPECT_EQ(run.tally.failed, 0u) << run.out;
  // Each row as the options of its joint give it.
  test::ExtrasTexts tee = extras;
  // The comparison runs give each joint options that suit it: tee with its F2, and butt without
  // any. Equal lines then show that the mixed run used the F2 for the first row and ignored it for
  // the second.
  tee.cooling.joint = "tee";
  test::ExtrasTexts butt = extras;
  butt.cooling.shape_factor.reset();
  const std::vector<std::string> lines = test::Lines(run.out);
  ASSERT_EQ(lines.size(), 3u);
  const std::vector<std::string> as_tee =
      test::Lines(RunCooling(kElements + ",joint\n" + kSteel + ",tee\n", tee).out);
  const std::vector<std::string> as_butt =
      test::Lines(RunCooling(kElements + ",joint\n" + kSteel + ",\n", butt).out);
  EXPECT_EQ(lines[1], as_tee[1]);
  EXPECT_EQ(lines[2], as_butt[1]);
  // Guards against both rows being computed for the same joint.
  EXPECT_NE(lines[1], lines[2]);
}

}  // namespace
}  // namespace cecalc
