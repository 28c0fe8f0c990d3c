#include "web/web_api.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "calc/report.h"
#include "cli/batch.h"
#include "cli/command.h"
#include "cli/composition_generator.h"
#include "cli/io.h"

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

struct ExtrasRun {
  int status;
  std::string text;
};

ExtrasRun RunWebExtras(const std::array<std::string_view, cecalc::kFieldCount>& texts,
                       const std::vector<std::string>& args) {
  const auto fields = Fields(texts);
  std::vector<WebText> words;
  for (const std::string& arg : args) words.push_back(Text(arg));
  const int status = cecalc_extras(fields.data(), '.', words.data(), words.size());
  return {status, Result()};
}

// The conditions are the command line's words after --extras, read and
// checked as cecalc-cli reads them; the fields are the page's, so no word
// can stand for one, and no field is an option.
TEST(WebExtras, WordsAsTheCommandLineReadsThem) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"--extras"}}) {
    const ExtrasRun run = RunWebExtras(kTypicalSteel, args);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.text.starts_with("第十一个：欧洲标准EN 1011-2的碳当量CET结果为")) << run.text;
  }
  const ExtrasRun preheat =
      RunWebExtras(kTypicalSteel, {"--thickness=20", "--hydrogen", "5", "--heat-input=1.0"});
  EXPECT_EQ(preheat.status, 0);
  EXPECT_NE(preheat.text.find("\nEN 1011-2方法B的最低预热温度（℃）为"), std::string::npos)
      << preheat.text;

  struct Refused {
    std::vector<std::string> args;
    std::string_view error;
  };
  const Refused refused[] = {
      {{"--thickness=2O", "--hydrogen=5", "--arc=1:1:1:111"},
       "--thickness: '2O' is not a valid floating point value."},
      {{"--thickness"}, "--thickness needs a value."},
      {{"--jont=tee"}, "unknown option '--jont'"},
      {{"0.1"}, "the page takes the twelve contents from its fields, not '0.1'"},
      {{"--help"}, "the page has no --help or --version; see the README."},
      {{"--csv"}, "the extras are for one composition; --csv is the batch's."},
      {{"--json"}, "--json, --jobs and --separator work only with --csv."},
      {{"--joint=tee"},
       "the cooling time follows the preheat: it needs --thickness, --hydrogen and --heat-input "
       "or --arc."},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ExtrasRun run = RunWebExtras(kTypicalSteel, c.args);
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
  EXPECT_EQ(RunWebExtras(bad, {"--thickness=20"}).text,
            "the preheat needs --thickness, --hydrogen and --heat-input or --arc.");
}

