// Which display the program starts on, and what it says when there is none.
#include "ui/shell/display.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

namespace cecalc {

class DisplayTest : public QObject {
  Q_OBJECT

 private slots:
  void choice_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("x_display");
    QTest::addColumn<QString>("wayland_display");
    QTest::addColumn<bool>("x_reachable");
    QTest::addColumn<int>("choice");
    const int as_chosen = int(DisplayChoice::kAsChosen);
    const int x11 = int(DisplayChoice::kX11);
    const int none = int(DisplayChoice::kNoDisplay);
    // clang-format off
    QTest::newRow("X11 session")                  << "" << ":0" << ""          << true  << x11;
    QTest::newRow("Wayland with XWayland")        << "" << ":0" << "wayland-0" << true  << x11;
    QTest::newRow("Wayland without XWayland")     << "" << ""   << "wayland-0" << false << as_chosen;
    QTest::newRow("Wayland, X server gone")       << "" << ":0" << "wayland-0" << false << as_chosen;
    QTest::newRow("user chose wayland")           << "wayland" << ":0" << "wayland-0" << true << as_chosen;
    QTest::newRow("user chose offscreen")         << "offscreen" << "" << ""   << false << as_chosen;
    QTest::newRow("user chose xcb, X server")     << "xcb" << ":0" << ""       << true  << as_chosen;
    QTest::newRow("user chose xcb, none")         << "xcb" << ""   << ""       << false << none;
    QTest::newRow("nothing at all")               << "" << ""   << ""          << false << none;
    QTest::newRow("DISPLAY set, nobody answers")  << "" << ":9" << ""          << false << none;
    // clang-format on
  }
  void choice() {
    QFETCH(QString, chosen);
    QFETCH(QString, x_display);
    QFETCH(QString, wayland_display);
    QFETCH(bool, x_reachable);
    QFETCH(int, choice);
    const DisplaySession session{chosen.toStdString(), x_display.toStdString(),
                                 wayland_display.toStdString(), x_reachable};
    QCOMPARE(int(ChooseDisplay(session)), choice);
  }

  // Without any display the program prints one line that says so and
  // names the command-line program, and exits with 1 (not Qt's abort).
  void programWithoutADisplay_data() {
    QTest::addColumn<QString>("x_display");
    QTest::addColumn<QString>("reason");
    QTest::newRow("DISPLAY unset") << ""
                                   << "DISPLAY is not set";
    QTest::newRow("no X server there") << ":97"
                                       << "no X server answers at DISPLAY=:97";
  }
  void programWithoutADisplay() {
    QFETCH(QString, x_display);
    QFETCH(QString, reason);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
      environment.remove(QString::fromLatin1(name));
    }
    if (!x_display.isEmpty()) environment.insert(QStringLiteral("DISPLAY"), x_display);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(CECALC_PROGRAM_PATH), {});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    QCOMPARE(errors.count('\n'), 1);
    QVERIFY2(errors.startsWith(QStringLiteral("cecalc: ")), qPrintable(errors));
    QVERIFY2(errors.contains(reason), qPrintable(errors));
    QVERIFY2(errors.contains(QStringLiteral("cecalc-cli")), qPrintable(errors));
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
  }
};

}  // namespace cecalc

QTEST_GUILESS_MAIN(cecalc::DisplayTest)
#include "display_test.moc"
