#include "web/web_api.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "calc/errors.h"
#include "calc/report.h"
#include "commands/batch.h"
#include "commands/certificate_batch.h"
#include "commands/data_tree.h"
#include "commands/io.h"
#include "commands/single_mode.h"
#include "commands/weldability.h"
#include "commands/welding_conditions.h"
#include "commands/xlsx_package.h"
#include "test_support/composition_generator.h"

// The host's side of the batch mode, as the page's worker plays it: the
// output gathered.
namespace {

struct Host {
  bool fail_write = false;
  std::string output;
};

Host& TheHost() {
  static Host host;
  return host;
}

}  // namespace

extern "C" std::int32_t cecalc_host_write(const char* data, std::size_t size) {
  Host& host = TheHost();
  if (host.fail_write) return -1;
  host.output.append(data, size);
  return 0;
}

namespace {

WebText Text(std::string_view text) { return {text.data(), text.size()}; }

std::string Result() { return {cecalc_result_data(), cecalc_result_size()}; }

constexpr std::array<std::string_view, cecalc::kFieldCount> kTypicalSteel = {
    "0.16", "1.40", "0.35", "0.20", "0.10", "0.05", "0.02", "0.15", "0.0005", "0.03", "0.015", "0"};

std::array<WebText, cecalc::kFieldCount> Fields(
    const std::array<std::string_view, cecalc::kFieldCount>& texts) {
  std::array<WebText, cecalc::kFieldCount> fields{};
  for (std::size_t i = 0; i < texts.size(); ++i) fields[i] = Text(texts[i]);
  return fields;
}

TEST(WebCalculate, ReportIsTheCommandsText) {
  const auto fields = Fields(kTypicalSteel);
  ASSERT_EQ(cecalc_calculate(fields.data(), '.'), 0);
  cecalc::FieldTexts texts;
  std::copy(kTypicalSteel.begin(), kTypicalSteel.end(), texts.begin());
  const std::string report = Result();
  EXPECT_EQ(report, cecalc::CalculateCommand(texts, '.'));
  EXPECT_EQ(std::count(report.begin(), report.end(), '\r'), 9);
  EXPECT_EQ(report.find('\n'), std::string::npos);
}

TEST(WebCalculate, SeparatorIsTheCallers) {
  std::array<std::string, cecalc::kFieldCount> commas;
  std::array<std::string_view, cecalc::kFieldCount> texts{};
  for (std::size_t i = 0; i < commas.size(); ++i) {
    commas[i] = kTypicalSteel[i];
    std::replace(commas[i].begin(), commas[i].end(), '.', ',');
    texts[i] = commas[i];
  }
  const auto fields = Fields(texts);
  ASSERT_EQ(cecalc_calculate(fields.data(), ','), 0);
  EXPECT_NE(Result().find("结果为0,450666666666667\r"), std::string::npos) << Result();
  ASSERT_EQ(cecalc_calculate(fields.data(), '.'), 1);
  EXPECT_EQ(Result(), "'0,16' is not a valid floating point value.");
}

// The error box's text: the message and its period, the field quoted as
// typed, the first failing field in field order.
TEST(WebCalculate, ErrorsAreTheErrorBoxText) {
  struct Case {
    std::size_t field;
    std::string_view text;
    std::string_view error;
  };
  const Case cases[] = {
      {0, "", "'' is not a valid floating point value."},
      {1, "abc", "'abc' is not a valid floating point value."},
      {2, "<b>1</b>", "'<b>1</b>' is not a valid floating point value."},
      {3, "R&D", "'R&D' is not a valid floating point value."},
      {9, "x", "'x' is not a valid floating point value."},  // Nb, validated only
      {4, "1e400", "Floating point overflow."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    auto texts = kTypicalSteel;
    texts[c.field] = c.text;
    texts[11] = "later";  // never reached: the first failure ends the reading
    const auto fields = Fields(texts);
    ASSERT_EQ(cecalc_calculate(fields.data(), '.'), 1);
    EXPECT_EQ(Result(), c.error);
  }
}

// Keys and their texts, as the page's interface passes an object.
using Pairs = std::vector<std::pair<std::string, std::string>>;

struct KeyTexts {
  std::vector<WebText> keys;
  std::vector<WebText> values;
  explicit KeyTexts(const Pairs& pairs) {
    for (const auto& [key, value] : pairs) {
      keys.push_back(Text(key));
      values.push_back(Text(value));
    }
  }
};

struct ExtrasRun {
  int status;
  std::string text;
};

ExtrasRun RunWebExtras(const std::array<std::string_view, cecalc::kFieldCount>& texts,
                       const Pairs& conditions) {
  const auto fields = Fields(texts);
  const KeyTexts pairs(conditions);
  const int status =
      cecalc_extras(fields.data(), '.', pairs.keys.data(), pairs.values.data(), pairs.keys.size());
  return {status, Result()};
}

// The curves' samples are the shared layer's, as JSON; an error is the
// extras' own, naming the key.
TEST(WebCurves, TheSharedSamplesAsJson) {
  const auto fields = Fields(kTypicalSteel);
  const Pairs conditions = {{"thickness", "20"},  {"hydrogen", "5"},
                            {"heatInput", "1.2"}, {"workingTemperature", "120"},
                            {"joint", "butt"},    {"t85Target", "5:15"}};
  const KeyTexts pairs(conditions);
  ASSERT_EQ(
      cecalc_curves(fields.data(), '.', pairs.keys.data(), pairs.values.data(), pairs.keys.size()),
      0);
  cecalc::WeldabilityInput input;
  for (std::size_t i = 0; i < cecalc::kFieldCount; ++i) input.fields[i] = kTypicalSteel[i];
  for (const auto& [key, value] : conditions) input[*cecalc::FindConditionByKey(key)] = value;
  EXPECT_EQ(Result(), cecalc::CurvesJson(cecalc::ComputeWeldability(input, '.')));
  EXPECT_TRUE(Result().starts_with("{\"preheat\":{\"points\":[[5,")) << Result();

  const Pairs bad = {{"thickness", "-1"}, {"hydrogen", "5"}, {"heatInput", "1.2"}};
  const KeyTexts bad_pairs(bad);
  ASSERT_EQ(cecalc_curves(fields.data(), '.', bad_pairs.keys.data(), bad_pairs.values.data(),
                          bad_pairs.keys.size()),
            1);
  EXPECT_TRUE(Result().starts_with("thickness: ")) << Result();
  ASSERT_EQ(cecalc_curves(fields.data(), '.', nullptr, nullptr, 0), 0);
  EXPECT_EQ(Result(), "{\"preheat\":null,\"cooling\":null}");
}

// The conditions are the table's keys, read as the command line reads its
// options; the messages name the keys.
TEST(WebExtras, ConditionsByTheirKeys) {
  const ExtrasRun none = RunWebExtras(kTypicalSteel, {});
  EXPECT_EQ(none.status, 0);
  EXPECT_TRUE(none.text.starts_with("第十一个：欧洲标准EN 1011-2的碳当量CET结果为")) << none.text;
  const ExtrasRun preheat =
      RunWebExtras(kTypicalSteel, {{"thickness", "20"}, {"hydrogen", "5"}, {"heatInput", "1.0"}});
  EXPECT_EQ(preheat.status, 0);
  EXPECT_NE(preheat.text.find("\nEN 1011-2方法B的最低预热温度（℃）为"), std::string::npos)
      << preheat.text;

  struct Refused {
    Pairs conditions;
    std::string_view error;
  };
  const Refused refused[] = {
      {{{"thickness", "2O"}, {"hydrogen", "5"}, {"arc", "1:1:1:111"}},
       "thickness: '2O' is not a valid floating point value."},
      {{{"jont", "tee"}}, "unknown condition 'jont'"},
      // The batch's own keys are no conditions.
      {{{"json", ""}}, "unknown condition 'json'"},
      {{{"heatInput", "1"}, {"arc", "1:1:1:111"}},
       "give the heat input either with heatInput or with arc, not both."},
      {{{"joint", "tee"}},
       "the cooling time follows the preheat: it needs thickness, hydrogen and heatInput or arc."},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(std::string(c.error));
    const ExtrasRun run = RunWebExtras(kTypicalSteel, c.conditions);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.text, c.error);
  }

  auto dashed = kTypicalSteel;
  dashed[3] = "--x";
  EXPECT_EQ(RunWebExtras(dashed, {}).text, "'--x' is not a valid floating point value.");
  // As on the command line, a usage error comes before the fields are read.
  auto bad = kTypicalSteel;
  bad[0] = "abc";
  EXPECT_EQ(RunWebExtras(bad, {}).text, "'abc' is not a valid floating point value.");
  EXPECT_EQ(RunWebExtras(bad, {{"thickness", "20"}}).text,
            "the preheat needs thickness, hydrogen and heatInput or arc.");
}

// A message of the command line's words in the page's: each option of a
// condition replaced by its key.
std::string InKeys(std::string message) {
  for (const cecalc::ConditionRow& row : cecalc::kConditionTable) {
    for (std::size_t at = message.find(row.option); at != std::string::npos;
         at = message.find(row.option, at + row.key.size())) {
      message.replace(at, row.option.size(), row.key);
    }
  }
  return message;
}

// What the single mode gives for the conditions as the command line's
// options, in the page's words: the lines after the report, or the error
// box's text.
ExtrasRun CommandLineExtras(const Pairs& conditions) {
  cecalc::ConditionTexts texts;
  for (const auto& [key, value] : conditions) texts[*cecalc::FindConditionByKey(key)] = value;
  const cecalc::ExtrasRequest extras{
      .enabled = true, .welding = cecalc::WeldingRequest(texts, '.', cecalc::Naming::kOption)};
  std::string problem = cecalc::HeatInputTwiceProblem(extras.welding);
  if (problem.empty()) problem = cecalc::SingleModeConditionsProblem(extras.welding);
  try {
    if (!problem.empty()) throw cecalc::Exception(problem);
    cecalc::FieldTexts fields;
    std::copy(kTypicalSteel.begin(), kTypicalSteel.end(), fields.begin());
    return {0, cecalc::ComputeSingleMode(fields, extras, '.').extras};
  } catch (const cecalc::Exception& error) {
    return {1, cecalc::ErrorBoxText(InKeys(error.Message()))};
  }
}

// The lines the single mode prints after the report's ten, and its errors
// in the page's words, for the preheat and the cooling time.
TEST(WebExtras, TheSingleModesLinesAndErrors) {
  const Pairs preheat = {{"thickness", "20"}, {"hydrogen", "5"}, {"heatInput", "1.5"}};
  const auto with = [&](Pairs more) {
    Pairs conditions = preheat;
    conditions.insert(conditions.end(), more.begin(), more.end());
    return conditions;
  };
  const Pairs cases[] = {
      {},
      preheat,
      with({{"workingTemperature", "100"}, {"joint", "butt"}, {"t85Target", "5:15"}}),
      // A T-joint whose window has a hole.
      with({{"workingTemperature", "20"},
            {"joint", "TEE"},
            {"shapeFactor", "0.45"},
            {"t85Target", "5:15"}}),
      with({{"workingTemperature", "500"}, {"joint", "bead"}}),
      with({{"workingTemperature", "20"}, {"joint", "lap"}}),
      with({{"workingTemperature", "20"}, {"joint", "corner"}}),
      with({{"workingTemperature", "20"}, {"joint", "butt"}, {"shapeFactor", "0.9"}}),
      with({{"workingTemperature", "20"}, {"joint", "bead"}, {"t85Target", "15:5"}}),
      with({{"workingTemperature", "20"}, {"joint", "bead"}, {"t85Target", "5"}}),
      // The corner joint's t8/5 jumps across this target.
      with({{"workingTemperature", "20"},
            {"joint", "corner"},
            {"shapeFactor", "0.9"},
            {"t85Target", "7:8"}}),
      with({{"workingTemperature", "20"}}),
  };
  for (const Pairs& conditions : cases) {
    SCOPED_TRACE(testing::PrintToString(conditions));
    const ExtrasRun run = RunWebExtras(kTypicalSteel, conditions);
    const ExtrasRun expected = CommandLineExtras(conditions);
    EXPECT_EQ(run.status, expected.status);
    EXPECT_EQ(run.text, expected.text);
    // No message names the command line's options.
    EXPECT_EQ(run.text.find("--"), std::string::npos);
  }
  const ExtrasRun hole = RunWebExtras(kTypicalSteel, cases[3]);
  EXPECT_NE(hole.text.find("（kJ/mm）时t8/5不在目标内\n"), std::string::npos) << hole.text;
  EXPECT_EQ(RunWebExtras(kTypicalSteel, cases[7]).text.substr(0, 13), "shapeFactor: ");
}

// --- Batch -----------------------------------------------------------------

struct BatchRun {
  int status;
  std::string output;
  std::string stderr_text;
};

// Starts a run and feeds it input in pieces of piece bytes, each once the
// run asks for more, as the worker does; small pieces make records straddle
// them. With fail_after, the input cannot be read past that many bytes.
BatchRun RunWebBatch(const std::string& input, const Pairs& options, const char* name = nullptr,
                     std::size_t piece = 7, std::size_t fail_after = std::string::npos) {
  Host& host = TheHost();
  host = Host{};
  const KeyTexts pairs(options);
  const WebText input_name = name == nullptr ? WebText{nullptr, 0} : Text(name);
  int status = cecalc_batch_start(pairs.keys.data(), pairs.values.data(), pairs.keys.size(), '.',
                                  &input_name);
  std::size_t position = 0;
  while (status == 0) {
    if (position >= std::min(fail_after, input.size())) {
      status = cecalc_batch_continue(position == fail_after ? -1 : 0);
      break;
    }
    const std::size_t n = std::min({piece, input.size() - position, fail_after - position});
    char* space = cecalc_batch_space(n);
    if (space == nullptr) return {-2, host.output, "no space"};
    std::memcpy(space, input.data() + position, n);
    position += n;
    status = cecalc_batch_continue(static_cast<std::int32_t>(n));
    if (status == -1) status = 0;
  }
  return {status, host.output, Result()};
}

std::string NativeBatch(const std::string& input, cecalc::BatchOptions options) {
  cecalc::StringSource source(input);
  cecalc::StringSink sink;
  cecalc::RunBatch(source, sink, options);
  return sink.data();
}

std::string Compositions(std::size_t rows) {
  cecalc::StringSink sink;
  cecalc::GenerateCompositions(rows, 19, sink);
  return sink.data();
}

// The page's batch is the shared batch mode's: the same bytes for the same
// input and options, whatever pieces the input arrives in.
TEST(WebBatch, SameBytesAsTheBatchMode) {
  const std::string input = Compositions(300);
  struct Case {
    Pairs options;
    cecalc::OutputFormat format;
    bool extras;
  };
  const Case cases[] = {
      {{}, cecalc::OutputFormat::kCsv, false},
      {{{"json", ""}}, cecalc::OutputFormat::kJsonLines, false},
      {{{"extras", ""}}, cecalc::OutputFormat::kCsv, true},
      {{{"json", ""}, {"extras", ""}, {"jobs", "4"}}, cecalc::OutputFormat::kJsonLines, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    cecalc::BatchOptions options;
    options.format = c.format;
    options.extras.enabled = c.extras;
    const BatchRun run = RunWebBatch(input, c.options);
    EXPECT_EQ(run.status, 0) << run.stderr_text;
    EXPECT_EQ(run.stderr_text, "");
    // Compared whole, reported by size: the texts are long.
    const std::string native = NativeBatch(input, options);
    EXPECT_TRUE(run.output == native) << run.output.size() << " bytes, not " << native.size();
  }
}

// The field separator is found from the header as the command line finds
// it, or given by its name.
TEST(WebBatch, SemicolonFilesAsTheCommandLineReadsThem) {
  std::string input = Compositions(50);
  std::replace(input.begin(), input.end(), ',', ';');
  std::replace(input.begin(), input.end(), '.', ',');
  cecalc::BatchOptions options;
  options.field_separator = 0;
  options.choose_field_separator = true;
  const std::string native = NativeBatch(input, options);
  EXPECT_NE(native.find(";0,"), std::string::npos);
  for (const Pairs& pairs : {Pairs{}, Pairs{{"separator", "semicolon"}}}) {
    SCOPED_TRACE(testing::PrintToString(pairs));
    const BatchRun run = RunWebBatch(input, pairs);
    EXPECT_EQ(run.status, 0) << run.stderr_text;
    EXPECT_TRUE(run.output == native);
  }
}

// A semicolon file with decimal points fails row by row unless the key
// decimal says so, as --decimal does; the message that counts the failed
// rows names the key.
TEST(WebBatch, TheCellsDecimalSeparatorByItsKey) {
  std::string input = Compositions(50);
  std::replace(input.begin(), input.end(), ',', ';');
  cecalc::BatchOptions options;
  options.field_separator = 0;
  options.choose_field_separator = true;
  options.cell_decimal_separator = '.';
  const BatchRun point = RunWebBatch(input, {{"decimal", "point"}});
  EXPECT_EQ(point.status, 0) << point.stderr_text;
  EXPECT_TRUE(point.output == NativeBatch(input, options));

  const BatchRun found = RunWebBatch(input, {});
  EXPECT_EQ(found.status, 1);
  EXPECT_EQ(found.stderr_text,
            "50 of 50 rows failed; 50 of them on a number with a decimal point, but semicolon "
            "files are read with decimal commas: give decimal point\n");
  options.cell_decimal_separator = 0;
  EXPECT_TRUE(found.output == NativeBatch(input, options));
}

TEST(WebBatch, ConditionsReachTheRun) {
  const std::string input = Compositions(20);
  const Pairs preheat = {
      {"extras", ""}, {"thickness", "20"}, {"hydrogen", "5"}, {"arc", "24,200,5,135"}};
  Pairs cooling = preheat;
  cooling.insert(cooling.end(), {{"workingTemperature", "20"},
                                 {"joint", "tee"},
                                 {"shapeFactor", "0.45"},
                                 {"t85Target", "5:15"}});
  struct Case {
    Pairs options;
    std::string_view column;
  };
  const Case cases[] = {{preheat, "PREHEAT_C"}, {cooling, "Q_MAX_KJ_MM"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    cecalc::ConditionTexts texts;
    for (const auto& [key, value] : c.options) {
      if (key != "extras") texts[*cecalc::FindConditionByKey(key)] = value;
    }
    cecalc::BatchOptions options;
    options.field_separator = 0;
    options.choose_field_separator = true;
    options.extras = {.enabled = true,
                      .welding = cecalc::WeldingRequest(texts, '.', cecalc::Naming::kKey)};
    const BatchRun run = RunWebBatch(input, c.options);
    EXPECT_EQ(run.status, 0) << run.stderr_text;
    EXPECT_TRUE(run.output == NativeBatch(input, options)) << run.output;
    EXPECT_NE(run.output.find(c.column), std::string::npos);
  }
  // A row that lacks a condition is told the page's key for it.
  const std::string header = "C,Mn,Si,Ni,Cr,Mo,V,Cu,B,Nb,P,Co\n";
  const BatchRun missing = RunWebBatch(header + "0.1,1,0,0,0,0,0,0,0,0,0,0\n",
                                       {{"extras", ""}, {"thickness", "20"}, {"hydrogen", "5"}});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.output.find(",heat_input_kj_mm: missing; give it in the row or with heatInput "
                                "or arc\n"),
            std::string::npos)
      << missing.output;
}

// Exit statuses as the command line has them, messages in the page's words.
TEST(WebBatch, StatusAndMessages) {
  const std::string header = "C,Mn,Si,Ni,Cr,Mo,V,Cu,B,Nb,P,Co\n";
  const BatchRun failed =
      RunWebBatch(header + "0.1,1,0,0,0,0,0,0,0,0,0,0\nabc,1,0,0,0,0,0,0,0,0,0,0\n", {});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.stderr_text, "1 of 2 rows failed\n");
  EXPECT_NE(failed.output.find("'abc' is not a valid floating point value"), std::string::npos);
  EXPECT_EQ(cecalc_batch_rows(), 2);
  EXPECT_EQ(cecalc_batch_failed_rows(), 1);
  // Every row: the page tells it from some.
  const BatchRun all_failed =
      RunWebBatch(header + "\"0,1\",1,0,0,0,0,0,0,0,0,0,0\n\"0,2\",1,0,0,0,0,0,0,0,0,0,0\n", {});
  EXPECT_EQ(all_failed.status, 1);
  EXPECT_EQ(all_failed.stderr_text, "2 of 2 rows failed\n");
  EXPECT_EQ(cecalc_batch_rows(), 2);
  EXPECT_EQ(cecalc_batch_failed_rows(), 2);
  const BatchRun computed = RunWebBatch(Compositions(30), {});
  EXPECT_EQ(computed.status, 0);
  EXPECT_EQ(cecalc_batch_rows(), 30);
  EXPECT_EQ(cecalc_batch_failed_rows(), 0);

  const BatchRun no_header = RunWebBatch("a,b\n1,2\n", {}, "heats.csv");
  EXPECT_EQ(no_header.status, 2);
  EXPECT_TRUE(no_header.stderr_text.starts_with("heats.csv: ")) << no_header.stderr_text;

  struct Usage {
    Pairs options;
    std::string_view message;
  };
  const Usage usages[] = {
      {{{"jsno", ""}}, "unknown option 'jsno'\n"},
      {{{"json", ""}, {"xlsx", ""}}, "give either json or xlsx, not both\n"},
      {{{"thickness", "20"}}, "thickness, hydrogen, heatInput and arc work only with extras\n"},
      {{{"extras", ""}, {"heatInput", "1"}, {"arc", "1,1,1,111"}},
       "give the heat input either with heatInput or with arc, not both\n"},
      {{{"jobs", "0"}}, "jobs needs a whole number from 1 to 256, not '0'\n"},
      {{{"separator", "pipe"}}, "separator needs comma, semicolon or tab, not 'pipe'\n"},
      {{{"decimal", "dot"}}, "decimal needs comma or point, not 'dot'\n"},
      // What to give instead, by the page's key.
      {{{"separator", "tab"}},
       "standard input: the header row is one column that holds ',' 11 times: its fields seem "
       "to be separated by ',', not tab; give separator comma or leave separator out\n"},
      {{{"extras", ""}, {"thickness", "2O"}},
       "thickness: '2O' is not a valid floating point value\n"},
      {{{"joint", "tee"}},
       "workingTemperature, joint, shapeFactor and t85Target work only with extras\n"},
      {{{"extras", ""}, {"t85Target", "15:5"}},
       "t85Target: the target's first time must not be above its second\n"},
  };
  for (const Usage& usage : usages) {
    SCOPED_TRACE(testing::PrintToString(usage.options));
    const BatchRun run = RunWebBatch(header, usage.options);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.stderr_text, usage.message);
    EXPECT_EQ(run.output, "");
  }
  EXPECT_EQ(RunWebBatch(header + "0.1,1,0,0,0,0,0,0,0,0,0,0\n", {}).status, 0);
  EXPECT_EQ(RunWebBatch("a,b\n1,2\n", {}).status, 2);
  EXPECT_EQ(cecalc_batch_rows(), 0);
  EXPECT_EQ(cecalc_batch_failed_rows(), 0);
}

