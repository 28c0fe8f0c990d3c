// Runs the real cecalc-cli executable and checks its streams and exit codes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/composition_generator.h"
#include "cli/io.h"
#include "test_support/typical_steel.h"

extern char** environ;

namespace {

struct ProcessResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

std::string Drain(int fd) {
  std::string data;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;  // a terminal's master side ends in EIO
    data.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return data;
}

struct RunOptions {
  // "NAME=value" entries that replace the inherited locale variables.
  std::vector<std::string> env;
  // Piped to standard input; without it, standard input is /dev/null.
  std::optional<std::string> input;
  // Standard error is a pseudo-terminal instead of a pipe.
  bool stderr_on_terminal = false;
};

ProcessResult RunCli(const std::vector<std::string>& args, const RunOptions& options) {
  // A child that exits without reading all its input must not take the
  // test down with it; the child itself gets the default action back.
  signal(SIGPIPE, SIG_IGN);

  int out_pipe[2];
  int err_fds[2];  // reading end, writing end
  int in_pipe[2] = {-1, -1};
  EXPECT_EQ(pipe(out_pipe), 0);
  if (options.stderr_on_terminal) {
    err_fds[0] = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(err_fds[0], 0);
    EXPECT_EQ(grantpt(err_fds[0]), 0);
    EXPECT_EQ(unlockpt(err_fds[0]), 0);
    err_fds[1] = open(ptsname(err_fds[0]), O_RDWR | O_NOCTTY);
    EXPECT_GE(err_fds[1], 0);
  } else {
    EXPECT_EQ(pipe(err_fds), 0);
  }
  if (options.input) {
    EXPECT_EQ(pipe(in_pipe), 0);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.input) {
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  posix_spawn_file_actions_addclose(&actions, err_fds[0]);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t default_signals;
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &default_signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argv_storage = {CECALC_CLI_PATH};
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_storage) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_storage;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("LC_", 0) == 0 || entry.rfind("LANG=", 0) == 0) continue;
    env_storage.push_back(entry);
  }
  env_storage.insert(env_storage.end(), options.env.begin(), options.env.end());
  std::vector<char*> envp;
  for (std::string& e : env_storage) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, CECALC_CLI_PATH, &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(out_pipe[1]);
  close(err_fds[1]);
  if (options.input) close(in_pipe[0]);
  ProcessResult run;
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << CECALC_CLI_PATH;
    close(out_pipe[0]);
    close(err_fds[0]);
    if (options.input) close(in_pipe[1]);
    return run;
  }
  std::thread input_writer([&] {
    if (!options.input) return;
    std::string_view rest = *options.input;
    while (!rest.empty()) {
      const ssize_t n = write(in_pipe[1], rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    close(in_pipe[1]);
  });
  std::thread err_reader([&] { run.err = Drain(err_fds[0]); });
  run.out = Drain(out_pipe[0]);
  err_reader.join();
  input_writer.join();
  int status = 0;
  waitpid(pid, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

ProcessResult RunCli(const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {}) {
  return RunCli(args, RunOptions{env, std::nullopt, false});
}

const std::vector<std::string> kTypicalSteel(cecalc::test::kTypicalSteel.begin(),
                                             cecalc::test::kTypicalSteel.end());

const char* const kTypicalReport =
    "第一个：国际焊接协会推荐（CE(IIW)）结果为0.450666666666667\n"
    "第二个：日本推荐（JIS、WES）结果为0.446845238095238\n"
    "第三个：日本伊藤的裂纹敏感指数Pcm结果为0.265333333333333\n"
    "第四个：美国金属学会推荐CE结果为0.455705128205128\n"
    "第五个：美国金属学会推荐CE评定淬火碳钢结果为0.474\n"
    "第六个：美国海军推荐结果为0.509\n"
    "第七个：美国焊接协会提出的（AWS）结果为0.472788461538462\n"
    "第八个：前苏联提出的公式结果为0.475538461538462\n"
    "第九个：捷克使用的公式结果为0.458205128205128\n"
    "第十个：英国的碳当量计算公式结果为0.450666666666667\n";

TEST(CecalcCli, PrintsTheReportOneLinePerFormula) {
  const ProcessResult run = RunCli(kTypicalSteel);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, kTypicalReport);
  EXPECT_EQ(run.err, "");
}

TEST(CecalcCli, FieldTextsArePassedUntrimmedAndDashNumbersAreFields) {
  // The first "--" ends the options; the second is the third field text.
  std::vector<std::string> args = {" -1 ", "-.5", "--", "--"};
  args.resize(4 + 9, "0");
  ProcessResult run = RunCli(args);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "cecalc-cli: '--' is not a valid floating point value\n");
  EXPECT_EQ(run.out, "");

  args = std::vector<std::string>(12, "0");
  args[0] = " -1 ";
  args[1] = "-.5";
  run = RunCli(args);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("结果为-1.08333333333333\n"), std::string::npos) << run.out;
}

