// Runs the real cecalc-cli executable and checks its streams and exit codes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/io.h"
#include "test_support/composition_generator.h"
#include "test_support/typical_steel.h"

// Starts the built command-line program as a child process and compares its standard output,
// standard error and exit status with exact expected texts. Most tests go through RunCli, which
// wires up the child's streams, feeds its input and collects both outputs at the same time, then
// hands back a ProcessResult. Tests that need the input to stay open, for typed rows or for
// signals, spawn the child themselves or use InterruptRun. The batch fixtures give a test a
// temporary directory, and the expected rows are built from a few shared constants, so a change to
// a header, a row or a message there reaches many tests. Exit status 0 stands for success, 1 for
// failed values or rows, 2 for a run that was refused or could not finish, and 128 plus the number
// for a signal.
extern char** environ;

namespace {

struct ProcessResult {
  // Stays -1 when the program could not be started or was ended by a signal, so it never equals a
  // status the program itself returned.
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Reads until end of file and then closes fd, so the caller gives the descriptor up. End of file
// on a pipe comes only once no process holds its writing end, so the caller must close its own
// copy of that end first, or this blocks forever.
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

// The defaults give an empty standard input and two separate pipes for the outputs. Where options
// overlap, RunCli lets input win over stdin_path, and stdout_closed win over stdout_path. The
// members have default initializers so that tests can name just the ones they need, as in
// {.stdout_path = same}.
struct RunOptions {
  // "NAME=value" entries that replace the inherited locale variables.
  std::vector<std::string> env = {};
  // Piped to standard input; without it, standard input is /dev/null.
  std::optional<std::string> input = {};
  // Standard error is a pseudo-terminal instead of a pipe.
  bool stderr_on_terminal = false;
  // Standard input read from this file instead.
  std::string stdin_path = {};
  // Standard output appended to this file instead of a pipe.
  std::string stdout_path = {};
  // The program starts with descriptor 1 closed, so its writes there fail with "Bad file
  // descriptor".
  bool stdout_closed = false;
  // The program runs under this limit of its address space, in KiB.
  unsigned long address_space_kib = 0;
};

// Sets up the descriptors, describes to posix_spawn what the child does with them, starts it, then
// serves its three streams until they close and collects the exit status. Setup problems are
// recorded as non-fatal test failures, because a function that returns a value cannot use the
// ASSERT macros.
ProcessResult RunCli(const std::vector<std::string>& args, const RunOptions& options) {
  // A child that exits without reading all its input must not take the
  // test down with it; the child itself gets the default action back.
  signal(SIGPIPE, SIG_IGN);

  // Made even when standard output goes to a file or is closed. The child inherits the writing end
  // in those cases too, so draining the pipe then gives an empty text and ends when the child
  // exits.
  int out_pipe[2];
  int err_fds[2];  // reading end, writing end
  int in_pipe[2] = {-1, -1};
  EXPECT_EQ(pipe(out_pipe), 0);
  if (options.stderr_on_terminal) {
    // The master side is what the test reads; the program gets the slave side, which isatty
    // reports as a terminal. grantpt and unlockpt have to come before the slave can be opened.
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test. The
    // terminal's default output processing turns "\n" into "\r\n", which is why texts expected
    // from it end that way.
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
    // The child must also drop its copy of the writing end. Otherwise it would itself hold its
    // standard input open, and would never see the end of file after the test closes its side.
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
  } else {
    const std::string& path = options.stdin_path.empty() ? "/dev/null" : options.stdin_path;
    posix_spawn_file_actions_addopen(&actions, 0, path.c_str(), O_RDONLY, 0);
  }
  if (options.stdout_closed) {
    posix_spawn_file_actions_addclose(&actions, 1);
  } else if (!options.stdout_path.empty()) {
    // Opened without O_CREAT, so the file has to exist already. O_APPEND adds to what is there
    // instead of truncating it, which lets a test offer the same file as input and output.
    posix_spawn_file_actions_addopen(&actions, 1, options.stdout_path.c_str(), O_WRONLY | O_APPEND,
                                     0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  }
  posix_spawn_file_actions_adddup2(&actions, err_fds[1], 2);
  // A child that kept the reading ends would count as a reader of its own output.
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  posix_spawn_file_actions_addclose(&actions, err_fds[0]);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t default_signals;
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  // An ignored signal stays ignored across exec, so the SIG_IGN set above would reach the program.
  // The set takes effect only together with the POSIX_SPAWN_SETSIGDEF flag.
  posix_spawnattr_setsigdefault(&attributes, &default_signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  std::string program = CECALC_CLI_PATH;
  std::vector<std::string> argv_storage = {CECALC_CLI_PATH};
  // posix_spawn has no way to set a resource limit, so a shell sets it and then execs the program.
  // The argument after the script becomes $0, here the program's path, and the test's arguments
  // become "$@", so they arrive unsplit. Because of exec the process id and the exit status are
  // the program's own.
  if (options.address_space_kib != 0) {
    program = "/bin/sh";
    argv_storage = {
        "sh", "-c",
        "ulimit -v " + std::to_string(options.address_space_kib) + " && exec \"$0\" \"$@\"",
        CECALC_CLI_PATH};
  }
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // posix_spawn wants arrays of writable char pointers. They point into argv_storage, so nothing
  // may be added to it once this loop has run. The same holds for env_storage below.
  for (std::string& a : argv_storage) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_storage;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // Dropping the locale settings makes the result independent of the machine the tests run on.
    // The variables a test passes are added after this filter, so its own LC_ALL gets through.
    if (entry.rfind("LC_", 0) == 0 || entry.rfind("LANG=", 0) == 0) continue;
    env_storage.push_back(entry);
  }
  env_storage.insert(env_storage.end(), options.env.begin(), options.env.end());
  std::vector<char*> envp;
  for (std::string& e : env_storage) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawn returns the error number directly, and zero on success.
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // These copies belong to the child now. As long as the test held a writing end, Drain would not
  // come to the end of the output; with the reading end of the input closed here, writing to a
  // child that has exited fails with EPIPE instead of blocking.
  close(out_pipe[1]);
  close(err_fds[1]);
  if (options.input) close(in_pipe[0]);
  ProcessResult run;
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << program;
    close(out_pipe[0]);
    close(err_fds[0]);
    if (options.input) close(in_pipe[1]);
    return run;
  }
  // Input and both outputs are served at the same time. If the test wrote all input first, a
  // program that fills its output pipe would stop reading, and the two would wait for each other.
  // A write may take only part of the data, so the loop goes on with the rest; it stops on an
  // error, such as the child having gone. Closing the pipe is what tells the program that the
  // input has ended, also when the input is an empty string.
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
  // This thread writes run.err while the calling thread writes run.out. They are separate members,
  // and the join below comes before either is returned, so no lock is needed.
  std::thread err_reader([&] { run.err = Drain(err_fds[0]); });
  run.out = Drain(out_pipe[0]);
  err_reader.join();
  input_writer.join();
  int status = 0;
  // Waiting comes after the draining: a child blocked on a full pipe would never exit.
  waitpid(pid, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

ProcessResult RunCli(const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {}) {
  // The short form for tests that need arguments and perhaps some environment entries, with
  // everything else at its default.
  RunOptions options;
  options.env = env;
  return RunCli(args, options);
}

// What every usage error ends with, in place of the whole help.
constexpr std::string_view kTryHelp = "\nTry 'cecalc-cli --help' for more information.\n";

// A copy as strings, because many tests take it and replace or append a field. The order is C, Mn,
// Si, Ni, Cr, Mo, V, Cu, B, Nb, P, Co.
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
  // 13 arguments in all. The first "--" is used up as the end of the options, which leaves exactly
  // twelve fields: " -1 ", "-.5", "--" and nine zeros. So the count is right and the run gets as
  // far as converting the third field, which gives status 1 rather than the usage status 2.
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
  // With carbon -1, manganese -0.5 and the rest zero, the first formula gives -1 - 0.5/6 =
  // -1.08333333333333. This shows that spaces around a number are accepted and that a leading dash
  // does not make it an option.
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
  // The message quotes the field exactly as given, including an empty text and the tab. Spaces
  // around a number pass in the test above, while a leading tab does not. 1E309 is well formed but
  // beyond the range of a double, so it has a message of its own.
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
    // The cases are no arguments at all, one field too few, one too many, and an unknown option.
    // Each has to be status 2 with nothing on standard output, so that a script cannot mistake a
    // message for a result.
    SCOPED_TRACE(args.size());
    const ProcessResult run = RunCli(args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(kTryHelp), std::string::npos);
  }
  // Whatever follows --help, --version among it, is not looked at.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"--help", "--version"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const ProcessResult help = RunCli(args);
    EXPECT_EQ(help.exit_code, 0);
    // rfind with position 0 looks only at the start of the text, so this is a "starts with" check;
    // the other tests use it the same way.
    EXPECT_EQ(help.out.rfind("usage: cecalc-cli C Mn Si Ni Cr Mo V Cu B Nb P Co\n", 0), 0u);
    EXPECT_EQ(help.err, "");
  }
}

TEST(CecalcCli, VersionStandsAlone) {
  const ProcessResult version = RunCli({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "cecalc-cli " CECALC_VERSION "\n");
  EXPECT_EQ(version.err, "");

  // With anything else it is a usage error, whichever side the other
  // argument stands on; after "--" it is a field text like any other.
  std::vector<std::string> typical_and_version = kTypicalSteel;
  // Twelve good fields and then the option: the program may neither print the report nor the
  // version. In the case {"--", "--version"} the word is an ordinary field, and the refusal comes
  // from having one field instead of twelve.
  typical_and_version.push_back("--version");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version", "0.16"},
        std::vector<std::string>{"--csv", "--version"}, std::vector<std::string>{"--version", "--"},
        std::vector<std::string>{"--frobnicate", "--version"},
        std::vector<std::string>{"--version", "--jobs", "x"},
        std::vector<std::string>{"--version", "--help"},
        std::vector<std::string>{"--", "--version"}, typical_and_version}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const ProcessResult run = RunCli(args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(kTryHelp), std::string::npos);
  }
}