TEST(WebBatch, HostFailuresEndTheRun) {
  const std::string input = Compositions(5);
  const std::size_t second_row = input.find('\n', input.find('\n') + 1) + 1;
  const BatchRun unread = RunWebBatch(input, {}, "heats.csv", 7, second_row + 3);
  EXPECT_EQ(unread.status, 2);
  EXPECT_EQ(unread.stderr_text, "cannot read heats.csv\n");
  // The rows before are written, as the command line writes them.
  EXPECT_TRUE(NativeBatch(input, {}).starts_with(unread.output));
  EXPECT_EQ(std::count(unread.output.begin(), unread.output.end(), '\n'), 2);

  TheHost().fail_write = true;
  const WebText name = Text("heats.csv");
  ASSERT_EQ(cecalc_batch_start(nullptr, nullptr, 0, '.', &name), 0);
  std::memcpy(cecalc_batch_space(input.size()), input.data(), input.size());
  EXPECT_EQ(cecalc_batch_continue(static_cast<std::int32_t>(input.size())), 2);
  EXPECT_EQ(Result(), "cannot write the output\n");
  TheHost().fail_write = false;

  // A run that ended takes no more input; a new one starts afresh.
  EXPECT_EQ(cecalc_batch_space(1), nullptr);
  EXPECT_EQ(cecalc_batch_continue(0), 2);
  EXPECT_EQ(Result(), "no batch run was started\n");
  EXPECT_EQ(RunWebBatch(input, {}, nullptr, 4096).status, 0);
}

}  // namespace

