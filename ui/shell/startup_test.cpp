// The shell as a real process: the start-up failure box and exit code 1,
// exit code 0 after closing the main window, the terminate request, and the
// title derived from the executable's name.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "ui/shell/test_support.h"

namespace cecalc {
namespace {

struct ProbeRun {
  int exit_code = -1;  // -1: crashed or timed out
  QStringList lines;
  QString errors;

  QStringList StartingWith(const QString& prefix) const {
    QStringList found;
    for (const QString& line : lines) {
      if (line.startsWith(prefix)) found << line;
    }
    return found;
  }
};

ProbeRun Run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  ProbeRun run;
  if (!process.waitForFinished(45000)) {
    process.kill();
    process.waitForFinished();
    run.errors = "did not end";
    return run;
  }
  if (process.exitStatus() == QProcess::NormalExit) run.exit_code = process.exitCode();
  run.lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  run.errors += QString::fromUtf8(process.readAllStandardError());
  return run;
}

QString Probe() { return QStringLiteral(CECALC_SHELL_PROBE_PATH); }

QString Describe(const ProbeRun& run) {
  return "exit " + QString::number(run.exit_code) + "\n" + run.lines.join('\n') + "\n" + run.errors;
}

// The probe copied under another file name.
QString CopyOfProbe(const QTemporaryDir& dir, const QString& name) {
  const QString path = QDir(dir.path()).filePath(name);
  if (!QFile::copy(Probe(), path)) return {};
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

}  // namespace

class StartupTest : public QObject {
  Q_OBJECT

 private slots:
  void startupFailureBox_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("conversion error") << "'abc' is not a valid floating point value"
                                      << "'abc' is not a valid floating point value.";
    QTest::newRow("ends in period") << "Floating point overflow."
                                    << "Floating point overflow.";
    QTest::newRow("question mark") << "why?"
                                   << "why?.";
    QTest::newRow("empty") << ""
                           << "";
  }
  void startupFailureBox() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    const ProbeRun run = Run(Probe(), {"startup-failure", message});
    QVERIFY2(run.exit_code == 1, qPrintable(Describe(run)));
    QVERIFY2(run.StartingWith("run-returned").isEmpty(), "the event loop must never run");

    const QStringList boxes = run.StartingWith("box ");
    QVERIFY2(boxes.size() == 1, qPrintable(Describe(run)));
    const QRegularExpression pattern(
        "^box title=Application Error icon=3 buttons=1 "
        "text=Exception EConvertError in module shell_probe at ([0-9A-F]{8})\\.\\\\n(.*)$");
    const QRegularExpressionMatch match = pattern.match(boxes.front());
    QVERIFY2(match.hasMatch(), qPrintable(boxes.front()));
    QCOMPARE(match.captured(2), shown);

    // The address names the code that raised the error: it lies just after
    // the start of the function that raised it...
    const QStringList starts = run.StartingWith("raise-function ");
    QCOMPARE(starts.size(), 1);
    const qulonglong offset = match.captured(1).toULongLong(nullptr, 16);
    const qulonglong function = starts.front().section(' ', 1).toULongLong(nullptr, 16);
    QVERIFY2(offset > function && offset < function + 1024, qPrintable(boxes.front()));
    // ...and the debugging information says it is in that function.
    const QString addr2line = QStandardPaths::findExecutable("addr2line");
    if (addr2line.isEmpty()) QSKIP("addr2line is not installed");
    QProcess lookup;
    // -i: the return address may lie in code inlined into that function.
    lookup.start(addr2line, {"-f", "-i", "-C", "-e", Probe(), "0x" + match.captured(1)});
    QVERIFY(lookup.waitForFinished(30000));
    const QString functions = QString::fromUtf8(lookup.readAllStandardOutput());
    QVERIFY2(functions.contains("RaiseStartupError"), qPrintable(functions));
  }

  void exitCodeZeroAfterClosing_data() {
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("errors");
    QTest::newRow("CloseWindow") << "close-window" << 0;
    QTest::newRow("CloseWindow after errors") << "close-window" << 2;
    QTest::newRow("close box after errors") << "close-box" << 2;
    QTest::newRow("Alt+F4 after errors") << "alt-f4" << 2;
  }
  void exitCodeZeroAfterClosing() {
    QFETCH(QString, route);
    QFETCH(int, errors);
    const ProbeRun run = Run(Probe(), {"exit", route, QString::number(errors)});
    QVERIFY2(run.exit_code == 0, qPrintable(Describe(run)));
    const QStringList boxes = run.StartingWith("box ");
    QCOMPARE(boxes.size(), errors);
    for (const QString& box : boxes) {
      QVERIFY2(box.endsWith(" icon=3 buttons=1 text='x' is not a valid floating point value."),
               qPrintable(box));
    }
    // The window stays up until the loop has ended, and the loop does end.
    QCOMPARE(run.StartingWith("visible-after-close"), QStringList{"visible-after-close 1"});
    QCOMPARE(run.StartingWith("run-returned").size(), 1);
  }

  void terminateRequestClosesTheReportDialog() {
    const ProbeRun run = Run(Probe(), {"terminate-during-report"});
    QVERIFY2(run.exit_code == 0, qPrintable(Describe(run)));
    QCOMPARE(run.StartingWith("dialog title=").size(), 1);
    QCOMPARE(run.StartingWith("dialog-result"), QStringList{"dialog-result 2"});
    QCOMPARE(run.StartingWith("run-returned").size(), 1);
  }

  // Both boxes carry the title derived from the executable's own name, and
  // the start-up failure box names it as the module.
  void titleFromTheExecutableName_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    QTest::newRow("MyCALC.EXE") << "MyCALC.EXE"
                                << "Mycalc";
    QTest::newRow("calc.tool.exe") << "calc.tool.exe"
                                   << "calc";
    QTest::newRow("CALC") << "CALC"
                          << "Calc";
    QTest::newRow("leading period") << ".calc"
                                    << "";
  }
  void titleFromTheExecutableName() {
    QFETCH(QString, file);
    QFETCH(QString, title);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program = CopyOfProbe(dir, file);
    QVERIFY(!program.isEmpty());

    const ProbeRun run = Run(program, {"captions"});
    QVERIFY2(run.exit_code == 0, qPrintable(Describe(run)));
    const QStringList boxes = run.StartingWith("box ");
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.front().startsWith("box title=" + title + " icon="), qPrintable(boxes.front()));
    QCOMPARE(run.StartingWith("dialog title="), QStringList{"dialog title=" + title});

    const ProbeRun failed = Run(program, {"startup-failure", "m"});
    QVERIFY2(failed.exit_code == 1, qPrintable(Describe(failed)));
    QCOMPARE(failed.StartingWith("box ").size(), 1);
    QVERIFY2(failed.StartingWith("box ").front().contains(" in module " + file + " at "),
             qPrintable(Describe(failed)));
  }

  // The program itself starts its window and keeps running.
  void programStartsAndRuns() {
    QProcess program;
    program.start(QStringLiteral(CECALC_PROGRAM_PATH), {});
    QVERIFY(program.waitForStarted());
    const bool ended = program.waitForFinished(1500);
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    if (!ended) {
      program.kill();
      program.waitForFinished();
    }
    QVERIFY2(!ended, qPrintable("cecalc ended by itself: " + errors));
  }
};

}  // namespace cecalc

CECALC_SHELL_TEST_MAIN(cecalc::StartupTest)
#include "startup_test.moc"
