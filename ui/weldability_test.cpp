// The weldability window as a user meets it: typing updates the results, a
// bad field is marked beside it with the command line's message, the curves'
// points agree with the single mode, Ctrl+C copies the lines, the batch's
// saved bytes are cecalc-cli's and a cancelled save leaves no file, a file
// that cannot be read says why, the PDF record's text is text, F2 opens the
// window from the calculator, and no text is cut at the resolution the test
// runs at (QT_FONT_DPI: ctest runs it at 96, 120 and 144).
#include <array>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "calc/number_text.h"
#include "test_support/typical_steel.h"
#include "ui/form1.h"
#include "ui/shell/application.h"
#include "ui/shell/test_support.h"
#include "ui/weldability_entry.h"
#include "ui/weldability_window.h"

namespace cecalc {
namespace {

using test::kTypicalSteel;
using test::OnModal;

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

struct Cli {
  int status = -1;
  QByteArray out;
  QByteArray err;
};

Cli RunCli(const QStringList& arguments) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(CECALC_CLI_PATH), arguments);
  Cli cli;
  if (!process.waitForFinished(60000)) return cli;
  cli.status = process.exitCode();
  cli.out = process.readAllStandardOutput();
  cli.err = process.readAllStandardError();
  return cli;
}

QStringList TypicalContents() {
  QStringList contents;
  for (const std::string_view text : kTypicalSteel) contents << FromUtf8(text);
  return contents;
}

const QStringList kConditions = {QStringLiteral("--thickness"),
                                 QStringLiteral("20"),
                                 QStringLiteral("--hydrogen"),
                                 QStringLiteral("5"),
                                 QStringLiteral("--heat-input"),
                                 QStringLiteral("1.2"),
                                 QStringLiteral("--working-temperature"),
                                 QStringLiteral("120"),
                                 QStringLiteral("--joint"),
                                 QStringLiteral("tee"),
                                 QStringLiteral("--shape-factor"),
                                 QStringLiteral("0.5"),
                                 QStringLiteral("--t85-target"),
                                 QStringLiteral("5:15")};

void Type(QLineEdit* edit, const QString& text) {
  edit->clear();
  QTest::keyClicks(edit, text);
}

// A window with the typical steel and the conditions above, typed in.
void TypeTypical(WeldabilityWindow& window) {
  const QStringList contents = TypicalContents();
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    Type(window.ContentField(i), contents[static_cast<qsizetype>(i)]);
  }
  Type(window.Field(WeldabilityField::kThickness), QStringLiteral("20"));
  Type(window.Field(WeldabilityField::kHydrogen), QStringLiteral("5"));
  Type(window.Field(WeldabilityField::kHeatInput), QStringLiteral("1.2"));
  Type(window.Field(WeldabilityField::kWorkingTemperature), QStringLiteral("120"));
  window.Joint()->setCurrentIndex(window.Joint()->findData(QStringLiteral("tee")));
  Type(window.Field(WeldabilityField::kShapeFactor), QStringLiteral("0.5"));
  Type(window.Field(WeldabilityField::kT85Target), QStringLiteral("5:15"));
}

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
  return path;
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray SmallBatch() {
  QByteArray csv = "id,C,Mn,Si,Ni,Cr,Mo,V,Cu,B,Nb,P,Co,thickness_mm\n";
  csv += "a,0.16,1.40,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0,20\n";
  csv += "b,0.20,1.2,0.3,0,0,0,0,0,0,0,0.01,0,40\n";
  csv += "c,0.1x,1.2,0.3,0,0,0,0,0,0,0,0.01,0,10\n";
  csv += "d,0.05,0.9,0.2,0.5,0.4,0.3,0.05,0.2,0,0.01,0.01,0,8\n";
  return csv;
}

class WeldabilityTest : public QObject {
  Q_OBJECT