TEST(CecalcCli, DecimalSeparatorOfAnUnknownLocaleIsPeriod) {
  // RunCli has removed the inherited locale variables, so this made-up name is the only setting
  // the program finds. The output must still be the report with periods.
  const ProcessResult run = RunCli(kTypicalSteel, {"LC_ALL=xx_NOWHERE.UTF-8"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, kTypicalReport);
}

// Batch mode. Each test gets a directory of its own for input files.
class CecalcCliBatch : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so pattern holds the real name afterwards. A failed
    // ASSERT in SetUp keeps the test body from running without a directory.
    std::string pattern = (std::filesystem::temp_directory_path() / "cecalc-cli-test-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Creates or overwrites a file in the test's directory and returns its path, ready to be used as
  // an argument. The temporary stream is closed at the end of its statement, so the content is on
  // file before a program is started on it. Binary mode keeps line ends as written.
  std::string WriteFile(const std::string& name, const std::string& content) {
    const std::string path = dir_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::filesystem::path dir_;
};

// The input header: one column that is not an element, then the twelve elements. That makes 13
// columns, a number the messages about field counts and column positions depend on.
const std::string kHeader = "heat,C,Mn,Si,Ni,Cr,Mo,V,Cu,B,Nb,P,Co";
// Input columns come back first, followed by ten results and the error column. Unlike kHeader and
// the rows, this text includes its line end, as do kGoodOut and kBadOut.
const std::string kOutHeader =
    kHeader +
    ",CE_IIW,CEQ_JIS_WES,PCM,CE_ASM,CE_ASM_QUENCHED,CE_US_NAVY,CE_AWS,CE_SOVIET,CE_CZECH,"
    "CE_BRITISH,error\n";
const std::string kGoodRow = "H1,0.16,1.40,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0";
// The numbers are those of kTypicalReport in the same order, since kGoodRow holds the same steel.
// The comma at the very end opens the empty error field.
const std::string kGoodOut =
    kGoodRow +
    ",0.450666666666667,0.446845238095238,0.265333333333333,0.455705128205128,0.474,0.509,"
    "0.472788461538462,0.475538461538462,0.458205128205128,0.450666666666667,\n";
const std::string kBadRow = "H2,0.16,abc,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0";
// The eleven commas are ten empty results and the separator before the error. The message starts
// with the name of the column that failed.
const std::string kBadOut = kBadRow + ",,,,,,,,,,,Mn: 'abc' is not a valid floating point value\n";

TEST_F(CecalcCliBatch, ReadsAFileOrStandardInputAlike) {
  const std::string input = kHeader + "\n" + kGoodRow + "\n";
  const std::string path = WriteFile("in.csv", input);
  // The same input by different routes: a file before or after the option, standard input by
  // default, "-" for standard input, and "-" after "--", where it still means standard input.
  // --jobs appears in both its spellings.
  const std::vector<std::pair<std::vector<std::string>, std::optional<std::string>>> runs = {
      {{"--csv", path}, std::nullopt},
      {{path, "--csv", "--jobs=2"}, std::nullopt},
      {{"--csv"}, input},
      {{"--csv", "-", "--jobs", "1"}, input},
      {{"--csv", "--", "-"}, input},
  };
  for (const auto& [args, stdin_data] : runs) {
    SCOPED_TRACE(args.size());
    const ProcessResult run = RunCli(args, RunOptions{.input = stdin_data});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, kOutHeader + kGoodOut);
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(CecalcCliBatch, ExitStatusSaysWhetherEveryRowSucceeded) {
  // The header ends in CR LF, the good row in LF alone, and the last row has no line end at all.
  const ProcessResult failed =
      RunCli({"--csv", WriteFile("in.csv", kHeader + "\r\n" + kGoodRow + "\n" + kBadRow)});
  EXPECT_EQ(failed.exit_code, 1);
  // All output lines end in CR LF here, as the input's header does, whatever the single rows end
  // in. The expected text is put together by cutting the final "\n" from each constant and adding
  // "\r\n". For the header, the length minus 2 leaves out both the comma after kHeader, which is
  // added back by hand, and the line end.
  EXPECT_EQ(failed.out,
            kHeader + "," +
                kOutHeader.substr(kHeader.size() + 1, kOutHeader.size() - kHeader.size() - 2) +
                "\r\n" + kGoodOut.substr(0, kGoodOut.size() - 1) + "\r\n" +
                kBadOut.substr(0, kBadOut.size() - 1) + "\r\n");
  EXPECT_EQ(failed.err, "cecalc-cli: 1 of 2 rows failed\n");
}

std::string Semicolons(std::string text) {
  std::replace(text.begin(), text.end(), ',', ';');
  return text;
}

// A semicolon file is read with decimal commas; one written with decimal
// points fails row by row as before, and the count of failed rows says how
// to read it.
TEST_F(CecalcCliBatch, SemicolonFilesWithDecimalPointsSayHowToReadThem) {
  const std::string path =
      WriteFile("points.csv", Semicolons(kHeader + "\n" + kGoodRow + "\n" + kBadRow + "\n"));
  // With decimal commas both rows already fail on carbon, the first element, so the bad row
  // reports C here and not its Mn.
  const std::string failed_out = Semicolons(kOutHeader + kGoodRow + ",,,,,,,,,,,") +
                                 "C: '0.16' is not a valid floating point value\n" +
                                 Semicolons(kBadRow + ",,,,,,,,,,,") +
                                 "C: '0.16' is not a valid floating point value\n";
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out;
    const char* err;
  };
  // The hint appears only while the decimal sign was left to the program. Someone who gave
  // --decimal=comma has chosen, so the same two failures are counted without it. With --decimal
  // point the good row is computed and only the row with abc is left failing.
  const Case cases[] = {
      {{"--csv", path},
       1,
       failed_out,
       "cecalc-cli: 2 of 2 rows failed; 2 of them on a number with a decimal point, but "
       "semicolon files are read with decimal commas: give --decimal point\n"},
      {{"--csv", "--decimal=comma", path}, 1, failed_out, "cecalc-cli: 2 of 2 rows failed\n"},
      {{"--csv", "--decimal", "point", path},
       1,
       Semicolons(kOutHeader + kGoodOut + kBadOut),
       "cecalc-cli: 1 of 2 rows failed\n"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(testing::PrintToString(tc.args));
    const ProcessResult run = RunCli(tc.args);
    EXPECT_EQ(run.exit_code, tc.exit_code);
    EXPECT_EQ(run.out, tc.out);
    EXPECT_EQ(run.err, tc.err);
  }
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
  // Only the open quote comes with output: the row before it was complete and stays written
  // although the run ends with status 2. The other cases fail before there is a header to write.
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
  // Options of the batch modes are refused in single mode even with twelve good fields, and --jobs
  // is refused for a bad value as well as for a missing one. A value that is only out of range, as
  // 0 is, gets the same message as one that is no number.
  const Case cases[] = {
      {{"--json", path},
       "cecalc-cli: --json, --jobs and --separator work only with --csv or --certificates\n"},
      {{"--jobs", "2", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"},
       "cecalc-cli: --json, --jobs and --separator work only with --csv or --certificates\n"},
      {{"--csv", "--jobs", "0", path},
       "cecalc-cli: --jobs needs a whole number from 1 to 256, not '0'\n"},
      {{"--csv", "--jobs=x", path},
       "cecalc-cli: --jobs needs a whole number from 1 to 256, not 'x'\n"},
      {{"--csv", path, "--jobs"}, "cecalc-cli: --jobs needs a value\n"},
      {{"--csv", "--decimal", "dot", path},
       "cecalc-cli: --decimal needs comma or point, not 'dot'\n"},
      {{"--decimal", "point", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"},
       "cecalc-cli: --decimal works only with --csv or --certificates\n"},
      {{"--csv", path, path}, "cecalc-cli: --csv reads one FILE, got 2\n"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.problem);
    const ProcessResult run = RunCli(tc.args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    // Only the beginning is compared, since the usage hint follows the message.
    EXPECT_EQ(run.err.rfind(tc.problem, 0), 0u) << run.err;
    EXPECT_NE(run.err.find(kTryHelp), std::string::npos);
  }
}

// Option values are checked before any row is read, however the rows would
// use them; a repeated option is a usage error; each says so in one line.
TEST_F(CecalcCliBatch, OptionsAreCheckedAtStartAndOnlyOnce) {
  // The file brings its own columns for thickness, hydrogen and heat input, so the row has values
  // whatever the options say. A bad option value still has to end the run before the header is
  // written.
  const std::string path =
      WriteFile("own.csv", kHeader + ",thickness_mm,hydrogen_ml_100g,heat_input_kj_mm\n" +
                               kGoodRow + ",20,5,1\n");
  const std::vector<std::string> preheat = {"--csv", "--extras", path};
  struct Case {
    std::vector<std::string> options;
    const char* problem;
  };
  // These value errors give status 2 in batch mode. BadPreheatInputsAreErrors expects status 1 for
  // the same kind of mistake in single mode. The repeated options show that both spellings count
  // as one option, and that giving the same value twice is refused too.
  const Case cases[] = {
      {{"--thickness", "abc"}, "--thickness: 'abc' is not a valid floating point value"},
      {{"--hydrogen", "-5"}, "--hydrogen: the diffusible hydrogen content cannot be negative"},
      {{"--heat-input", "0"}, "--heat-input: the heat input must be above zero"},
      {{"--arc", "1,2,3,999"},
       "--arc: unknown welding process '999'; the ISO 4063 numbers known are 111, 114, 121, 131, "
       "135, 136, 138, 141 and 15"},
      {{"--thickness", "20", "--thickness", "30"}, "--thickness is given more than once"},
      {{"--jobs", "1", "--jobs=2"}, "--jobs is given more than once"},
      {{"--arc", "24:200:5:135", "--arc", "24:200:5:135"}, "--arc is given more than once"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.problem);
    std::vector<std::string> args = preheat;
    args.insert(args.end(), tc.options.begin(), tc.options.end());
    const ProcessResult run = RunCli(args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "cecalc-cli: " + std::string(tc.problem) + std::string(kTryHelp));
  }
  // Single mode: the same refusals, and -h is help rather than a content.
  std::vector<std::string> repeated = {"--extras", "--heat-input", "1", "--heat-input", "2"};
  repeated.insert(repeated.end(), kTypicalSteel.begin(), kTypicalSteel.end());
  const ProcessResult twice = RunCli(repeated);
  EXPECT_EQ(twice.exit_code, 2);
  EXPECT_EQ(twice.err, "cecalc-cli: --heat-input is given more than once" + std::string(kTryHelp));
  std::vector<std::string> with_h = kTypicalSteel;
  // The word stands where nickel belongs. Numbers with a leading dash are fields, so this checks
  // that -h is still taken as an option.
  with_h[3] = "-h";
  const ProcessResult help = RunCli(with_h);
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("usage: cecalc-cli C Mn Si Ni Cr Mo V Cu B Nb P Co\n", 0), 0u);
  EXPECT_NE(help.out.find("--NAME=VALUE"), std::string::npos);
}

// Careless and hostile use: each case ends with its exit status, a message
// of its own on standard error, and no output it should not have.
TEST_F(CecalcCliBatch, HostileUseEndsWithTheRightStatusAndMessage) {
  const std::string good = WriteFile("good.csv", kHeader + "\n" + kGoodRow + "\n");
  const std::string same = WriteFile("same.csv", kHeader + "\n" + kGoodRow + "\n");
  const std::string same_stdin = WriteFile("same-stdin.csv", kHeader + "\n" + kGoodRow + "\n");
  const std::string results = ",CE_IIW,CEQ_JIS_WES,PCM,CE_ASM";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    RunOptions options;
    int exit_code;
    std::string err;  // standard error starts with this
    std::string out;  // standard output holds this; empty: nothing at all
  };
  // The WriteFile calls inside the table run while it is being built, in order, so all files exist
  // before the first case starts. The JSON case on own.csv relies on this: it uses the file
  // written by the entry above it. In the malformed row, kGoodRow.substr(7) cuts off "H1,0.16" and
  // leaves the rest from the comma on; with "extra" at the end that makes 14 fields against 13.
  // Its second field, "0.3"5, comes back quoted with its own quotes doubled.
  const Case cases[] = {
      {"output appended to the input",
       {"--csv", same},
       {.stdout_path = same},
       2,
       "cecalc-cli: " + same + " is also standard output: the run would read its own output back",
       ""},
      {"standard input appended to",
       {"--csv"},
       {.stdin_path = same_stdin, .stdout_path = same_stdin},
       2,
       "cecalc-cli: standard input (" + same_stdin +
           ") is also standard output: the run would read its own output back",
       ""},
      {"report to a full disk",
       kTypicalSteel,
       {.stdout_path = "/dev/full"},
       2,
       "cecalc-cli: cannot write the report: No space left on device\n",
       ""},
      {"report to a closed output",
       kTypicalSteel,
       {.stdout_closed = true},
       2,
       "cecalc-cli: cannot write the report: Bad file descriptor\n",
       ""},
      {"help to a full disk",
       {"--help"},
       {.stdout_path = "/dev/full"},
       2,
       "cecalc-cli: cannot write the help text: No space left on device\n",
       ""},
      {"rows to a full disk",
       {"--csv", good},
       {.stdout_path = "/dev/full"},
       2,
       "cecalc-cli: cannot write the output: No space left on device\n",
       ""},
      {"rows to a closed output",
       {"--csv", good, "--jobs", "2"},
       {.stdout_closed = true},
       2,
       "cecalc-cli: cannot write the output: Bad file descriptor\n",
       ""},
      {"byte order mark before a quoted header",
       {"--csv", WriteFile("bom.csv", "\xEF\xBB\xBF\"heat\"" + kHeader.substr(4) + "\r\n" +
                                          kGoodRow + "\r\n")},
       {},
       0,
       "",
       "heat,C,Mn,Si,Ni,Cr,Mo,V,Cu,B,Nb,P,Co" + results},
      {"line ends of CR alone",
       {"--csv", WriteFile("cr.csv", kHeader + "\r" + kGoodRow + "\r")},
       {},
       2,
       "cecalc-cli: " + (dir_ / "cr.csv").string() +
           ": the header row holds a CR that ends no line, so the lines seem to end in CR alone",
       ""},
      {"line ends of CR CR LF",
       {"--csv", WriteFile("crcrlf.csv", kHeader + "\r\r\n" + kGoodRow + "\r\r\n")},
       {},
       2,
       "cecalc-cli: " + (dir_ / "crcrlf.csv").string() + ": the header row ends in CR CR LF",
       ""},
      {"a malformed field is written back as it was",
       {"--csv", WriteFile("text-after-quote.csv",
                           kHeader + "\n" + "H1,\"0.3\"5" + kGoodRow.substr(7) + ",extra\n")},
       {},
       1,
       "cecalc-cli: 1 of 1 rows failed\n",
       "H1,\"\"\"0.3\"\"5\",1.40,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0,,,,,,,,,,,"
       "14 fields where the header has 13; not written in a column: extra\n"},
      {"its own output as input",
       {"--csv", WriteFile("own.csv", kOutHeader + kGoodOut)},
       {},
       2,
       "cecalc-cli: " + (dir_ / "own.csv").string() +
           ": the column name 'CE_IIW' (column 14) is also an output column",
       ""},
      {"its own output as input, JSON",
       {"--csv", "--json", (dir_ / "own.csv").string()},
       {},
       2,
       "cecalc-cli: " + (dir_ / "own.csv").string() +
           ": the column name 'CE_IIW' is also an output column",
       ""},
      {"names that are one key in JSON",
       {"--csv", "--json", WriteFile("keys.csv", kHeader + ",a\xFF,a\xFE\n")},
       {},
       2,
       "cecalc-cli: " + (dir_ / "keys.csv").string() +
           ": the column names of columns 14 and 15 are the same once written as JSON",
       ""},
  };
  // The order of rows in the table does not matter here, as each case starts a program of its own.
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const ProcessResult run = RunCli(tc.args, tc.options);
    EXPECT_EQ(run.exit_code, tc.exit_code);
    EXPECT_EQ(run.err.rfind(tc.err, 0), 0u) << run.err;
    if (tc.out.empty()) {
      EXPECT_EQ(run.out, "");
    } else {
      EXPECT_NE(run.out.find(tc.out), std::string::npos) << run.out;
    }
  }
  // Refused before any row was read, the files are as they were.
  for (const std::string& path : {same, same_stdin}) {
    // The program was given these files for appending, so any header or row written before the
    // refusal would show up as extra bytes.
    std::ifstream file(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}),
              kHeader + "\n" + kGoodRow + "\n");
  }
}

// The rows of one certificate file, its name cut off.
std::vector<std::string> RowsOf(const std::string& out, const std::string& file) {
  std::vector<std::string> rows;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // The comma after the name keeps a file from matching another whose name merely begins the
    // same. The returned rows start with that comma, and without the name the rows of an XML file
    // and its JSON twin can be compared directly.
    if (line.starts_with(file + ",")) rows.push_back(line.substr(file.size()));
  }
  return rows;
}

