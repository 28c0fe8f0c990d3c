// The application object: its title, its start-up duties, the settings
// change, and the start-up failure text.
#include "ui/shell/application.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QEvent>
#include <QtTest>

#include "calc/errors.h"
#include "calc/extended.h"
#include "calc/number_text.h"
#include "regional/regional_settings.h"
#include "test_support/scoped_environment.h"
#include "ui/shell/start_request.h"
#include "ui/shell/startup_failure.h"
#include "ui/shell/test_support.h"

namespace cecalc {
namespace {

// Where a function lies, relative to the start of its module.
std::uintptr_t ModuleOffsetOf(const void* address) {
  // The offset is taken from the module's load base, so it does not change with where the loader
  // places the program and can be compared with the offset in a StartupFailure. dladdr returns 0
  // when the address lies in no loaded object, and the result is then 0.
  Dl_info info{};
  if (dladdr(address, &info) == 0) return 0;
  return reinterpret_cast<std::uintptr_t>(address) -
         reinterpret_cast<std::uintptr_t>(info.dli_fbase);
}

// Kept out of line so that the throw has a body of its own. Inlined into the calling slot, it
// would put the captured address outside the range that startupFailureNamesTheRaisingCode checks.
[[gnu::noinline]] void RaiseConvertError() {
  throw EConvertError("'x' is not a valid floating point value");
}

using test::ScopedEnvironment;

}  // namespace

// Qt Test calls the private slots in the order they are declared, and a slot with a matching _data
// slot once per row. All of them share one process, and with it the Application object and the
// decimal separator, so a slot that changes such state has to put it back.
class ApplicationTest : public QObject {
  Q_OBJECT

 private slots:
  // The start request from the arguments Qt leaves: the last of the two
  // options decides, everything else is listed as ignored, in order.
  void startArguments_data() {
    // Column names and types must match the QFETCH lines of startArguments exactly; a mismatch
    // shows only at run time.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("request");
    QTest::addColumn<QStringList>("ignored");
    const auto normal = int(StartRequest::kNormal);
    const auto maximized = int(StartRequest::kMaximized);
    const auto minimized = int(StartRequest::kMinimized);
    QTest::newRow("none") << QStringList{} << normal << QStringList{};
    QTest::newRow("maximized") << QStringList{"--maximized"} << maximized << QStringList{};
    QTest::newRow("minimized") << QStringList{"--minimized"} << minimized << QStringList{};
    // The overridden option does not count as ignored: --minimized loses to the later --maximized,
    // yet the ignored list stays empty.
    QTest::newRow("the last decides")
        << QStringList{"--minimized", "--maximized"} << maximized << QStringList{};
    QTest::newRow("others around it") << QStringList{"%U", "--minimized", "heats.csv"} << minimized
                                      << QStringList{"%U", "heats.csv"};
    // Exact spelling only: neither the British one, a single dash, a value
    // nor another case is taken.
    QTest::newRow("near misses") << QStringList{"--maximised", "-maximized", "--maximized=1",
                                                "--Minimized", ""}
                                 << normal
                                 << QStringList{"--maximised", "-maximized", "--maximized=1",
                                                "--Minimized", ""};
  }
  void startArguments() {
    QFETCH(QStringList, arguments);
    QFETCH(int, request);
    QFETCH(QStringList, ignored);
    // The parser works on standard strings and the table on Qt ones, so the arguments are
    // converted on the way in and the ignored ones on the way back, keeping their order.
    std::vector<std::string> given;
    for (const QString& argument : arguments) given.push_back(argument.toStdString());
    const StartArguments read = ReadStartArguments(given);
    QCOMPARE(int(read.request), request);
    QStringList got;
    for (const std::string& argument : read.ignored) got << QString::fromStdString(argument);
    QCOMPARE(got, ignored);
  }

  // The first argument that names a certificate is one; a second, an
  // option or another file stays ignored.
  void certificateArgument() {
    // Each argument tests one rule: heats.csv has the wrong extension, --mill.json has the right
    // one but starts like an option, certs/MC-1.JSON matches in spite of its upper case, and b.xml
    // comes after the certificate is already chosen.
    const StartArguments read =
        ReadStartArguments({"heats.csv", "--mill.json", "certs/MC-1.JSON", "--minimized", "b.xml"});
    QCOMPARE(read.certificate, std::string("certs/MC-1.JSON"));
    QCOMPARE(int(read.request), int(StartRequest::kMinimized));
    QCOMPARE(read.ignored, (std::vector<std::string>{"heats.csv", "--mill.json", "b.xml"}));
    QCOMPARE(ReadStartArguments({"%U"}).certificate, std::string());
  }

  void ignoredArgumentMessageNamesProgramAndArgument() {
    // The expected text has no line break at its end, because Initialize adds one when it prints
    // the message.
    QCOMPARE(IgnoredArgumentMessage("cecalc", "--maximised"),
             std::string("cecalc: ignoring unknown argument '--maximised' (the window takes "
                         "--maximized, --minimized or --weldability)"));
  }

