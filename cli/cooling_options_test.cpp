// The cooling time's options of the command line, in the single mode and as
// the batch mode checks them at its start. Expected values come from the
// core's reference file (calc/testdata/cooling_time.jsonl, written by
// tools/cooling_time_reference.py), never from the code under test.
#include <fstream>
#include <map>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/command.h"
#include "commands/cooling_extras.h"
#include "test_support/json_lines.h"
#include "test_support/typical_steel.h"

namespace cecalc {
namespace {

using nlohmann::json;

const json& CoolingCase(const std::string& name) {
  return test::ReferenceCase(CECALC_COOLING_CASES, name);
}

std::string Text(const json& c, const char* key) { return c.at(key).get<std::string>(); }

std::string WorkedExampleLines(bool window) {
  const json& c = CoolingCase("S355 plate 20 mm, 1.0 kJ/mm, T0 100, fill passes of a butt weld");
  std::string lines = std::string(kCoolingTimeLabel) + Text(c, "t85_text") + "\n" +
                      std::string(kHeatFlowLabel) + Text(c, "heat_flow") + "\n" +
                      std::string(kTransitionLabel) + Text(c, "transition_text") + "\n";
  if (window) {
    lines += std::string(kMinHeatInputLabel) + Text(c, "q_min_text") + "\n" +
             std::string(kMaxHeatInputLabel) + Text(c, "q_max_text") + "\n";
  }
  return lines;
}

CommandOutcome Single(std::vector<std::string_view> args, std::string* usage = nullptr) {
  for (const std::string_view field : test::kTypicalSteel) args.push_back(field);
  const ParsedCommandLine parsed = ParseCommandLine(args);
  EXPECT_EQ(parsed.usage_error, "");
  const ExtrasRequest extras = ExtrasFromCommandLine(parsed.line, '.');
  const std::string problem = CheckUsage(parsed.line, extras);
  if (usage != nullptr) *usage = problem;
  if (!problem.empty()) {
    CommandOutcome usage_error;
    usage_error.exit_status = 2;
    return usage_error;
  }
  return RunSingleMode(parsed.line, extras, '.');
}

const std::vector<std::string_view> kPreheat = {"--extras", "--thickness",  "20", "--hydrogen",
                                                "5",        "--heat-input", "1.0"};

std::vector<std::string_view> With(std::vector<std::string_view> more) {
  std::vector<std::string_view> args = kPreheat;
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(CoolingSingleMode, LinesFollowThePreheat) {
  const CommandOutcome preheat = Single(kPreheat);
  ASSERT_EQ(preheat.exit_status, 0) << preheat.err;
  const CommandOutcome cooling = Single(With({"--working-temperature", "100", "--joint", "butt"}));
  ASSERT_EQ(cooling.exit_status, 0) << cooling.err;
  EXPECT_EQ(cooling.out, preheat.out + WorkedExampleLines(false));
  const CommandOutcome window =
      Single(With({"--working-temperature=100", "--joint", "butt", "--t85-target", "5:15"}));
  ASSERT_EQ(window.exit_status, 0) << window.err;
  EXPECT_EQ(window.out, preheat.out + WorkedExampleLines(true));
  // The list form of the arc values: "," where the decimal separator is ".".
  EXPECT_EQ(
      Single(With({"--working-temperature", "100", "--joint", "butt", "--t85-target", "5,15"})).out,
      window.out);
}

TEST(CoolingSingleMode, ErrorsNameTheOption) {
  struct Case {
    std::vector<std::string_view> more;
    int exit_status;
    const char* message;  // the usage error, or what goes to standard error
  };
  const Case kCases[] = {
      {{"--working-temperature", "500", "--joint", "butt"},
       1,
       "cecalc-cli: --working-temperature: the working temperature must be below 500 °C\n"},
      {{"--working-temperature", "-1e100", "--joint", "butt"},
       1,
       "cecalc-cli: --working-temperature: the working temperature cannot be below absolute "
       "zero, -273.15 °C\n"},
      {{"--working-temperature", "20", "--joint", "fillet"},
       1,
       "cecalc-cli: --joint: unknown joint 'fillet'; the joints known are bead, butt, corner and "
       "tee\n"},
      {{"--working-temperature", "20", "--joint", "corner"},
       1,
       "cecalc-cli: --shape-factor: the joint 'corner' needs its shape factor F2, from 0.67 to "
       "0.9\n"},
      {{"--working-temperature", "20", "--joint", "tee", "--shape-factor", "0.7"},
       1,
       "cecalc-cli: --shape-factor: the shape factor F2 of the joint 'tee' must be from 0.45 to "
       "0.67\n"},
      {{"--working-temperature", "20", "--joint", "butt", "--shape-factor", "0.9"},
       1,
       "cecalc-cli: --shape-factor: F2 is fixed for the joint 'butt'; it is given for 'corner' "
       "and 'tee' only\n"},
      {{"--working-temperature", "20", "--joint", "butt", "--t85-target", "15:5"},
       1,
       "cecalc-cli: --t85-target: the target's first time must not be above its second\n"},
      {{"--working-temperature", "20", "--joint", "butt", "--t85-target", "0:5"},
       1,
       "cecalc-cli: --t85-target: the target cooling time must be above zero\n"},
      {{"--working-temperature", "20", "--joint", "butt", "--t85-target", "5"},
       1,
       "cecalc-cli: --t85-target: the target needs two times T1:T2, got 1 in '5'\n"},
      {{"--working-temperature", "20", "--joint", "corner", "--shape-factor", "0.9", "--t85-target",
        "7:8"},
       1,
       "cecalc-cli: --t85-target: no heat input gives a t8/5 inside the target: it jumps across "
       "it where the heat flow turns from 3-D to 2-D\n"},
      {{"--working-temperature", "20"},
       2,
       "the cooling time needs --working-temperature and --joint"},
      {{"--joint", "butt"}, 2, "the cooling time needs --working-temperature and --joint"},
  };
  for (const Case& tc : kCases) {
    SCOPED_TRACE(tc.message);
    std::string usage;
    const CommandOutcome outcome = Single(With(tc.more), &usage);
    EXPECT_EQ(outcome.exit_status, tc.exit_status);
    EXPECT_EQ(tc.exit_status == 2 ? usage : outcome.err, tc.message);
    EXPECT_EQ(outcome.out, "");
  }
  std::string usage;
  (void)Single({"--working-temperature", "20", "--joint", "butt"}, &usage);
  EXPECT_EQ(usage,
            "--working-temperature, --joint, --shape-factor and --t85-target work only with "
            "--extras");
  (void)Single({"--extras", "--working-temperature", "20", "--joint", "butt"}, &usage);
  EXPECT_EQ(usage,
            "the cooling time follows the preheat: it needs --thickness, --hydrogen and "
            "--heat-input or --arc");
}

TEST(CoolingBatch, OptionValuesAreCheckedAtStart) {
  struct Case {
    std::vector<std::string_view> args;
    const char* problem;
  };
  const Case kCases[] = {
      {{"--csv", "--extras", "--working-temperature", "600"},
       "--working-temperature: the working temperature must be below 500 °C"},
      {{"--csv", "--extras", "--joint", "lap"},
       "--joint: unknown joint 'lap'; the joints known are bead, butt, corner and tee"},
      {{"--csv", "--extras", "--shape-factor", "0,5"},
       "--shape-factor: '0,5' is not a valid floating point value"},
      {{"--csv", "--extras", "--joint", "corner", "--shape-factor", "0.5"},
       "--shape-factor: the shape factor F2 of the joint 'corner' must be from 0.67 to 0.9"},
      {{"--csv", "--extras", "--t85-target", "20:10"},
       "--t85-target: the target's first time must not be above its second"},
      // Without the joint an F2 waits for each row's joint.
      {{"--csv", "--extras", "--shape-factor", "0.5", "--t85-target", "10:20"}, ""},
  };
  for (const Case& tc : kCases) {
    SCOPED_TRACE(tc.problem);
    const ParsedCommandLine parsed = ParseCommandLine(tc.args);
    ASSERT_EQ(parsed.usage_error, "");
    EXPECT_EQ(CheckUsage(parsed.line, ExtrasFromCommandLine(parsed.line, '.')), tc.problem);
  }
}

}  // namespace
}  // namespace cecalc