 private slots:
  void TypingUpdatesTheResultsAsCecalcCliPrintsThem() {
    WeldabilityWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TypeTypical(window);
    const Cli cli =
        RunCli(QStringList{QStringLiteral("--extras")} + kConditions + TypicalContents());
    QCOMPARE(cli.status, 0);
    QCOMPARE(QByteArray::fromStdString(window.View().text), cli.out);
    QCOMPARE(window.Results()->toPlainText().trimmed(), QString::fromUtf8(cli.out).trimmed());
    QVERIFY(window.Problem()->isHidden());
    QVERIFY(window.Curve(CurveKind::kPreheat)->HasCurve());
    QVERIFY(window.Curve(CurveKind::kCooling)->HasCurve());
    // Each keystroke computes again: no button to press.
    Type(window.Field(WeldabilityField::kThickness), QStringLiteral("40"));
    QStringList conditions = kConditions;
    conditions[1] = QStringLiteral("40");
    const Cli thicker =
        RunCli(QStringList{QStringLiteral("--extras")} + conditions + TypicalContents());
    QCOMPARE(window.Results()->toPlainText().trimmed(), QString::fromUtf8(thicker.out).trimmed());
  }

  void ABadFieldIsMarkedBesideItWithTheCommandLinesMessage() {
    WeldabilityWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TypeTypical(window);
    Type(window.ContentField(1), QStringLiteral("1,4x"));
    QStringList contents = TypicalContents();
    contents[1] = QStringLiteral("1,4x");
    Cli cli = RunCli(QStringList{QStringLiteral("--extras")} + kConditions + contents);
    QCOMPARE(cli.status, 1);
    QString expected = QString::fromUtf8(cli.err).trimmed();
    expected.remove(0, QStringLiteral("cecalc-cli: ").size());
    QVERIFY(window.ContentError(1)->isVisible());
    QCOMPARE(window.ContentError(1)->text(), expected);
    QCOMPARE(window.ContentField(1)->property("invalid").toBool(), true);
    QVERIFY(!window.Curve(CurveKind::kPreheat)->HasCurve());
    QVERIFY(!window.Curve(CurveKind::kCooling)->HasCurve());
    QCOMPARE(window.Results()->toPlainText(), QString());
    // Put right, the mark goes.
    Type(window.ContentField(1), QStringLiteral("1.40"));
    QVERIFY(window.ContentError(1)->isHidden());
    QVERIFY(window.Curve(CurveKind::kPreheat)->HasCurve());

    Type(window.Field(WeldabilityField::kThickness), QStringLiteral("-3"));
    QStringList conditions = kConditions;
    conditions[1] = QStringLiteral("-3");
    cli = RunCli(QStringList{QStringLiteral("--extras")} + conditions + TypicalContents());
    expected = QString::fromUtf8(cli.err).trimmed();
    expected.remove(0, QStringLiteral("cecalc-cli: ").size());
    QVERIFY(window.ConditionError(Condition::kThickness)->isVisible());
    QCOMPARE(window.ConditionError(Condition::kThickness)->text(), expected);
    QVERIFY(!window.Curve(CurveKind::kPreheat)->HasCurve());
    // What was typed stays.
    QCOMPARE(window.Field(WeldabilityField::kThickness)->text(), QStringLiteral("-3"));
  }