  void titleRule_data() {
    // The columns hold bytes rather than QString, because the last row is not valid UTF-8 and
    // would not survive the conversion.
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("title");
    QTest::newRow("MyCALC.EXE") << QByteArray("/opt/tools/MyCALC.EXE") << QByteArray("Mycalc");
    // Every extension goes, not only the last.
    QTest::newRow("calc.tool.exe") << QByteArray("/opt/calc.tool.exe") << QByteArray("calc");
    QTest::newRow("CALC") << QByteArray("/usr/bin/CALC") << QByteArray("Calc");
    // The cut at the first period leaves nothing here, so the rule returns before it looks at a
    // first character.
    QTest::newRow("leading period") << QByteArray("/home/u/.calc") << QByteArray("");
    // The first character is kept as it is, not capitalised.
    QTest::newRow("the program") << QByteArray("/usr/bin/cecalc") << QByteArray("cecalc");
    // Only the file name counts, whatever periods the folders have.
    QTest::newRow("dotted folder") << QByteArray("/opt/v1.2/CeCalc") << QByteArray("Cecalc");
    QTest::newRow("no folder") << QByteArray("CALC.EXE") << QByteArray("Calc");
    QTest::newRow("empty path") << QByteArray("") << QByteArray("");
    QTest::newRow("folder only") << QByteArray("/usr/bin/") << QByteArray("");
    QTest::newRow("digits and signs") << QByteArray("/x/A-B_C9") << QByteArray("A-b_c9");
    // Characters, not bytes: the first stays, the others are lowered.
    QTest::newRow("accented") << QByteArray("/x/ÉCOLE.bin") << QByteArray("École");
    // The first character is two bytes long in UTF-8. The rule splits the decoded text, so it is
    // kept whole and only COLE is lowered.
    QTest::newRow("lower first") << QByteArray("/x/éCOLE") << QByteArray("école");
    QTest::newRow("chinese") << QByteArray("/x/计算CE.exe") << QByteArray("计算ce");
    // A name that is no UTF-8 keeps its bytes; only ASCII letters change.
    QTest::newRow("not utf-8") << QByteArray("/x/AB\xFF\xC3Z") << QByteArray("Ab\xFF\xC3z");
  }
  void titleRule() {
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, title);
    // For the row that is not UTF-8, decoding and encoding again does not give the same bytes
    // back, so the rule takes its byte loop: from index 1 on, B and Z are lowered, while FF and C3
    // stay.
    QCOMPARE(QByteArray::fromStdString(DeriveApplicationTitle(path.toStdString())), title);
  }

  void titleOfTheRunningProgram() {
    // The constructor derived this title before main, from the path of the running executable.
    // Renaming the test program breaks this check, the next one and the module names expected
    // further down.
    QCOMPARE(QString::fromStdString(Application->Title()), QStringLiteral("application_test"));
    QVERIFY(ExecutablePath().ends_with("/application_test"));
  }

  // Starting Qt (plugins, graphics libraries) must not leave its own
  // floating-point mode behind.
  void floatingPointModeAfterInitialize() {
    // Initialize sets the mode again as its last step, after Qt and the fonts are loaded. The
    // whole control word is compared, so a change to precision, rounding or exception masks alone
    // is noticed.
    QCOMPARE(ReadX87ControlWord(), kStartupX87ControlWord);
  }