TEST_F(CecalcCliBatch, CertificatesGiveARowPerAnalysisInBothFormsAndVersions) {
  const std::string dir = CECALC_CERTIFICATES_DIR;
  const ProcessResult run = RunCli({"--certificates", dir});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  // One header line and six rows: the tube certificate has one analysis and the plate certificate
  // two, and both exist as JSON and as XML, so 1 + 2 × (1 + 2) = 7.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 7);
  // Each XML file gives the rows of its JSON twin.
  for (const std::string name : {"mc-0.4-tube", "mc-0.5-plate"}) {
    SCOPED_TRACE(name);
    const std::vector<std::string> json = RowsOf(run.out, dir + "/" + name + ".json");
    // Checking the count first matters: two empty lists would also be equal in the comparison with
    // the XML rows.
    EXPECT_EQ(json.size(), name == "mc-0.5-plate" ? 2u : 1u);
    EXPECT_EQ(RowsOf(run.out, dir + "/" + name + ".xml"), json);
  }
  // Given one by one, in any number of threads, as JSON Lines.
  const ProcessResult files = RunCli(
      {"--certificates", "--jobs", "3", dir + "/mc-0.5-plate.xml", dir + "/mc-0.4-tube.json"});
  EXPECT_EQ(files.exit_code, 0);
  EXPECT_EQ(RowsOf(files.out, dir + "/mc-0.5-plate.xml"),
            RowsOf(run.out, dir + "/mc-0.5-plate.xml"));
  const ProcessResult json = RunCli({"--certificates", "--json", dir + "/mc-0.4-tube.json"});
  const nlohmann::json row = nlohmann::json::parse(json.out);
  // The certificate reports molybdenum only as below 0.01. By default the limit itself is used and
  // the note says so; with --below-limit zero, the run below expects "0" instead.
  EXPECT_EQ(row["heat"], "K31472");
  EXPECT_EQ(row["Mn"], "1.31");
  EXPECT_EQ(row["CERT_NOTE"],
            "B, Co not reported; Mo < 0.01 taken as 0.01; CEV declared 0.42, computed "
            "0.429666666666667");
  // Below a limit as zero.
  const ProcessResult zero =
      RunCli({"--certificates", "--json", "--below-limit", "zero", dir + "/mc-0.4-tube.json"});
  EXPECT_EQ(nlohmann::json::parse(zero.out)["Mo"], "0");
}