namespace {

// A certificate run through the bridge, file by file as the page's worker
// hands them over; a file named with a leading '!' could not be read.
BatchRun RunWebCertificates(const std::vector<std::pair<std::string, std::string>>& files,
                            const Pairs& options) {
  Host& host = TheHost();
  host = {};
  const KeyTexts pairs(options);
  int status =
      cecalc_certificates_start(pairs.keys.data(), pairs.values.data(), pairs.keys.size(), '.');
  if (status != 0) return {status, host.output, Result()};
  for (const auto& [name, bytes] : files) {
    const WebText file_name = Text(name);
    if (name.starts_with('!')) {
      const WebText why = Text("the file was moved");
      status = cecalc_certificates_add(&file_name, 0, &why);
    } else {
      char* space = cecalc_certificates_space(bytes.size());
      std::memcpy(space, bytes.data(), bytes.size());
      const WebText none{nullptr, 0};
      status = cecalc_certificates_add(&file_name, bytes.size(), &none);
    }
    if (status != 0) return {status, host.output, Result()};
  }
  status = cecalc_certificates_finish();
  return {status, host.output, Result()};
}

std::string ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(WebCertificates, SameBytesAsTheBatchModeAndTheFailedRowsCounted) {
  const std::string dir = CECALC_CERTIFICATES_DIR;
  std::vector<std::string> paths;
  std::vector<std::pair<std::string, std::string>> files;
  for (const char* name : {"mc-0.4-tube.json", "mc-0.5-plate.xml", "mc-0.4-tube.xml"}) {
    paths.push_back(dir + "/" + name);
    files.emplace_back(paths.back(), ReadWhole(paths.back()));
  }
  for (const Pairs& options : {Pairs{}, Pairs{{"json", ""}, {"belowLimit", "zero"}},
                               Pairs{{"extras", ""}, {"hydrogen", "5"}, {"heatInput", "1.2"}}}) {
    SCOPED_TRACE(testing::PrintToString(options));
    cecalc::BatchOptions native_options;
    cecalc::CertificateOptions certificate;
    for (const auto& [key, value] : options) {
      if (key == "json") native_options.format = cecalc::OutputFormat::kJsonLines;
      if (key == "belowLimit") certificate.below_limit = cecalc::BelowLimit::kZero;
      if (key == "extras") {
        cecalc::ConditionTexts texts;
        texts[cecalc::Condition::kHydrogen] = "5";
        texts[cecalc::Condition::kHeatInput] = "1.2";
        native_options.extras = {
            .enabled = true, .welding = cecalc::WeldingRequest(texts, '.', cecalc::Naming::kKey)};
      }
    }
    cecalc::CertificatePaths native_files(paths);
    cecalc::StringSink sink;
    cecalc::RunCertificates(native_files, sink, native_options, certificate);
    const BatchRun run = RunWebCertificates(files, options);
    EXPECT_EQ(run.status, 0) << run.stderr_text;
    EXPECT_EQ(run.output, sink.data());
    EXPECT_EQ(cecalc_batch_rows(), 4);
  }
  files.emplace_back("!gone.json", "");
  files.emplace_back("cut.json", "{\"Certificate\": {");
  const BatchRun failed = RunWebCertificates(files, {});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.stderr_text, "2 of 6 rows failed\n");
  EXPECT_NE(failed.output.find("!gone.json: cannot be read: the file was moved\n"),
            std::string::npos);
  EXPECT_EQ(cecalc_batch_failed_rows(), 2);
  // Too large: said by its size, its bytes not needed.
  const WebText big = Text("big.json");
  TheHost() = Host{};
  ASSERT_EQ(cecalc_certificates_start(nullptr, nullptr, 0, '.'), 0);
  ASSERT_EQ(cecalc_certificates_add(&big, cecalc::kMaxDataFileBytes + 1, nullptr), 0);
  EXPECT_EQ(cecalc_certificates_finish(), 1);
  EXPECT_NE(TheHost().output.find(",big.json: is 64.0 MiB; a certificate is read up to 64 MiB\n"),
            std::string::npos)
      << TheHost().output;
}