  void CurvePointsAgreeWithTheSingleMode() {
    WeldabilityWindow window;
    TypeTypical(window);
    const WeldabilityView& view = window.View();
    QVERIFY(view.preheat_curve && view.cooling_curve);
    const auto& preheat = view.preheat_curve->points;
    for (const std::size_t i : {std::size_t{0}, preheat.size() / 3, preheat.size() - 1}) {
      QStringList conditions = kConditions.mid(0, 6);
      conditions[1] = FromUtf8(FormatNumberText(preheat[i].x, '.'));
      const Cli cli =
          RunCli(QStringList{QStringLiteral("--extras")} + conditions + TypicalContents());
      QVERIFY2(cli.out.contains(("（℃）为" + FormatNumberText(preheat[i].y, '.') + "\n").c_str()),
               cli.out.constData());
    }
    const auto& cooling = view.cooling_curve->points;
    for (const std::size_t i : {std::size_t{0}, cooling.size() / 2, cooling.size() - 1}) {
      QStringList conditions = kConditions;
      conditions[5] = FromUtf8(FormatNumberText(cooling[i].x, '.'));
      const Cli cli =
          RunCli(QStringList{QStringLiteral("--extras")} + conditions + TypicalContents());
      QVERIFY2(
          cli.out.contains(("t8/5（秒）为" + FormatNumberText(cooling[i].y, '.') + "\n").c_str()),
          cli.out.constData());
    }
  }