TEST_F(CecalcCliBatch, CertificatesThatCannotBeReadFailTheirRowsAndTheRunGoesOn) {
  const std::string dir = CECALC_CERTIFICATES_DIR;
  // Valid JSON up to the point where it stops, so the message can say that the file is cut short
  // rather than malformed.
  const std::string bad = WriteFile("bad.json", "{\"Certificate\": {\"Inspection\": [");
  const ProcessResult run =
      RunCli({"--certificates", bad, dir + "/mc-0.4-tube.json", (dir_ / "none.xml").string()});
  // A certificate that cannot be read costs a failed row and status 1, whereas a CSV file that
  // cannot be opened ends the run with status 2. The good file stands between the two bad ones, so
  // its row shows that the run went on after the first failure.
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "cecalc-cli: 2 of 3 rows failed\n");
  EXPECT_NE(run.out.find(bad + ": is cut short: its JSON ends before the document does\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("none.xml: cannot be read: No such file or directory\n"),
            std::string::npos);
  EXPECT_EQ(RowsOf(run.out, dir + "/mc-0.4-tube.json").size(), 1u);
}

TEST_F(CecalcCliBatch, CertificateUsageErrors) {
  const std::string dir = CECALC_CERTIFICATES_DIR;
  struct Case {
    std::vector<std::string> args;
    const char* problem;
  };
  // In contrast to the UsageErrors test the whole of standard error is compared below, so the
  // message and the hint must be all there is.
  const Case cases[] = {
      {{"--certificates"}, "--certificates needs the certificate files or folders to read"},
      {{"--certificates", "--csv", dir}, "give either --csv or --certificates, not both"},
      {{"--below-limit", "zero", "--csv", dir}, "--below-limit works only with --certificates"},
      {{"--certificates", "--below-limit", "half", dir},
       "--below-limit needs limit or zero, not 'half'"},
      {{"--certificates", "--json", "--xlsx", "out.xlsx", dir},
       "give either --json or --xlsx, not both"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.problem);
    const ProcessResult run = RunCli(tc.args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "cecalc-cli: " + std::string(tc.problem) + std::string(kTryHelp));
  }
}