// With xlsx, both runs write the workbook of the shared batch mode's cells
// once they end, and none for a run that failed.
TEST(WebWorkbook, BothRunsWriteTheWorkbookOfTheBatchModesCells) {
  cecalc::BatchOptions options;
  options.format = cecalc::OutputFormat::kXlsx;
  const std::string input = Compositions(200) + "0.1,x\n";
  cecalc::StringSource source(input);
  cecalc::StringSink native;
  cecalc::XlsxPackage package(native);
  cecalc::RunBatch(source, package, options);
  package.Close();
  const BatchRun run = RunWebBatch(input, {{"xlsx", ""}});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.stderr_text, "1 of 201 rows failed\n");
  EXPECT_TRUE(run.output == native.data())
      << run.output.size() << " bytes, not " << native.data().size();
  EXPECT_TRUE(run.output.starts_with("PK\x03\x04"));

  const std::string path = CECALC_CERTIFICATES_DIR "/mc-0.5-plate.xml";
  cecalc::CertificatePaths paths({path});
  cecalc::StringSink certificates;
  cecalc::XlsxPackage certificate_package(certificates);
  cecalc::RunCertificates(paths, certificate_package, options, {});
  certificate_package.Close();
  const BatchRun certificate_run = RunWebCertificates({{path, ReadWhole(path)}}, {{"xlsx", ""}});
  EXPECT_EQ(certificate_run.status, 0) << certificate_run.stderr_text;
  EXPECT_TRUE(certificate_run.output == certificates.data());

  // A header without the element columns ends the run: no workbook.
  const BatchRun stopped = RunWebBatch("a,b\n1,2\n", {{"xlsx", ""}});
  EXPECT_EQ(stopped.status, 2);
  EXPECT_EQ(stopped.output, "");
}

