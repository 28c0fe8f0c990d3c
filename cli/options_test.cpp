// The option table against everything that lists options, and the command
// line read and run without a process.
#include "cli/options.h"

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "cli/command.h"
#include "test_support/typical_steel.h"

namespace cecalc {
namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every "--name" in a text, where "-" may be written "\-" as in a manual
// page; "--" alone is not a name.
std::set<std::string> LongOptionsIn(std::string text) {
  text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
  std::set<std::string> names;
  const std::regex option(R"(--[a-z][a-z0-9-]*)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
       it != std::sregex_iterator(); ++it) {
    names.insert(it->str());
  }
  return names;
}

std::set<std::string> TableOptions() {
  std::set<std::string> names;
  for (const OptionRow& row : kOptionTable) names.emplace(row.name);
  return names;
}

TEST(OptionTable, CompletionManualPageAndHelpListExactlyItsOptions) {
  const std::set<std::string> table = TableOptions();
  EXPECT_EQ(LongOptionsIn(ReadText(CECALC_DATA_DIR "/cecalc-cli.bash")), table);
  EXPECT_EQ(LongOptionsIn(ReadText(CECALC_DATA_DIR "/cecalc-cli.1.in")), table);
  EXPECT_EQ(LongOptionsIn(HelpText()), table);
  // Each row keeps its value in a place of its own.
  std::set<std::size_t> slots;
  for (const OptionRow& row : kOptionTable) EXPECT_TRUE(slots.insert(row.slot).second) << row.name;
}

TEST(OptionTable, HelpLinesFitATerminal) {
  std::istringstream help(HelpText());
  for (std::string line; std::getline(help, line);) EXPECT_LE(line.size(), 80u) << line;
}

ParsedCommandLine Parse(const std::vector<std::string_view>& args) {
  return ParseCommandLine(args);
}

TEST(ParseCommandLine, UsageErrorsNameTheOption) {
  struct Case {
    std::vector<std::string_view> args;
    const char* error;
  };
  const Case kCases[] = {
      {{"--thickness", "20", "--thickness", "30"}, "--thickness is given more than once"},
      {{"--heat-input=1", "--heat-input", "2"}, "--heat-input is given more than once"},
      {{"--arc", "24:200:5:135", "--arc=1"}, "--arc is given more than once"},
      {{"--jobs", "2", "--jobs=3"}, "--jobs is given more than once"},
      {{"--csv", "--csv"}, "--csv is given more than once"},
      {{"--csv=yes"}, "--csv takes no value"},
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"--frobnicate=2"}, "unknown option '--frobnicate'"},
      {{"--extras", "--thickness"}, "--thickness needs a value"},
      // An option's name is no value of another: the value was left out.
      {{"--extras", "--thickness", "--hydrogen", "5"}, "--thickness needs a value"},
      {{"--csv", "--jobs", "--json"}, "--jobs needs a value"},
      {{"--csv", "--xlsx", "--jobs=2"}, "--xlsx needs a value"},
      {{"--csv", "--separator", "-h"}, "--separator needs a value"},
      // --version stands alone, so before --help it is a usage error.
      {{"--version", "--help"}, "--version takes no other arguments"},
      {{"--version", "0.16", "-h"}, "--version takes no other arguments"},
  };
  for (const Case& tc : kCases) {
    SCOPED_TRACE(tc.error);
    EXPECT_EQ(Parse(tc.args).usage_error, tc.error);
  }
}

TEST(ParseCommandLine, OptionsOperandsAndHelp) {
  const ParsedCommandLine parsed =
      Parse({"--extras", "-1", "--thickness=20", "-.5", "--", "--csv", "-h"});
  ASSERT_EQ(parsed.usage_error, "");
  EXPECT_TRUE(parsed.line.Has(Option::kExtras));
  EXPECT_FALSE(parsed.line.Has(Option::kCsv));
  EXPECT_EQ(parsed.line.conditions[Condition::kThickness], "20");
  EXPECT_EQ(parsed.line.operands, (std::vector<std::string>{"-1", "-.5", "--csv", "-h"}));
  // Values that only look like options are values.
  const ParsedCommandLine values =
      Parse({"--csv", "--xlsx", "--out.xlsx", "--separator", "--", "--jobs=--2"});
  ASSERT_EQ(values.usage_error, "");
  EXPECT_EQ(values.line.Value(Option::kXlsx), "--out.xlsx");
  EXPECT_EQ(values.line.Value(Option::kSeparator), "--");
  EXPECT_EQ(values.line.Value(Option::kJobs), "--2");
  EXPECT_EQ(Parse({"--extras", "--thickness", "-5"}).line.conditions[Condition::kThickness], "-5");
  // -h is help, and help stops the reading, whatever follows.
  for (const std::vector<std::string_view>& args : {std::vector<std::string_view>{"-h"},
                                                    {"0.16", "-h", "--frobnicate"},
                                                    {"--help", "--csv=1"},
                                                    {"--help", "--version"}}) {
    const ParsedCommandLine help = Parse(args);
    EXPECT_EQ(help.usage_error, "");
    EXPECT_TRUE(help.line.Has(Option::kHelp));
  }
  EXPECT_EQ(UsageErrorText("--csv takes no value"),
            "cecalc-cli: --csv takes no value\nTry 'cecalc-cli --help' for more information.\n");
}