// What the single mode prints after the report's ten lines, and its error
// after the program's name, for the preheat and the cooling time.
TEST(WebExtras, TheSingleModesLinesAndErrors) {
  const std::vector<std::string> preheat = {"--thickness=20", "--hydrogen=5", "--heat-input=1.5"};
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = preheat;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const std::vector<std::string> cases[] = {
      {},
      preheat,
      with({"--working-temperature=100", "--joint=butt", "--t85-target=5:15"}),
      // A T-joint whose window has a hole.
      with({"--working-temperature=20", "--joint=TEE", "--shape-factor=0.45", "--t85-target=5:15"}),
      with({"--working-temperature=500", "--joint=bead"}),
      with({"--working-temperature=20", "--joint=lap"}),
      with({"--working-temperature=20", "--joint=corner"}),
      with({"--working-temperature=20", "--joint=butt", "--shape-factor=0.9"}),
      with({"--working-temperature=20", "--joint=bead", "--t85-target=15:5"}),
      with({"--working-temperature=20", "--joint=bead", "--t85-target=5"}),
      // The corner joint's t8/5 jumps across this target.
      with(
          {"--working-temperature=20", "--joint=corner", "--shape-factor=0.9", "--t85-target=7:8"}),
      with({"--working-temperature=20"}),
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    std::vector<std::string_view> line_args = {"--extras"};
    line_args.insert(line_args.end(), args.begin(), args.end());
    line_args.insert(line_args.end(), kTypicalSteel.begin(), kTypicalSteel.end());
    const cecalc::ParsedCommandLine parsed = cecalc::ParseCommandLine(line_args);
    ASSERT_EQ(parsed.usage_error, "");
    const ExtrasRun run = RunWebExtras(kTypicalSteel, args);
    if (const std::string problem = cecalc::CheckUsage(parsed.line, '.'); !problem.empty()) {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.text, problem + ".");
      continue;
    }
    const cecalc::CommandOutcome native = cecalc::RunSingleMode(parsed.line, '.');
    if (native.exit_status == 0) {
      std::size_t report_end = 0;
      for (int line = 0; line < 10; ++line) report_end = native.out.find('\n', report_end) + 1;
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.text, native.out.substr(report_end));
    } else {
      ASSERT_TRUE(native.err.starts_with("cecalc-cli: ")) << native.err;
      EXPECT_EQ(run.status, 1);
      // "cecalc-cli: MESSAGE\n" shows as the message with its period.
      std::string message = native.err.substr(12, native.err.size() - 13);
      if (static_cast<unsigned char>(message.back()) > '.') message += '.';
      EXPECT_EQ(run.text, message);
    }
  }
  const ExtrasRun hole = RunWebExtras(kTypicalSteel, cases[3]);
  EXPECT_NE(hole.text.find("（kJ/mm）时t8/5不在目标内\n"), std::string::npos) << hole.text;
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
BatchRun RunWebBatch(const std::string& input, const std::vector<std::string>& args,
                     const char* name = nullptr, std::size_t piece = 7,
                     std::size_t fail_after = std::string::npos) {
  Host& host = TheHost();
  host = Host{};
  std::vector<WebText> words;
  for (const std::string& arg : args) words.push_back(Text(arg));
  const WebText input_name = name == nullptr ? WebText{nullptr, 0} : Text(name);
  int status = cecalc_batch_start(words.data(), words.size(), '.', &input_name);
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

// The page's batch is the command line's: the same bytes for the same input
// and options, whatever pieces the input arrives in.
TEST(WebBatch, SameBytesAsTheBatchMode) {
  const std::string input = Compositions(300);
  struct Case {
    std::vector<std::string> args;
    cecalc::OutputFormat format;
    bool extras;
  };
  const Case cases[] = {
      {{}, cecalc::OutputFormat::kCsv, false},
      {{"--json"}, cecalc::OutputFormat::kJsonLines, false},
      {{"--extras"}, cecalc::OutputFormat::kCsv, true},
      {{"--csv", "--json", "--extras", "--jobs", "4"}, cecalc::OutputFormat::kJsonLines, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    cecalc::BatchOptions options;
    options.format = c.format;
    options.extras.enabled = c.extras;
    const BatchRun run = RunWebBatch(input, c.args);
    EXPECT_EQ(run.status, 0) << run.stderr_text;
    EXPECT_EQ(run.stderr_text, "");
    // Compared whole, reported by size: the texts are long.
    const std::string native = NativeBatch(input, options);
    EXPECT_TRUE(run.output == native) << run.output.size() << " bytes, not " << native.size();
  }
}

// The field separator is found from the header as the command line finds
// it, or given with --separator.
TEST(WebBatch, SemicolonFilesAsTheCommandLineReadsThem) {
  std::string input = Compositions(50);
  std::replace(input.begin(), input.end(), ',', ';');
  std::replace(input.begin(), input.end(), '.', ',');
  cecalc::BatchOptions options;
  options.field_separator = 0;
  options.choose_field_separator = true;
  const std::string native = NativeBatch(input, options);
  EXPECT_NE(native.find(";0,"), std::string::npos);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"--separator", "semicolon"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const BatchRun run = RunWebBatch(input, args);
    EXPECT_EQ(run.status, 0) << run.stderr_text;
    EXPECT_TRUE(run.output == native);
  }
}

TEST(WebBatch, ExtrasOptionsReachTheRun) {
  const std::string input = Compositions(20);
  cecalc::BatchOptions preheat;
  preheat.extras.enabled = true;
  preheat.extras.thickness = "20";
  preheat.extras.hydrogen = "5";
  preheat.extras.arc = "24,200,5,135";
  cecalc::BatchOptions cooling = preheat;
  cooling.extras.cooling = {
      .working_temperature = "20", .joint = "tee", .shape_factor = "0.45", .t85_target = "5:15"};
  struct Case {
    std::vector<std::string> args;
    const cecalc::BatchOptions& options;
    std::string_view column;
  };
  const Case cases[] = {
      {{"--extras", "--thickness=20", "--hydrogen", "5", "--arc=24,200,5,135"},
       preheat,
       "PREHEAT_C"},
      {{"--extras", "--thickness=20", "--hydrogen", "5", "--arc=24,200,5,135",
        "--working-temperature=20", "--joint", "tee", "--shape-factor=0.45", "--t85-target=5:15"},
       cooling,
       "Q_MAX_KJ_MM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const BatchRun run = RunWebBatch(input, c.args);
    EXPECT_EQ(run.status, 0) << run.stderr_text;
    EXPECT_TRUE(run.output == NativeBatch(input, c.options)) << run.output;
    EXPECT_NE(run.output.find(c.column), std::string::npos);
  }
}

// Exit statuses and standard error as cecalc-cli has them.
TEST(WebBatch, StatusAndMessages) {
  const std::string header = "C,Mn,Si,Ni,Cr,Mo,V,Cu,B,Nb,P,Co\n";
  const BatchRun failed =
      RunWebBatch(header + "0.1,1,0,0,0,0,0,0,0,0,0,0\nabc,1,0,0,0,0,0,0,0,0,0,0\n", {});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.stderr_text, "cecalc-cli: 1 of 2 rows failed\n");
  EXPECT_NE(failed.output.find("'abc' is not a valid floating point value"), std::string::npos);

  const BatchRun no_header = RunWebBatch("a,b\n1,2\n", {}, "heats.csv");
  EXPECT_EQ(no_header.status, 2);
  EXPECT_TRUE(no_header.stderr_text.starts_with("cecalc-cli: ")) << no_header.stderr_text;
  EXPECT_NE(no_header.stderr_text.find("heats.csv"), std::string::npos) << no_header.stderr_text;

  struct Usage {
    std::vector<std::string> args;
    std::string_view message;
  };
  const Usage usages[] = {
      {{"--jsno"}, "cecalc-cli: unknown option '--jsno'\n"},
      {{"--thickness=20"},
       "cecalc-cli: --thickness, --hydrogen, --heat-input and --arc work only with --extras\n"},
      {{"--extras", "--heat-input=1", "--arc=1,1,1,111"},
       "cecalc-cli: give the heat input either with --heat-input or with --arc, not both\n"},
      {{"--jobs", "0"}, "cecalc-cli: --jobs needs a whole number from 1 to 256, not '0'\n"},
      {{"--extras", "--hydrogen"}, "cecalc-cli: --hydrogen needs a value\n"},
      {{"--extras", "--thickness=2O"},
       "cecalc-cli: --thickness: '2O' is not a valid floating point value\n"},
      {{"heats.csv"}, "cecalc-cli: the page reads the file it is given, not 'heats.csv'\n"},
      {{"--joint=tee"},
       "cecalc-cli: --working-temperature, --joint, --shape-factor and --t85-target work only "
       "with --extras\n"},
      {{"--extras", "--t85-target=15:5"},
       "cecalc-cli: --t85-target: the target's first time must not be above its second\n"},
      {{"--extras", "--help"}, "cecalc-cli: the page has no --help or --version; see the README\n"},
  };
  for (const Usage& usage : usages) {
    SCOPED_TRACE(testing::PrintToString(usage.args));
    const BatchRun run = RunWebBatch(header, usage.args);
    EXPECT_EQ(run.status, 2);
    // The reason, then the command line's pointer to its help.
    EXPECT_EQ(run.stderr_text,
              std::string(usage.message) + "Try 'cecalc-cli --help' for more information.\n");
    EXPECT_EQ(run.output, "");
  }
}

TEST(WebBatch, HostFailuresEndTheRun) {
  const std::string input = Compositions(5);
  const std::size_t second_row = input.find('\n', input.find('\n') + 1) + 1;
  const BatchRun unread = RunWebBatch(input, {}, "heats.csv", 7, second_row + 3);
  EXPECT_EQ(unread.status, 2);
  EXPECT_EQ(unread.stderr_text, "cecalc-cli: cannot read heats.csv\n");
  // The rows before are written, as cecalc-cli writes them.
  EXPECT_TRUE(NativeBatch(input, {}).starts_with(unread.output));
  EXPECT_EQ(std::count(unread.output.begin(), unread.output.end(), '\n'), 2);

  TheHost().fail_write = true;
  const WebText name = Text("heats.csv");
  ASSERT_EQ(cecalc_batch_start(nullptr, 0, '.', &name), 0);
  std::memcpy(cecalc_batch_space(input.size()), input.data(), input.size());
  EXPECT_EQ(cecalc_batch_continue(static_cast<std::int32_t>(input.size())), 2);
  EXPECT_EQ(Result(), "cecalc-cli: cannot write the output\n");
  TheHost().fail_write = false;

  // A run that ended takes no more input; a new one starts afresh.
  EXPECT_EQ(cecalc_batch_space(1), nullptr);
  EXPECT_EQ(cecalc_batch_continue(0), 2);
  EXPECT_EQ(RunWebBatch(input, {}, nullptr, 4096).status, 0);
}

}  // namespace