TEST_F(CecalcCliBatch, ThreadsThatCannotStartAreNamedWithTheWayRound) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#elif defined(CECALC_CLI_EMULATED)
  GTEST_SKIP() << "the emulator needs more address space than the limit leaves";
#else
  // Each thread's stack takes 8 MiB of address space: 256 of them do not
  // fit in 256 MiB.
  RunOptions options;
  options.address_space_kib = 256 * 1024;
  const ProcessResult run = RunCli(
      {"--csv", WriteFile("in.csv", kHeader + "\n" + kGoodRow + "\n"), "--jobs", "256"}, options);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, "");
  // How many threads start before the limit is reached varies, so the number after "thread" is
  // left out of the comparison. So is the number of threads the message suggests.
  EXPECT_EQ(run.err.rfind("cecalc-cli: cannot start 256 worker threads: thread ", 0), 0u)
      << run.err;
  EXPECT_NE(run.err.find("Resource temporarily unavailable"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("run with fewer threads, for example --jobs "), std::string::npos)
      << run.err;
#endif
}

// Someone typing rows sees each row's result while the input stays open.
TEST(CecalcCliTyped, EachRowIsAnsweredBeforeTheNextArrives) {
  // RunCli does not fit here, because it sends all its input at once and then closes it. This test
  // has to write a row, see the answer, and only then write the next.
  signal(SIGPIPE, SIG_IGN);
  int in_pipe[2];
  int out_pipe[2];
  ASSERT_EQ(pipe(in_pipe), 0);
  ASSERT_EQ(pipe(out_pipe), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  // If the child kept the writing end of its own input, closing it in the test would not end the
  // input, and the program would wait forever.
  posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  std::string program = CECALC_CLI_PATH;
  std::string csv = "--csv";
  std::string jobs = "--jobs=2";
  char* argv[] = {program.data(), csv.data(), jobs.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, CECALC_CLI_PATH, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  close(out_pipe[1]);

  // What has come out so far, waiting up to a generous bound for the
  // expected lines, so that a program that holds them back fails the test
  // instead of hanging it.
  std::string out;
  // Reads until out holds the given number of lines in total, counted from the start and not since
  // the last call. Each round waits at most 100 ms, so 200 rounds are limited to about 20 seconds.
  // End of file or a read error ends it early.
  const auto read_lines = [&](std::size_t lines) {
    for (int waited = 0; waited < 200 && std::count(out.begin(), out.end(), '\n') <
                                             static_cast<std::ptrdiff_t>(lines);
         ++waited) {
      pollfd ready{out_pipe[0], POLLIN, 0};
      if (poll(&ready, 1, 100) != 1) continue;
      char buffer[4096];
      const ssize_t n = read(out_pipe[0], buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
  };
  // A lambda without a return value, as ASSERT_EQ requires.
  const auto type = [&](const std::string& text) {
    ASSERT_EQ(write(in_pipe[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  };
  type(kHeader + "\n" + kGoodRow + "\n");
  // The header and the first result. They must arrive while the input is open and no further row
  // has been sent.
  read_lines(2);
  EXPECT_EQ(out, kOutHeader + kGoodOut);
  type(kBadRow + "\n");
  read_lines(3);
  EXPECT_EQ(out, kOutHeader + kGoodOut + kBadOut);

  close(in_pipe[1]);
  // There is no fourth line to come: asking for one makes the loop read on to the end of file, so
  // that anything the program added after the input closed would show in the last comparison.
  read_lines(4);
  close(out_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_EQ(out, kOutHeader + kGoodOut + kBadOut);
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
    // Every third line ends in CR LF, so that mixed line ends and rows of different length pass
    // through the program as well.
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
    // Guards the comparison below against two outputs that are equal because both are nearly
    // empty.
    EXPECT_GT(one.out.size(), 5000u * 200);
    // Index 3 is the value after --jobs; the rest of the arguments stay the same for the second
    // run.
    args[3] = "2";
    const ProcessResult two = RunCli(args);
    EXPECT_EQ(two.exit_code, one.exit_code);
    EXPECT_EQ(two.err, one.err);
    // Compared with EXPECT_TRUE and not EXPECT_EQ, so that a difference does not print two outputs
    // of more than a megabyte each.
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
  // Fatal, because the lines below index into the vector.
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0]["heat"], "H1");
  EXPECT_EQ(objects[0]["CE_IIW"], "0.450666666666667");
  EXPECT_EQ(objects[0]["CE_BRITISH"], "0.450666666666667");
  // A row that succeeded has no error key at all, unlike the CSV output with its empty last field.
  EXPECT_FALSE(objects[0].contains("error"));
  EXPECT_EQ(objects[1]["error"], "Mn: 'abc' is not a valid floating point value");
  // The 13 input columns and the error. The results of a failed row are left out rather than
  // written as empty texts.
  EXPECT_EQ(objects[1].size(), 14u);
}

TEST_F(CecalcCliBatch, ProgressBarOnlyOnATerminalAndForAFile) {
  const std::string input = GeneratedRows(2000);
  const std::string path = WriteFile("rows.csv", input);
  const ProcessResult quiet = RunCli({"--csv", path});
  // With standard error on a pipe the summary is all there is, which also serves as the reference
  // for the runs on a terminal.
  EXPECT_EQ(quiet.err, "cecalc-cli: 9 of 2000 rows failed\n");

  const ProcessResult shown = RunCli({"--csv", path}, RunOptions{.stderr_on_terminal = true});
  EXPECT_EQ(shown.exit_code, 1);
  EXPECT_TRUE(shown.out == quiet.out);
  EXPECT_NE(shown.err.find("%  "), std::string::npos) << shown.err;
  EXPECT_NE(shown.err.find(" rows"), std::string::npos) << shown.err;
  // The bar is erased before the summary, which stays on its own line.
  EXPECT_TRUE(shown.err.ends_with("\rcecalc-cli: 9 of 2000 rows failed\r\n")) << shown.err;

  // From a pipe there is no size to measure against.
  const ProcessResult piped =
      RunCli({"--csv"}, RunOptions{.input = input, .stderr_on_terminal = true});
  EXPECT_TRUE(piped.out == quiet.out);
  EXPECT_EQ(piped.err, "cecalc-cli: 9 of 2000 rows failed\r\n");
}

// A run that a signal stops while its input is still open: standard input
// is a pipe that the test fills with input and keeps open, standard output
// the file at out_path, or else a pipe that the test reads only after the
// signal, so that the program is in the middle of writing a block.
struct InterruptedRun {
  int status = -1;  // waitpid's
  std::string out;  // with a pipe
};

// With twice, a second signal follows the first while the program still
// waits to finish its write.
InterruptedRun InterruptRun(const std::vector<std::string>& args, const std::string& input,
                            int signal_number, const std::string& out_path,
                            std::size_t out_lines_before, bool twice = false) {
  // The program is expected to leave while input is still being written, so the writer must get an
  // error from write instead of ending the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  int in_pipe[2];
  int out_pipe[2];
  EXPECT_EQ(pipe(in_pipe), 0);
  EXPECT_EQ(pipe(out_pipe), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  if (out_path.empty()) {
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  } else {
    // Unlike RunCli, which appends, this starts from an empty file each time, so several cases can
    // use the same path one after another.
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t default_signals;
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  // A test run in the background of a shell would pass them on ignored.
  sigaddset(&default_signals, SIGINT);
  sigaddset(&default_signals, SIGTERM);
  posix_spawnattr_setsigdefault(&attributes, &default_signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> argv_storage = {CECALC_CLI_PATH};
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, CECALC_CLI_PATH, &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(in_pipe[0]);
  // The reading end of out_pipe stays with the test in both modes. In file mode nothing is written
  // to it, but the child holds the writing end, so draining it waits for the child to exit.
  close(out_pipe[1]);
  InterruptedRun run;
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << CECALC_CLI_PATH;
    close(in_pipe[1]);
    close(out_pipe[0]);
    return run;
  }
  // Ends when all is written or the program has gone.
  std::atomic<bool> all_written{false};
  // The input may be larger than the pipe, so this thread can block for as long as the program
  // does not read. It leaves the pipe open when done: the program must see an input that might go
  // on, not one that has ended.
  std::thread writer([&] {
    std::string_view rest = input;
    while (!rest.empty()) {
      const ssize_t n = write(in_pipe[1], rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    all_written = true;
  });
  if (out_path.empty()) {
    // Until the program has filled the pipe (as far as its pages take the
    // writes) and waits in a write, or has read all it was given and had a
    // moment to compute it.
    const int capacity = fcntl(out_pipe[0], F_GETPIPE_SZ);
    int queued = 0;
    bool full = false;
    for (int waited = 0; waited < 200 && !full && !all_written; ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const int before = queued;
      if (ioctl(out_pipe[0], FIONREAD, &queued) != 0) break;
      full = queued > capacity / 2 && queued == before;
    }
    // Reached mostly when the output is small or goes elsewhere: all the input has been taken but
    // nothing shows whether the program has finished with it, so it gets a little more time.
    if (!full) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  } else {
    // The program has written the rows it was given and waits for more.
    for (int waited = 0; waited < 200; ++waited) {
      std::ifstream file(out_path, std::ios::binary);
      const std::string written{std::istreambuf_iterator<char>(file), {}};
      // Signalling before all rows are in the file would make the comparison with the complete
      // output a matter of luck. The wait is limited to about 10 seconds.
      if (static_cast<std::size_t>(std::count(written.begin(), written.end(), '\n')) >=
          out_lines_before) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  kill(pid, signal_number);
  if (twice) {
    // Gives the first signal time to be handled. Two signals of the same number sent back to back
    // could merge into one while the first is pending.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // With WNOHANG, waitpid returns 0 for a child that is still running. It should be, because
    // nobody has read the pipe and its write cannot finish.
    EXPECT_EQ(waitpid(pid, &run.status, WNOHANG), 0) << "gone before its write was read";
    kill(pid, signal_number);
    // Without reading the pipe: the program must not wait for that.
    pid_t gone = 0;
    for (int waited = 0; waited < 200 && gone == 0; ++waited) {
      gone = waitpid(pid, &run.status, WNOHANG);
      if (gone == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The test must not hang on a program that ignores the second signal, so it records the
    // failure, kills the child and reaps it.
    if (gone == 0) {
      ADD_FAILURE() << "still running after the second signal";
      kill(pid, SIGKILL);
      waitpid(pid, &run.status, 0);
    }
    // The child is gone, but what it had written is still in the pipe and can be read up to the
    // end of file.
    run.out = Drain(out_pipe[0]);
  } else {
    // After a single signal the program first finishes the write it is in, which needs a reader.
    // Waiting for its exit before draining would therefore block both sides.
    run.out = Drain(out_pipe[0]);
    waitpid(pid, &run.status, 0);
  }
  // The child has been reaped, so the input pipe has no reader left and a blocked write fails with
  // EPIPE; joining any earlier could wait forever. Only then is it sure that the thread no longer
  // uses the descriptor, and it can be closed.
  writer.join();
  close(in_pipe[1]);
  return run;
}

// The first signal waits for the write to end; a second one does not.
TEST_F(CecalcCliBatch, ASecondSignalEndsTheRunAtOnce) {
  // 30000 rows produce far more output than a pipe holds, so the program is stuck in a write when
  // the signals come. The expected status 130 is 128 + 2, the number of SIGINT.
  const InterruptedRun run = InterruptRun({"--csv"}, GeneratedRows(30000), SIGINT, "", 0, true);
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 130) << run.status;
  EXPECT_FALSE(run.out.empty());
}

// Under qemu-i386, which runs the i386 build where the kernel runs no
// 32-bit programs, a program that joins a thread after its handler caught a
// signal fails the join (EDEADLK), as a program of a dozen lines shows: the
// runs on threads are left to the other builds there.
#if defined(CECALC_CLI_EMULATED) && defined(__i386__)
constexpr bool kThreadsOutliveAHandler = false;
#else
constexpr bool kThreadsOutliveAHandler = true;
#endif

TEST_F(CecalcCliBatch, ASignalStopsTheRunAfterAWholeRowWithStatus128AndItsNumber) {
  const std::string rows = GeneratedRows(30000);
  // In the file runs the program is given this part of the input, and
  // waits for the rest.
  const std::string part = rows.substr(0, rows.find('\n', rows.size() / 3) + 1);
  // The header and one line per row, which is also the number of lines in the output, since failed
  // rows are written too. It can therefore serve as the count of output lines to wait for.
  const std::size_t part_lines =
      static_cast<std::size_t>(std::count(part.begin(), part.end(), '\n'));
  RunOptions whole;
  whole.input = rows;
  // Undisturbed runs over the same input supply the expected bytes. The number of jobs does not
  // change the output, as OneAndTwoJobsWriteTheSameBytes checks, so one reference serves every
  // case.
  const std::string all_out = RunCli({"--csv"}, whole).out;
  whole.input = part;
  const std::string part_out = RunCli({"--csv"}, whole).out;
  struct Case {
    const char* jobs;
    int signal_number;
    bool to_file;
  };
  // Both signals and one, two and seven jobs occur with the pipe as well as with the file.
  const Case cases[] = {
      {"1", SIGINT, false}, {"2", SIGTERM, false}, {"7", SIGINT, false},
      {"1", SIGTERM, true}, {"2", SIGINT, true},   {"7", SIGTERM, true},
  };
  const std::string out_path = (dir_ / "out.csv").string();
  for (const Case& tc : cases) {
    if (!kThreadsOutliveAHandler && std::string_view(tc.jobs) != "1") continue;
    SCOPED_TRACE(testing::Message() << "--jobs " << tc.jobs << ", signal " << tc.signal_number
                                    << (tc.to_file ? ", to a file" : ", to a pipe"));
    InterruptedRun run = InterruptRun({"--csv", "--jobs", tc.jobs}, tc.to_file ? part : rows,
                                      tc.signal_number, tc.to_file ? out_path : "", part_lines);
    // The program must exit by itself with the status, 130 for SIGINT and 143 for SIGTERM. Being
    // killed by the signal would not satisfy WIFEXITED.
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 128 + tc.signal_number)
        << (WIFEXITED(run.status) ? "exit status " : "ended by signal ")
        << (WIFEXITED(run.status) ? WEXITSTATUS(run.status) : WTERMSIG(run.status));
    if (tc.to_file) {
      std::ifstream file(out_path, std::ios::binary);
      run.out.assign(std::istreambuf_iterator<char>(file), {});
      // Every row it was given, and nothing more.
      EXPECT_TRUE(run.out == part_out) << run.out.size() << " bytes, not " << part_out.size();
    } else {
      // Where exactly the run stops depends on timing, so only the shape is checked: shorter than
      // the full output, ending with a whole line, and identical to the full output up to there.
      EXPECT_LT(run.out.size(), all_out.size());
      EXPECT_TRUE(run.out.empty() || run.out.back() == '\n');
      EXPECT_TRUE(all_out.starts_with(run.out)) << run.out.size() << " bytes";
    }
  }
}

// Workbooks. The program under test may be built without the library.
class CecalcCliWorkbook : public CecalcCliBatch {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, and the test body is then not run.
    if (CECALC_CLI_WRITES_XLSX == 0) GTEST_SKIP() << "built without the workbook library";
    CecalcCliBatch::SetUp();
  }

  // The names in the test's directory, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    // The order in which a directory lists its entries is unspecified, and the tests compare the
    // result with a fixed list. Since everything in the directory is listed, a temporary file left
    // behind by the program shows up as an extra name.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string ReadFile(const std::string& path) const {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }
};

TEST_F(CecalcCliWorkbook, AFailedRunLeavesTheFileItWouldReplaceAsItWas) {
  const std::string rows = GeneratedRows(2000);
  std::string too_many = kHeader + "\n";
  // Together with the header this makes 1048577 lines, one more than a worksheet has rows.
  for (std::size_t i = 0; i < 1048576; ++i) too_many += "x\n";
  struct Case {
    const char* name;
    std::string input;
    const char* err;  // a part of the message
  };
  // The first two inputs fail before any row is written, the others only after many rows, when the
  // workbook is already under way. The file at the target path has to survive both.
  const Case cases[] = {
      {"a header without the element columns", "a,b\n1,2\n", ": the header row has no column C"},
      {"an empty input", "", ": the input is empty"},
      {"a quote left open after many rows", rows + "H,\"open\n", ": the quoted field opened"},
      {"an over-long cell after many rows", rows + "H," + std::string(40000, 'x') + "\n",
       ": a cell holds at most 32767 characters, not 40000"},
      {"more rows than a worksheet holds", too_many, ": a worksheet holds 1048576 rows"},
  };
  const std::string book = (dir_ / "keep.xlsx").string();
  const std::string input = (dir_ / "in.csv").string();
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Written anew for each case, so that damage done in one case does not carry over into the
    // next.
    WriteFile("keep.xlsx", "data\n");
    std::filesystem::permissions(book, std::filesystem::perms(0640));
    WriteFile("in.csv", tc.input);
    const ProcessResult run = RunCli({"--csv", "--xlsx", book, input});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.err.find(tc.err), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(book), "data\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{"in.csv", "keep.xlsx"}));
  }
}

TEST_F(CecalcCliWorkbook, ASucceededRunReplacesTheFileKeepingItsModeAndLinks) {
  const std::string input = WriteFile("in.csv", kHeader + "\n" + kGoodRow + "\n");
  const std::string book = WriteFile("book.xlsx", "data\n");
  std::filesystem::permissions(book, std::filesystem::perms(0640));
  const std::string link = (dir_ / "link.xlsx").string();
  // The target is relative, so it is resolved from the directory of the link and not from where
  // the program runs.
  std::filesystem::create_symlink("book.xlsx", link);
  for (const std::string& path : {book, link, (dir_ / "new.xlsx").string()}) {
    SCOPED_TRACE(path);
    const ProcessResult run = RunCli({"--csv", "--xlsx", path, input});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
    // A workbook is a ZIP archive, and these four bytes begin its first entry. Reading through the
    // link shows that the file behind it was replaced.
    EXPECT_EQ(ReadFile(path).substr(0, 4), "PK\x03\x04");
  }
  EXPECT_EQ(std::filesystem::status(book).permissions(), std::filesystem::perms(0640));
  // A program that simply renamed its new file over the path would have put a regular file in the
  // link's place.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(std::filesystem::read_symlink(link), "book.xlsx");
  EXPECT_EQ(Names(), (std::vector<std::string>{"book.xlsx", "in.csv", "link.xlsx", "new.xlsx"}));
}

// A failed run used to remove whatever path it was given; a device or a
// pipe is no place for a workbook anyway.
TEST_F(CecalcCliWorkbook, APathThatIsNoRegularFileIsRefusedAtStartAndKept) {
  // This header has no element columns and would be an error of its own. As the messages expected
  // below are about the output path, they show that the path is checked before the input is read.
  const std::string input = WriteFile("in.csv", "a,b\n1,2\n");
  const std::string pipe = (dir_ / "pipe").string();
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Held open for reading, so that a program that opens it for writing
  // does not wait.
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::filesystem::create_symlink("/dev/null", dir_ / "null.xlsx");
  std::filesystem::create_symlink("pipe", dir_ / "pipe.xlsx");
  std::filesystem::create_symlink("nothing", dir_ / "nothing.xlsx");
  std::filesystem::create_directory(dir_ / "folder.xlsx");
  // A device of the test's own, where it may make one (as root).
  const bool device = mknod((dir_ / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
  struct Case {
    const char* name;
    const char* problem;
  };
  const std::string kept =
      "; a workbook goes to a regular file (or a link to one), which it replaces once it is "
      "written";
  const Case cases[] = {
      {"null.xlsx", "is a character device"},
      {"pipe", "is a pipe"},
      {"pipe.xlsx", "is a pipe"},
      {"nothing.xlsx",
       "is a link to a file that does not exist; give the path of the file "
       "itself"},
      {"folder.xlsx", "is a folder"},
      {"full", "is a character device"},
  };
  // Taken after everything has been set up, including the device where it could be made, so the
  // comparison at the end holds in either case.
  const std::vector<std::string> names = Names();
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    if (std::string(tc.name) == "full" && !device) continue;
    const std::string path = (dir_ / tc.name).string();
    const ProcessResult run = RunCli({"--csv", "--xlsx", path, input});
    EXPECT_EQ(run.exit_code, 2);
    const std::string problem = tc.problem;
    EXPECT_EQ(run.err, "cecalc-cli: " + path + ": " + problem +
                           (problem.starts_with("is a link") ? "" : kept) + "\n");
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(Names(), names);
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "null.xlsx"));
  close(reader);
}

TEST_F(CecalcCliWorkbook, ASignalLeavesTheFileAsItWasAndNoTemporary) {
  const std::string rows = GeneratedRows(3000);
  const std::string book = (dir_ / "keep.xlsx").string();
  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    WriteFile("keep.xlsx", "data\n");
    // The input stays open: the run cannot end before the signal.
    const InterruptedRun run =
        InterruptRun({"--csv", "--jobs", "2", "--xlsx", book}, rows, signal_number, "", 0);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 128 + signal_number)
        << (WIFEXITED(run.status) ? "exit status " : "ended by signal ")
        << (WIFEXITED(run.status) ? WEXITSTATUS(run.status) : WTERMSIG(run.status));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFile(book), "data\n");
    // The input came through the pipe, so the old workbook is the only file that may be there.
    EXPECT_EQ(Names(), std::vector<std::string>{"keep.xlsx"});
  }
}

}  // namespace

// --extras. The expected values are the core's reference cases
// (calc/testdata/extras.jsonl, from tools/extras_reference.py).
nlohmann::json ExtrasCase(const std::string& name) {
  std::ifstream file(CECALC_EXTRAS_CASES);
  for (std::string line; std::getline(file, line);) {
    // The file holds one JSON object per line. When no name matches, the empty object returned
    // below makes the caller's first at() throw, which ends that test after the failure recorded
    // here.
    nlohmann::json row = nlohmann::json::parse(line);
    if (row.at("name") == name) return row;
  }
  ADD_FAILURE() << "no reference case " << name;
  return nlohmann::json::object();
}

std::vector<std::string> ExtrasArgs(std::vector<std::string> options, const nlohmann::json& c) {
  // Appends the twelve contents after the options, the order in which the program expects them.
  for (const auto& field : c.at("fields")) options.push_back(field.get<std::string>());
  return options;
}

TEST(CecalcCliExtras, CetAndCenFollowTheUnchangedReport) {
  const nlohmann::json c = ExtrasCase("low-alloy steel of the report");
  const ProcessResult run = RunCli(ExtrasArgs({"--extras"}, c));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  // The ten lines of the ordinary report must come first and unchanged, so --extras only adds to
  // them. The two added values are compared as text, digit for digit.
  EXPECT_EQ(run.out, std::string(kTypicalReport) + "第十一个：欧洲标准EN 1011-2的碳当量CET结果为" +
                         c.at("cet_text").get<std::string>() +
                         "\n第十二个：百合冈的碳当量CEN结果为" +
                         c.at("cen_text").get<std::string>() + "\n");
}

TEST(CecalcCliExtras, PreheatLineAndWhatLiesOutsideTheRange) {
  struct Case {
    const char* name;
    bool arc;
  };
  const Case cases[] = {
      {"low-alloy steel of the report", false},
      {"just below every lower bound", false},
      {"every element beyond its limit", false},
      {"negative preheat: lean steel, thin plate, little hydrogen", false},
      {"MAG 135: 24 V, 200 A, 5 mm/s", true},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const nlohmann::json c = ExtrasCase(tc.name);
    const std::string q_option = tc.arc ? "--arc" : "--heat-input";
    const std::string q = c.at(tc.arc ? "arc" : "heat_input").get<std::string>();
    // One option has its value as the next argument and the other after "=", so both spellings are
    // used on the way to a calculation.
    const ProcessResult run =
        RunCli(ExtrasArgs({"--extras", "--thickness", c.at("thickness"),
                           "--hydrogen=" + c.at("hydrogen").get<std::string>(), q_option, q},
                          c));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::string tail = "第十二个：百合冈的碳当量CEN结果为" + c.at("cen_text").get<std::string>() +
                       "\nEN 1011-2方法B的最低预热温度（℃）为" +
                       c.at("preheat_text").get<std::string>() + "\n";
    const std::string note = c.at("note");
    // The line about inputs outside the range exists only when there are some. As tail must be the
    // end of the output, an unexpected line after the preheat would fail the test.
    if (!note.empty()) tail += "超出方法B适用范围的输入：" + note + "\n";
    EXPECT_TRUE(run.out.ends_with(tail)) << run.out;
  }
}

TEST(CecalcCliExtras, BadPreheatInputsAreErrors) {
  const nlohmann::json c = ExtrasCase("low-alloy steel of the report");
  struct Case {
    std::vector<std::string> options;
    int exit_code;
    const char* err;  // the first line of standard error
  };
  // In single mode a bad value is a failed calculation with status 1, while a wrong combination of
  // options is a usage error with status 2. Values may be separated by commas in --arc, where "-0"
  // does not count as above zero and an empty value is named by its position. A heat input of
  // 1E308 passes its own check and overflows only in the calculation, so that message names no
  // option.
  const Case cases[] = {
      {{"--extras", "--thickness", "2O", "--hydrogen", "5", "--heat-input", "1"},
       1,
       "cecalc-cli: --thickness: '2O' is not a valid floating point value"},
      {{"--extras", "--thickness", "20", "--hydrogen", "5", "--heat-input", "1,5"},
       1,
       "cecalc-cli: --heat-input: '1,5' is not a valid floating point value"},
      {{"--extras", "--thickness", "0", "--hydrogen", "5", "--heat-input", "1"},
       1,
       "cecalc-cli: --thickness: the thickness must be above zero"},
      {{"--extras", "--thickness", "20", "--hydrogen", "5", "--arc", "24,200,5"},
       1,
       "cecalc-cli: --arc: the arc needs four values VOLTS:AMPS:MM_PER_S:PROCESS, got 3 in "
       "'24,200,5'"},
      {{"--extras", "--thickness", "20", "--hydrogen", "5", "--arc", "24,200,5,134"},
       1,
       "cecalc-cli: --arc: unknown welding process '134'; the ISO 4063 numbers known are 111, "
       "114, 121, 131, 135, 136, 138, 141 and 15"},
      {{"--extras", "--thickness", "20", "--hydrogen", "5", "--arc", "24,200,-0,135"},
       1,
       "cecalc-cli: --arc: the travel speed must be above zero"},
      // Two signs would cancel into a plausible preheat.
      {{"--extras", "--thickness", "20", "--hydrogen", "5", "--arc", "-24,-200,5,135"},
       1,
       "cecalc-cli: --arc: the arc voltage must be above zero"},
      {{"--extras", "--thickness", "20", "--hydrogen", "5", "--heat-input", "-1"},
       1,
       "cecalc-cli: --heat-input: the heat input must be above zero"},
      {{"--extras", "--thickness", "20", "--hydrogen", "5", "--arc", "24,,5,135"},
       1,
       "cecalc-cli: --arc: the current (value 2): '' is not a valid floating point value"},
      {{"--extras", "--thickness", "20", "--hydrogen", "5", "--heat-input", "1E308"},
       1,
       "cecalc-cli: Floating point overflow"},
      {{"--thickness", "20", "--hydrogen", "5", "--heat-input", "1"},
       2,
       "cecalc-cli: --thickness, --hydrogen, --heat-input and --arc work only with --extras"},
      {{"--extras", "--thickness", "20", "--heat-input", "1"},
       2,
       "cecalc-cli: the preheat needs --thickness, --hydrogen and --heat-input or --arc"},
      {{"--extras", "--thickness", "20", "--hydrogen", "5", "--heat-input", "1", "--arc",
        "24,200,5,135"},
       2,
       "cecalc-cli: give the heat input either with --heat-input or with --arc, not both"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.err);
    const ProcessResult run = RunCli(ExtrasArgs(tc.options, c));
    EXPECT_EQ(run.exit_code, tc.exit_code);
    // Only the first line is compared, because the usage errors among the cases are followed by
    // the hint.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), tc.err);
    EXPECT_EQ(run.out, "");
  }
  // An option without its value.
  const ProcessResult run = RunCli({"--extras", "--thickness"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "cecalc-cli: --thickness needs a value");
}