TEST(CecalcCli, FailingCalculationGoesToStandardError) {
  struct Case {
    std::vector<std::string> args;
    const char* err;
  };
  std::vector<std::string> empty_c = kTypicalSteel;
  empty_c[0] = "";
  std::vector<std::string> tab_mn = kTypicalSteel;
  tab_mn[1] = "\t1.4";
  std::vector<std::string> huge_si = kTypicalSteel;
  huge_si[2] = "1E309";
  const Case cases[] = {
      {empty_c, "cecalc-cli: '' is not a valid floating point value\n"},
      {tab_mn, "cecalc-cli: '\t1.4' is not a valid floating point value\n"},
      {huge_si, "cecalc-cli: Floating point overflow\n"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.err);
    const ProcessResult run = RunCli(tc.args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, tc.err);
    EXPECT_EQ(run.out, "");
  }
}

TEST(CecalcCli, UsageErrorsAndHelp) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>(11, "0"),
        std::vector<std::string>(13, "0"), std::vector<std::string>{"--frobnicate"}}) {
    SCOPED_TRACE(args.size());
    const ProcessResult run = RunCli(args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("usage: cecalc-cli C Mn Si Ni Cr Mo V Cu B Nb P Co"), std::string::npos);
  }
  const ProcessResult help = RunCli({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("usage: cecalc-cli C Mn Si Ni Cr Mo V Cu B Nb P Co\n", 0), 0u);
  EXPECT_EQ(help.err, "");
}

TEST(CecalcCli, DecimalSeparatorOfAnUnknownLocaleIsPeriod) {
  const ProcessResult run = RunCli(kTypicalSteel, {"LC_ALL=xx_NOWHERE.UTF-8"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, kTypicalReport);
}

// Batch mode. Each test gets a directory of its own for input files.
class CecalcCliBatch : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "cecalc-cli-test-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string WriteFile(const std::string& name, const std::string& content) {
    const std::string path = dir_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::filesystem::path dir_;
};

const std::string kHeader = "heat,C,Mn,Si,Ni,Cr,Mo,V,Cu,B,Nb,P,Co";
const std::string kOutHeader =
    kHeader +
    ",CE_IIW,CEQ_JIS_WES,PCM,CE_ASM,CE_ASM_QUENCHED,CE_US_NAVY,CE_AWS,CE_SOVIET,CE_CZECH,"
    "CE_BRITISH,error\n";
const std::string kGoodRow = "H1,0.16,1.40,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0";
const std::string kGoodOut =
    kGoodRow +
    ",0.450666666666667,0.446845238095238,0.265333333333333,0.455705128205128,0.474,0.509,"
    "0.472788461538462,0.475538461538462,0.458205128205128,0.450666666666667,\n";