TEST(WebCertificates, OptionsAreCheckedBeforeAnyFile) {
  EXPECT_EQ(RunWebCertificates({}, {{"belowLimit", "half"}}).status, 2);
  EXPECT_EQ(Result(), "belowLimit needs limit or zero, not 'half'\n");
  EXPECT_EQ(RunWebCertificates({}, {{"thickness", "10"}}).status, 2);
  EXPECT_EQ(Result(), "thickness, hydrogen, heatInput and arc work only with extras\n");
  const WebText name = Text("x.json");
  EXPECT_EQ(cecalc_certificates_add(&name, 0, nullptr), 2);
  EXPECT_EQ(Result(), "no certificate run was started\n");
}

TEST(WebCertificates, FieldsOfEveryAnalysisInTheWindowsSeparator) {
  const std::string bytes = ReadWhole(CECALC_CERTIFICATES_DIR "/mc-0.5-plate.json");
  char* space = cecalc_certificates_space(bytes.size());
  std::memcpy(space, bytes.data(), bytes.size());
  const WebText name = Text("plate.json");
  ASSERT_EQ(cecalc_certificate_fields(&name, bytes.size(), ','), 0);
  const std::string result = Result();
  EXPECT_TRUE(result.starts_with(
      "[{\"certificate\":\"EPM-2026-104233\",\"heat\":\"241187 241188\",\"analysis\":\"Heat "
      "analysis 241187\",\"contents\":[\"0,16\",\"1,52\",\"0,38\",\"0,21\",\"0,04\",\"0,005\","
      "\"0,003\",\"0,02\",\"0,0003\",\"0,031\",\"0,012\",\"0\"],\"note\":\"Co not reported; Mo < "
      "0.005 taken as 0.005\",\"error\":\"\"},{"))
      << result;
  EXPECT_NE(result.find("\"analysis\":\"Product analysis, plate 3\""), std::string::npos);
}
