// Runs the real cecalc-cli executable and checks its streams and exit codes.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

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
    if (n <= 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return data;
}

// Runs cecalc-cli with args; env entries ("NAME=value") replace the
// inherited locale variables.
ProcessResult RunCli(const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {}) {
  int out_pipe[2];
  int err_pipe[2];
  EXPECT_EQ(pipe(out_pipe), 0);
  EXPECT_EQ(pipe(err_pipe), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  posix_spawn_file_actions_addclose(&actions, err_pipe[0]);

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
  env_storage.insert(env_storage.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (std::string& e : env_storage) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, CECALC_CLI_PATH, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out_pipe[1]);
  close(err_pipe[1]);
  ProcessResult run;
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << CECALC_CLI_PATH;
    close(out_pipe[0]);
    close(err_pipe[0]);
    return run;
  }
  std::thread err_reader([&] { run.err = Drain(err_pipe[0]); });
  run.out = Drain(out_pipe[0]);
  err_reader.join();
  int status = 0;
  waitpid(pid, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

const std::vector<std::string> kTypicalSteel = {"0.16", "1.40", "0.35",   "0.20", "0.10",  "0.05",
                                                "0.02", "0.15", "0.0005", "0.03", "0.015", "0"};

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

}  // namespace