const std::string kBadRow = "H2,0.16,abc,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0";
const std::string kBadOut = kBadRow + ",,,,,,,,,,,Mn: 'abc' is not a valid floating point value\n";

TEST_F(CecalcCliBatch, ReadsAFileOrStandardInputAlike) {
  const std::string input = kHeader + "\n" + kGoodRow + "\n";
  const std::string path = WriteFile("in.csv", input);
  const std::vector<std::pair<std::vector<std::string>, std::optional<std::string>>> runs = {
      {{"--csv", path}, std::nullopt},
      {{path, "--csv", "--jobs=2"}, std::nullopt},
      {{"--csv"}, input},
      {{"--csv", "-", "--jobs", "1"}, input},
      {{"--csv", "--", "-"}, input},
  };
  for (const auto& [args, stdin_data] : runs) {
    SCOPED_TRACE(args.size());
    const ProcessResult run = RunCli(args, RunOptions{{}, stdin_data, false});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, kOutHeader + kGoodOut);
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(CecalcCliBatch, ExitStatusSaysWhetherEveryRowSucceeded) {
  const ProcessResult failed =
      RunCli({"--csv", WriteFile("in.csv", kHeader + "\r\n" + kGoodRow + "\n" + kBadRow)});
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_EQ(failed.out,
            kHeader + "," +
                kOutHeader.substr(kHeader.size() + 1, kOutHeader.size() - kHeader.size() - 2) +
                "\r\n" + kGoodOut.substr(0, kGoodOut.size() - 1) + "\r\n" +
                kBadOut.substr(0, kBadOut.size() - 1) + "\r\n");
  EXPECT_EQ(failed.err, "cecalc-cli: 1 of 2 rows failed\n");
}

TEST_F(CecalcCliBatch, WhatEndsTheRunNamesItsCause) {
  const std::string no_co = WriteFile("no_co.csv", "heat,C,Mn,Si,Ni,Cr,Mo,V,Cu,B,Nb,P\n1\n");
  const std::string open_quote =
      WriteFile("open.csv", kHeader + "\n" + kGoodRow + "\n\"H3,0.16\n" + kGoodRow + "\n");
  const std::string missing = (dir_ / "missing.csv").string();
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {{"--csv", no_co},
       "",
       "cecalc-cli: " + no_co +
           ": the header row has no column Co; it must name the columns C, Mn, Si, Ni, Cr, Mo, "
           "V, Cu, B, Nb, P and Co\n"},
      {{"--csv", open_quote},
       kOutHeader + kGoodOut,
       "cecalc-cli: " + open_quote +
           ":3: the quoted field opened on this line is not closed at the end of the input\n"},
      {{"--csv", missing},
       "",
       "cecalc-cli: cannot open " + missing + ": No such file or directory\n"},
      {{"--csv", dir_.string()},
       "",
       "cecalc-cli: cannot read " + dir_.string() + ": Is a directory\n"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.err);
    const ProcessResult run = RunCli(tc.args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, tc.out);
    EXPECT_EQ(run.err, tc.err);
  }
}