  void EachCurveSavesAsSvgAndPng() {
    QTemporaryDir dir;
    WeldabilityWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TypeTypical(window);
    for (const CurveKind kind : {CurveKind::kPreheat, CurveKind::kCooling}) {
      CurvePlot* plot = window.Curve(kind);
      const QString svg = dir.filePath(QStringLiteral("curve.svg"));
      const QString png = dir.filePath(QStringLiteral("curve.png"));
      QVERIFY(plot->SaveSvg(svg, QSize(600, 340)));
      QVERIFY(plot->SavePng(png, QSize(600, 340)));
      const QByteArray text = ReadFile(svg);
      QVERIFY(text.contains("<svg"));
      // The axes' titles are text in the picture.
      QVERIFY2(text.contains(kind == CurveKind::kPreheat ? "plate thickness d (mm)"
                                                         : "heat input Q (kJ/mm)"),
               text.left(400).constData());
      QImage image(png);
      QCOMPARE(image.size(), QSize(600, 340));
    }
    // Without a curve there is nothing to save.
    Type(window.Field(WeldabilityField::kHydrogen), QStringLiteral("-1"));
    QVERIFY(!window.Curve(CurveKind::kPreheat)
                 ->SaveSvg(dir.filePath(QStringLiteral("no.svg")), QSize(600, 340)));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("no.svg"))));
  }

  void AFileDroppedOnTheWindowIsTaken() {
    QTemporaryDir dir;
    const QString input = WriteFile(dir, QStringLiteral("dropped.csv"), SmallBatch());
    WeldabilityWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(input)});
    const QPoint at = window.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    QCOMPARE(window.Tabs()->currentIndex(), 1);
    bool done = false;
    window.on_batch_done = [&](const BatchOutcome&) { done = true; };
    window.RunBatch();
    QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
    QCOMPARE(window.BatchTable()->model()->rowCount(), 4);
  }

  void ArcValuesGiveTheHeatInputAndThePreheatIsADefault() {
    WeldabilityWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TypeTypical(window);
    window.ArcMode()->setChecked(true);
    Type(window.Field(WeldabilityField::kVoltage), QStringLiteral("24"));
    Type(window.Field(WeldabilityField::kCurrent), QStringLiteral("200"));
    Type(window.Field(WeldabilityField::kTravelSpeed), QStringLiteral("5"));
    window.Process()->setCurrentIndex(window.Process()->findData(QStringLiteral("135")));
    QCOMPARE(window.HeatInputText()->text(),
             QStringLiteral("Heat input Q = 0.768 kJ/mm (from the arc)"));
    QStringList conditions = kConditions;
    conditions[4] = QStringLiteral("--arc");
    conditions[5] = QStringLiteral("24:200:5:135");
    const Cli cli =
        RunCli(QStringList{QStringLiteral("--extras")} + conditions + TypicalContents());
    QCOMPARE(QByteArray::fromStdString(window.View().text), cli.out);
    QCOMPARE(window.Results()->toPlainText().trimmed(), QString::fromUtf8(cli.out).trimmed());
    QVERIFY(window.UsePreheat()->isEnabled());
    QTest::mouseClick(window.UsePreheat(), Qt::LeftButton);
    QCOMPARE(window.Field(WeldabilityField::kWorkingTemperature)->text(),
             FromUtf8(FormatNumberText(*window.View().preheat_c, '.')));
  }

  void CtrlCCopiesEveryLine() {
    WeldabilityWindow window;
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    TypeTypical(window);
    QApplication::clipboard()->clear();
    window.Field(WeldabilityField::kThickness)->setFocus();
    window.Field(WeldabilityField::kThickness)->deselect();
    QTest::keyClick(window.Field(WeldabilityField::kThickness), Qt::Key_C, Qt::ControlModifier);
    const QString copied = QApplication::clipboard()->text();
    QCOMPARE(copied, window.ResultsText());
    QVERIFY(copied.startsWith(QStringLiteral("第一个：")));
    // The report's ten lines, the extras' and the heat input's.
    QCOMPARE(copied,
             FromUtf8(window.View().text) + window.HeatInputText()->text() + QLatin1Char('\n'));
  }

  void ABatchRunFillsTheTableAndItsSavedBytesAreCecalcClis() {
    QTemporaryDir dir;
    const QString input = WriteFile(dir, QStringLiteral("heats.csv"), SmallBatch());
    WeldabilityWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TypeTypical(window);
    bool done = false;
    BatchOutcome last;
    window.on_batch_done = [&](const BatchOutcome& outcome) {
      done = true;
      last = outcome;
    };
    QVERIFY(window.OpenBatchFile(input));
    window.BatchExtras()->setChecked(true);
    window.RunBatch();
    QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
    QCOMPARE(last.status, 1);
    QTableView* table = window.BatchTable();
    QCOMPARE(table->model()->rowCount(), 4);
    // The failing row is marked, and the table sorts.
    bool marked = false;
    for (int row = 0; row < 4; ++row) {
      const QModelIndex index = table->model()->index(row, 0);
      if (table->model()->data(index).toString() == QStringLiteral("c")) {
        marked = table->model()->data(index, Qt::BackgroundRole).isValid();
      }
    }
    QVERIFY(marked);
    table->sortByColumn(1, Qt::DescendingOrder);
    QCOMPARE(table->model()->data(table->model()->index(0, 0)).toString(), QStringLiteral("b"));

    const QStringList options =
        QStringList{QStringLiteral("--csv"), QStringLiteral("--extras")} + kConditions;
    for (const auto& [format, flag, name] :
         {std::tuple{OutputFormat::kCsv, QString(), QStringLiteral("out.csv")},
          std::tuple{OutputFormat::kJsonLines, QStringLiteral("--json"),
                     QStringLiteral("out.jsonl")}}) {
      done = false;
      const QString target = dir.filePath(name);
      window.SaveBatch(target, format);
      QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
      QStringList arguments = options;
      if (!flag.isEmpty()) arguments << flag;
      const Cli cli = RunCli(arguments << input);
      QCOMPARE(cli.status, 1);
      QCOMPARE(ReadFile(target), cli.out);
      QCOMPARE(QString::fromStdString(last.message) + QLatin1Char('\n'),
               QString::fromUtf8(cli.err).remove(0, 12));
    }
#if CECALC_WRITES_XLSX
    // The workbook's time of creation, its one stamp of time, is the same
    // for both runs.
    qputenv("SOURCE_DATE_EPOCH", "1700000000");
    done = false;
    const QString workbook = dir.filePath(QStringLiteral("out.xlsx"));
    window.SaveBatch(workbook, OutputFormat::kXlsx);
    QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
    const QString cli_workbook = dir.filePath(QStringLiteral("cli.xlsx"));
    const Cli cli =
        RunCli(QStringList(options) << QStringLiteral("--xlsx") << cli_workbook << input);
    qunsetenv("SOURCE_DATE_EPOCH");
    QCOMPARE(cli.status, 1);
    const QByteArray bytes = ReadFile(workbook);
    QVERIFY(bytes.startsWith("PK"));
    QVERIFY(bytes == ReadFile(cli_workbook));
#endif
  }

  void CertificatesRunAsCecalcClisAndTheirSavedBytesAreItsToo() {
    QTemporaryDir dir;
    const QString folder = QStringLiteral(CECALC_CERTIFICATES_DIR);
    const QString tube = folder + QStringLiteral("/mc-0.4-tube.xml");
    WeldabilityWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    bool done = false;
    BatchOutcome last;
    window.on_batch_done = [&](const BatchOutcome& outcome) {
      done = true;
      last = outcome;
    };
    // A folder, and files picked one by one.
    for (const QStringList& paths : {QStringList{folder}, QStringList{tube, folder}}) {
      QVERIFY(window.OpenBatchFiles(paths));
      done = false;
      window.RunBatch();
      QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
      QCOMPARE(last.status, 0);
      QCOMPARE(window.BatchTable()->model()->rowCount(), paths.size() == 1 ? 6 : 7);
      const QString target = dir.filePath(QStringLiteral("certificates.jsonl"));
      done = false;
      window.SaveBatch(target, OutputFormat::kJsonLines);
      QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
      const Cli cli =
          RunCli(QStringList{QStringLiteral("--certificates"), QStringLiteral("--json")} << paths);
      QCOMPARE(cli.status, 0);
      QCOMPARE(ReadFile(target), cli.out);
    }
    // A CSV file and certificates are not one run.
    const QString csv = WriteFile(dir, QStringLiteral("heats.csv"), SmallBatch());
    QString said;
    test::OnModal([&](QWidget* modal) {
      if (auto* box = qobject_cast<QMessageBox*>(modal)) said = box->text();
      test::PressKey(modal, Qt::Key_Return);
    });
    QVERIFY(!window.OpenBatchFiles({tube, csv}));
    QVERIFY2(said.endsWith(QStringLiteral("is another kind of file: open CSV files and "
                                          "certificates apart.")),
             qPrintable(said));
  }

  void ACancelledSaveLeavesNoPartialFile() {
    QTemporaryDir dir;
    QByteArray big = "C,Mn,Si,Ni,Cr,Mo,V,Cu,B,Nb,P,Co\n";
    for (int i = 0; i < 400000; ++i)
      big += "0.16,1.40,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0\n";
    const QString input = WriteFile(dir, QStringLiteral("big.csv"), big);
    WeldabilityWindow window;
    bool done = false;
    BatchOutcome last;
    window.on_batch_done = [&](const BatchOutcome& outcome) {
      done = true;
      last = outcome;
    };
    QVERIFY(window.OpenBatchFile(input));
    for (const auto& [format, name] :
         {std::pair{OutputFormat::kCsv, QStringLiteral("new.csv")},
          std::pair{OutputFormat::kXlsx, QStringLiteral("new.xlsx")}}) {
      done = false;
      const QString target = dir.filePath(name);
      window.SaveBatch(target, format);
      QVERIFY(window.BatchRunning());
      window.CancelBatch();
      QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
      QVERIFY(last.cancelled);
      QVERIFY(!QFile::exists(target));
    }
    // A file that was there stays as it was.
    const QString kept = WriteFile(dir, QStringLiteral("kept.csv"), "as it was\n");
    done = false;
    window.SaveBatch(kept, OutputFormat::kCsv);
    window.CancelBatch();
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
    QCOMPARE(ReadFile(kept), QByteArray("as it was\n"));
    QCOMPARE(QDir(dir.path())
                 .entryList(QDir::Files | QDir::Hidden | QDir::AllDirs | QDir::NoDotAndDotDot)
                 .size(),
             2);
  }

  void AFileThatCannotBeReadSaysWhy() {
    WeldabilityWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Type(window.ContentField(0), QStringLiteral("0.16"));
    QString said;
    OnModal([&](QWidget* modal) {
      if (auto* box = qobject_cast<QMessageBox*>(modal)) said = box->text();
      modal->close();
    });
    QVERIFY(!window.OpenBatchFile(QStringLiteral("/nonexistent/heats.csv")));
    QVERIFY2(said.startsWith(QStringLiteral("cannot open /nonexistent/heats.csv: ")),
             qPrintable(said));
    QCOMPARE(window.ContentField(0)->text(), QStringLiteral("0.16"));
  }

  void ThePdfRecordHoldsItsTextAsText() {
    QTemporaryDir dir;
    WeldabilityWindow window;
    TypeTypical(window);
    const QString pdf = dir.filePath(QStringLiteral("record.pdf"));
    QVERIFY(window.SaveRecordPdf(pdf));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    const QString got = QString::fromUtf8(text.readAllStandardOutput());
    for (const QString& expected :
         {QStringLiteral("Weldability record"), QStringLiteral("cecalc " CECALC_VERSION),
          QStringLiteral("Mn 1.40"), QStringLiteral("国际焊接协会推荐（CE(IIW)）"),
          QStringLiteral("CET"), QStringLiteral("CEN"), QStringLiteral("--thickness 20 mm"),
          QStringLiteral("t8/5"), QStringLiteral("Preheat against plate thickness"),
          QStringLiteral("heat input Q (kJ/mm)")}) {
      QVERIFY2(got.contains(expected), qPrintable(expected + QStringLiteral(" not in:\n") + got));
    }
  }

  void F2InTheCalculatorOpensItWithTheFields() {
    TForm1 form;
    form.Show();
    QVERIFY(QTest::qWaitForWindowActive(form.Window()));
    InstallWeldabilityKey(form);
    form.Edit1->setText(QStringLiteral("0.18"));
    form.Edit2->setText(QStringLiteral("1.2"));
    QTest::keyClick(form.Edit1, kWeldabilityKey);
    WeldabilityWindow* window = TheWeldabilityWindow();
    QVERIFY(window != nullptr);
    QTRY_VERIFY(window->isVisible());
    QCOMPARE(window->ContentField(0)->text(), QStringLiteral("0.18"));
    QCOMPARE(window->ContentField(1)->text(), QStringLiteral("1.2"));
    window->on_closed = nullptr;
    CloseWeldability();
    QCOMPARE(ReadStartArguments({"--weldability"}).weldability, true);
  }

  void NoTextIsCut() {
    WeldabilityWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TypeTypical(window);
    Type(window.ContentField(1), QStringLiteral("x"));
    for (int tab = 0; tab < window.Tabs()->count(); ++tab) {
      window.Tabs()->setCurrentIndex(tab);
      QTest::qWait(50);
      for (QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        QVERIFY2(label->width() >= label->minimumSizeHint().width() &&
                     label->height() >= label->minimumSizeHint().height(),
                 qPrintable(QStringLiteral("cut: ") + label->text()));
      }
      for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->text().isEmpty()) continue;
        QVERIFY2(button->width() >= button->minimumSizeHint().width(),
                 qPrintable(QStringLiteral("cut: ") + button->text()));
      }
      for (QComboBox* box : window.findChildren<QComboBox*>()) {
        if (!box->isVisible()) continue;
        QVERIFY2(box->width() >= box->minimumSizeHint().width(),
                 qPrintable(QStringLiteral("cut: ") + box->currentText()));
      }
    }
    QVERIFY(window.Curve(CurveKind::kPreheat)->height() >=
            window.Curve(CurveKind::kPreheat)->minimumSizeHint().height());
  }
};

}  // namespace
}  // namespace cecalc

CECALC_SHELL_TEST_MAIN(cecalc::WeldabilityTest)
#include "weldability_test.moc"
