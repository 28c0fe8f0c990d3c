// Leaving the program: Exit and the close box end the event loop, and the
// process exits with code 0, also after error boxes.
#include <QProcess>
#include <QTest>

namespace {

class Form1ExitTest : public QObject {
  Q_OBJECT

 private slots:
  void EndsWithExitCodeZero_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("error_boxes");
    QTest::newRow("Exit") << QStringList{"exit-button", "0"} << 0;
    QTest::newRow("Exit after two errors") << QStringList{"exit-button", "2"} << 2;
    QTest::newRow("close box") << QStringList{"close-box"} << 0;
  }
  void EndsWithExitCodeZero() {
    QFETCH(QStringList, arguments);
    QFETCH(int, error_boxes);
    QProcess probe;
    probe.start(QStringLiteral(CECALC_FORM1_PROBE_PATH), arguments);
    QVERIFY(probe.waitForStarted());
    if (!probe.waitForFinished(30000)) {
      probe.kill();
      probe.waitForFinished();
      QFAIL("the program did not end");
    }
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    QVERIFY2(out.endsWith(QStringLiteral("run-returned\n")), qPrintable(out));
    QCOMPARE(out.count(QStringLiteral("error-box '' is not a valid floating point value.\n")),
             qsizetype(error_boxes));
  }
};

}  // namespace

QTEST_GUILESS_MAIN(Form1ExitTest)
#include "form1_exit_test.moc"