TEST_F(CecalcCliBatch, UsageErrors) {
  const std::string path = WriteFile("in.csv", kHeader + "\n");
  struct Case {
    std::vector<std::string> args;
    const char* problem;
  };
  const Case cases[] = {
      {{"--json", path}, "cecalc-cli: --json and --jobs work only with --csv\n"},
      {{"--jobs", "2", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"},
       "cecalc-cli: --json and --jobs work only with --csv\n"},
      {{"--csv", "--jobs", "0", path},
       "cecalc-cli: --jobs needs a whole number from 1 to 256, not '0'\n"},
      {{"--csv", "--jobs=x", path},
       "cecalc-cli: --jobs needs a whole number from 1 to 256, not 'x'\n"},
      {{"--csv", path, "--jobs"}, "cecalc-cli: --jobs needs a number\n"},
      {{"--csv", path, path}, "cecalc-cli: --csv reads one FILE, got 2\n"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.problem);
    const ProcessResult run = RunCli(tc.args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind(tc.problem, 0), 0u) << run.err;
    EXPECT_NE(run.err.find("usage: cecalc-cli"), std::string::npos);
  }
}

// A few thousand generated rows with failing ones among them.
std::string GeneratedRows(std::uint64_t rows) {
  cecalc::StringSink sink;
  cecalc::GenerateCompositions(rows, 11, sink);
  std::istringstream lines(sink.data());
  std::string input;
  std::string line;
  for (std::size_t n = 1; std::getline(lines, line); ++n) {
    if (n % 211 == 0) line.back() = 'x';  // Co
    input += line;
    input += n % 3 == 0 ? "\r\n" : "\n";
  }
  return input;
}

TEST_F(CecalcCliBatch, OneAndTwoJobsWriteTheSameBytes) {
  const std::string path = WriteFile("rows.csv", GeneratedRows(5000));
  for (const std::string format : {"--csv", "--json"}) {
    SCOPED_TRACE(format);
    std::vector<std::string> args = {"--csv", path, "--jobs", "1"};
    if (format == "--json") args.push_back("--json");
    const ProcessResult one = RunCli(args);
    EXPECT_EQ(one.exit_code, 1);
    EXPECT_EQ(one.err, "cecalc-cli: 23 of 5000 rows failed\n");
    EXPECT_GT(one.out.size(), 5000u * 200);
    args[3] = "2";
    const ProcessResult two = RunCli(args);
    EXPECT_EQ(two.exit_code, one.exit_code);
    EXPECT_EQ(two.err, one.err);
    EXPECT_TRUE(two.out == one.out);
  }
}

TEST_F(CecalcCliBatch, JsonLinesParseBack) {
  const ProcessResult run =
      RunCli({"--csv", "--json", WriteFile("in.csv", kHeader + "\n" + kGoodRow + "\n" + kBadRow)});
  EXPECT_EQ(run.exit_code, 1);
  std::istringstream lines(run.out);
  std::string line;
  std::vector<nlohmann::json> objects;
  while (std::getline(lines, line)) objects.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0]["heat"], "H1");
  EXPECT_EQ(objects[0]["CE_IIW"], "0.450666666666667");
  EXPECT_EQ(objects[0]["CE_BRITISH"], "0.450666666666667");
  EXPECT_FALSE(objects[0].contains("error"));
  EXPECT_EQ(objects[1]["error"], "Mn: 'abc' is not a valid floating point value");
  EXPECT_EQ(objects[1].size(), 14u);
}

TEST_F(CecalcCliBatch, ProgressBarOnlyOnATerminalAndForAFile) {
  const std::string input = GeneratedRows(2000);
  const std::string path = WriteFile("rows.csv", input);
  const ProcessResult quiet = RunCli({"--csv", path});
  EXPECT_EQ(quiet.err, "cecalc-cli: 9 of 2000 rows failed\n");

  const ProcessResult shown = RunCli({"--csv", path}, RunOptions{{}, std::nullopt, true});
  EXPECT_EQ(shown.exit_code, 1);
  EXPECT_TRUE(shown.out == quiet.out);
  EXPECT_NE(shown.err.find("%  "), std::string::npos) << shown.err;
  EXPECT_NE(shown.err.find(" rows"), std::string::npos) << shown.err;
  // The bar is erased before the summary, which stays on its own line.
  EXPECT_TRUE(shown.err.ends_with("\rcecalc-cli: 9 of 2000 rows failed\r\n")) << shown.err;

  // From a pipe there is no size to measure against.
  const ProcessResult piped = RunCli({"--csv"}, RunOptions{{}, input, true});
  EXPECT_TRUE(piped.out == quiet.out);
  EXPECT_EQ(piped.err, "cecalc-cli: 9 of 2000 rows failed\r\n");
}

}  // namespace