  void localeChangeRereadsTheSeparator() {
    // LC_ALL overrides LANG and the other LC_ variables, so the result does not depend on the
    // locale of whoever runs the test.
    ScopedEnvironment c_locale("LC_ALL", "C");
    // Starts from the wrong separator, so that the period found below can only come from reading
    // the settings again.
    SetDecimalSeparator(',');
    QEvent change(QEvent::LocaleChange);
    // sendEvent delivers at once, through the application object's event override, so the
    // separator is up to date when it returns. It does not take ownership, which lets one event on
    // the stack serve all three notices.
    QCoreApplication::sendEvent(qApp, &change);
    QCOMPARE(DecimalSeparator(), '.');

    // With a locale whose separator is a comma, the next conversion uses it.
    const auto dir =
        std::filesystem::temp_directory_path() / ("cecalc-ui-locale-" + std::to_string(getpid()));
    // The process id in the name keeps test runs going on at the same time apart.
    std::filesystem::create_directories(dir);
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
      // QSKIP leaves the slot, so the directory has to be removed before it.
      std::filesystem::remove_all(dir);
      QSKIP("localedef or the de_DE locale source is missing");
    }
    {
      // LOCPATH makes the C library look for locales in the directory just filled, so de_DE need
      // not be installed on the system.
      ScopedEnvironment path("LOCPATH", dir.string());
      ScopedEnvironment german("LC_ALL", "de_DE.UTF-8");
      QCOMPARE(FormatNumberText(1.5L, DecimalSeparator()),
               std::string("1.5"));  // not read before the notice
      QCoreApplication::sendEvent(qApp, &change);
      QCOMPARE(DecimalSeparator(), ',');
      QCOMPARE(FormatNumberText(1.5L, DecimalSeparator()), std::string("1,5"));
    }
    // By now the inner block has ended and LC_ALL is C again. The last notice therefore brings the
    // period back for the slots that follow.
    std::filesystem::remove_all(dir);
    QCoreApplication::sendEvent(qApp, &change);
    QCOMPARE(DecimalSeparator(), '.');
  }

  void startupFailureText_data() {
    QTest::addColumn<QString>("class_name");
    QTest::addColumn<quint64>("offset");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    // The offset is written in upper-case hexadecimal, padded with zeros to eight digits: 0x1A2B
    // becomes 00001A2B. The message has no period of its own, so one is added.
    QTest::newRow("conversion") << "EConvertError" << quint64{0x1A2B}
                                << "'x' is not a valid floating point value"
                                << "Exception EConvertError in module cecalc at 00001A2B.\n"
                                   "'x' is not a valid floating point value.";
    QTest::newRow("ends in period") << "EOverflow" << quint64{0} << "Floating point overflow."
                                    << "Exception EOverflow in module cecalc at 00000000.\n"
                                       "Floating point overflow.";
    // An empty message gets no period; the text ends with the line break.
    QTest::newRow("empty message") << "Exception" << quint64{0xFFFFFFFF} << ""
                                   << "Exception Exception in module cecalc at FFFFFFFF.\n";
    // Only a missing period counts here, unlike in the error box.
    QTest::newRow("question mark") << "Exception" << quint64{16} << "why?"
                                   << "Exception Exception in module cecalc at 00000010.\nwhy?.";
    QTest::newRow("parenthesis") << "Exception" << quint64{16} << "(x)"
                                 << "Exception Exception in module cecalc at 00000010.\n(x).";
    QTest::newRow("ends in comma") << "Exception" << quint64{16} << "a,"
                                   << "Exception Exception in module cecalc at 00000010.\na,.";
    // Eight digits are the least, not the most: a nine-digit offset is written in full.
    QTest::newRow("wide offset") << "Exception" << quint64{0x123456789} << "m."
                                 << "Exception Exception in module cecalc at 123456789.\nm.";
  }
  void startupFailureText() {
    QFETCH(QString, class_name);
    QFETCH(quint64, offset);
    QFETCH(QString, message);
    QFETCH(QString, text);
    // The members are filled by position, so their order matters. The module is fixed because
    // every expected text names cecalc.
    const StartupFailure failure{class_name.toStdString(), "cecalc",
                                 static_cast<std::uintptr_t>(offset), message.toStdString()};
    QCOMPARE(QString::fromStdString(StartupFailureText(failure)), text);
  }

  void startupFailureNamesTheRaisingCode() {
    StartupFailure failure;
    try {
      RaiseConvertError();
    } catch (...) {
      // std::current_exception gives the error only while it is being handled, so the description
      // is made inside the catch block.
      failure = DescribeStartupFailure(std::current_exception());
    }
    QCOMPARE(QString::fromStdString(failure.class_name), QStringLiteral("EConvertError"));
    QCOMPARE(QString::fromStdString(failure.module_name), QStringLiteral("application_test"));
    QCOMPARE(QString::fromStdString(failure.message),
             QStringLiteral("'x' is not a valid floating point value"));
    // The captured address lies inside the function that raised the error
    // (functions this small are far shorter than 1 KiB).
    const std::uintptr_t function =
        ModuleOffsetOf(reinterpret_cast<const void*>(&RaiseConvertError));
    // The lower bound is strict, since the raising call lies past the function's first byte. With
    // the function at 0x5000, offsets 0x5001 to 0x53FF pass.
    QVERIFY2(
        failure.offset > function && failure.offset < function + 1024,
        qPrintable(QString::number(failure.offset, 16) + " vs " + QString::number(function, 16)));
  }

  void startupFailureOfOtherErrors() {
    StartupFailure failure;
    try {
      throw std::runtime_error("no memory map");
    } catch (...) {
      failure = DescribeStartupFailure(std::current_exception());
    }
    QCOMPARE(QString::fromStdString(failure.class_name), QStringLiteral("std::runtime_error"));
    QCOMPARE(QString::fromStdString(failure.message), QStringLiteral("no memory map"));
    // The module is the one whose code raised the error, not the library that defines its class.
    QCOMPARE(QString::fromStdString(failure.module_name), QStringLiteral("application_test"));

    try {
      // An int has no what(), so only its type can be named and the message stays empty.
      throw 42;
    } catch (...) {
      failure = DescribeStartupFailure(std::current_exception());
    }
    QCOMPARE(QString::fromStdString(failure.class_name), QStringLiteral("int"));
    QCOMPARE(QString::fromStdString(failure.message), QString());
  }
};

}  // namespace cecalc

// The test class is defined in a .cpp file, so the moc output included below has to be compiled
// with it; without it the members that Q_OBJECT declares would have no definition.
CECALC_SHELL_TEST_MAIN(cecalc::ApplicationTest)
#include "application_test.moc"