std::string Check(const std::vector<std::string_view>& args, char separator = '.') {
  const ParsedCommandLine parsed = Parse(args);
  EXPECT_EQ(parsed.usage_error, "");
  return CheckUsage(parsed.line, ExtrasFromCommandLine(parsed.line, separator));
}

// Batch mode reads every option value before any row, whatever the rows
// hold: a bad value is a usage error naming the option.
TEST(CheckUsage, BatchOptionValuesAreCheckedAtStart) {
  struct Case {
    std::vector<std::string_view> args;
    char separator;
    const char* problem;
  };
  const Case kCases[] = {
      {{"--csv", "--extras", "--thickness", "abc"},
       '.',
       "--thickness: 'abc' is not a valid floating point value"},
      {{"--csv", "--extras", "--thickness", "0"},
       '.',
       "--thickness: the thickness must be above zero"},
      {{"--csv", "--extras", "--hydrogen", "-5"},
       '.',
       "--hydrogen: the diffusible hydrogen content cannot be negative"},
      {{"--csv", "--extras", "--heat-input", "-1"},
       '.',
       "--heat-input: the heat input must be above zero"},
      {{"--csv", "--extras", "--heat-input", "0"},
       '.',
       "--heat-input: the heat input must be above zero"},
      {{"--csv", "--extras", "--arc", "1,2,3,999"},
       '.',
       "--arc: unknown welding process '999'; the ISO 4063 numbers known are 111, 114, 121, 131, "
       "135, 136, 138, 141 and 15"},
      {{"--csv", "--extras", "--arc", "-24,-200,5,135"},
       '.',
       "--arc: the arc voltage must be above zero"},
      {{"--csv", "--extras", "--arc", "24:0:5:135"},
       '.',
       "--arc: the welding current must be above zero"},
      {{"--csv", "--extras", "--arc", "24,5:200:5:135"}, ',', ""},
      {{"--csv", "--extras", "--arc", "24:200:5:135", "--thickness=20"}, '.', ""},
      {{"--csv", "--jobs", "0"}, '.', "--jobs needs a whole number from 1 to 256, not '0'"},
      {{"--csv", "--xlsx="}, '.', "--xlsx needs the FILE to write the workbook to"},
      {{"--csv", "--xlsx", "-"},
       '.',
       "--xlsx needs the FILE to write the workbook to; it cannot go to standard output"},
      {{"--csv", "--decimal", "Point"}, '.', "--decimal needs comma or point, not 'Point'"},
      {{"--csv", "--decimal=point"}, ',', ""},
      {{"--version", "--"}, '.', "--version takes no other arguments"},
      {{"--version"}, '.', ""},
  };
  for (const Case& tc : kCases) {
    SCOPED_TRACE(tc.problem);
    EXPECT_EQ(Check(tc.args, tc.separator), tc.problem);
  }
}

// The note names a negative P or Co as it names a negative Ni.
TEST(RunSingleMode, NegativePAndCoAreNamedInTheNote) {
  struct Case {
    std::size_t field;
    const char* note;
  };
  const Case kCases[] = {{3, "Ni < 0 %"}, {10, "P < 0 %"}, {11, "Co < 0 %"}};
  for (const Case& tc : kCases) {
    SCOPED_TRACE(tc.note);
    std::vector<std::string_view> args = {"--extras", "--thickness",  "20", "--hydrogen",
                                          "5",        "--heat-input", "1",  "--"};
    std::vector<std::string_view> fields(test::kTypicalSteel.begin(), test::kTypicalSteel.end());
    fields[tc.field] = "-0.5";
    args.insert(args.end(), fields.begin(), fields.end());
    const ParsedCommandLine parsed = Parse(args);
    const ExtrasRequest extras = ExtrasFromCommandLine(parsed.line, '.');
    ASSERT_EQ(CheckUsage(parsed.line, extras), "");
    const CommandOutcome outcome = RunSingleMode(parsed.line, extras, '.');
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(outcome.out.ends_with(std::string("超出方法B适用范围的输入：") + tc.note + "\n"))
        << outcome.out;
  }
}

TEST(RunSingleMode, ReportExtrasAndErrorsWithoutAProcess) {
  std::vector<std::string_view> args = {"--extras", "--thickness", "8",           "--hydrogen",
                                        "5",        "--arc",       "24:200:5:135"};
  for (const std::string_view field : test::kTypicalSteel) args.push_back(field);
  ParsedCommandLine parsed = Parse(args);
  ExtrasRequest extras = ExtrasFromCommandLine(parsed.line, '.');
  ASSERT_EQ(CheckUsage(parsed.line, extras), "");
  CommandOutcome outcome = RunSingleMode(parsed.line, extras, '.');
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_NE(outcome.out.find("\nEN 1011-2方法B的最低预热温度（℃）为"), std::string::npos)
      << outcome.out;
  EXPECT_TRUE(outcome.out.ends_with("超出方法B适用范围的输入：d < 10 mm\n")) << outcome.out;

  // Single mode keeps exit status 1 for a value that does not compute.
  args[2] = "0";
  parsed = Parse(args);
  extras = ExtrasFromCommandLine(parsed.line, '.');
  ASSERT_EQ(CheckUsage(parsed.line, extras), "");
  outcome = RunSingleMode(parsed.line, extras, '.');
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "cecalc-cli: --thickness: the thickness must be above zero\n");
}

}  // namespace
}  // namespace cecalc
