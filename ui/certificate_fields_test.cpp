// The calculator's fields filled from a mill certificate: chosen among its
// analyses, in the window's decimal separator, by a drop on the window, and
// the error box for a file that cannot be read.
#include "ui/certificate_fields.h"

#include <array>
#include <stdexcept>
#include <string>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "calc/report.h"
#include "regional/regional_settings.h"
#include "ui/form1.h"
#include "ui/shell/test_support.h"

namespace cecalc {
namespace {

using test::OnModal;
using test::PressKey;

const std::string kDir = CECALC_CERTIFICATES_DIR;

QStringList FieldTextsOf(TForm1& f) {
  QStringList texts;
  for (TEdit* e : {f.Edit1, f.Edit2, f.Edit3, f.Edit4, f.Edit5, f.Edit6, f.Edit7, f.Edit8, f.Edit9,
                   f.Edit10, f.Edit11, f.Edit12}) {
    texts.append(e->text());
  }
  return texts;
}

// The texts with the window's decimal separator.
QStringList Separated(QStringList texts) {
  for (QString& text : texts) text.replace(QLatin1Char('.'), QLatin1Char(DecimalSeparator()));
  return texts;
}

const QStringList kTubeContents = {"0.18", "1.31", "0.29", "0.06",  "0.08",  "0.01",
                                   "0.01", "0.11", "0",    "0.002", "0.014", "0"};

// Sends a drop of the file on the window, as a file manager's drag ends.
void DropFile(QWidget* window, const QString& path) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(path)});
  const QPoint at(window->width() / 2, window->height() / 2);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &drop);
  QVERIFY(drop.isAccepted());
}

class CertificateFieldsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { scope_.Start(); }
  void cleanup() { QVERIFY2(scope_.Finish(), test::kModalLeftOpen); }

  void OneAnalysisFillsTheFieldsWithoutAsking() {
    TForm1 form;
    bool asked = false;
    FillFieldsFromCertificate(form, kDir + "/mc-0.4-tube.xml", [&](const auto&) {
      asked = true;
      return std::optional<std::size_t>(0);
    });
    QVERIFY(!asked);
    QCOMPARE(FieldTextsOf(form), Separated(kTubeContents));
  }

  void SeveralAreChosenByHeatAndAnalysisAndCancelKeepsTheFields() {
    TForm1 form;
    form.Edit1->setText(QStringLiteral("typed"));
    std::vector<std::string> shown;
    const auto cancel = [&](const std::vector<std::string>& labels) {
      shown = labels;
      return std::optional<std::size_t>();
    };
    FillFieldsFromCertificate(form, kDir + "/mc-0.5-plate.json", cancel);
    QCOMPARE(shown, (std::vector<std::string>{"241187 241188, Heat analysis 241187",
                                              "241187 241188, Product analysis, plate 3"}));
    QCOMPARE(form.Edit1->text(), QStringLiteral("typed"));
    FillFieldsFromCertificate(form, kDir + "/mc-0.5-plate.json",
                              [](const auto&) { return std::optional<std::size_t>(1); });
    QCOMPARE(FieldTextsOf(form), Separated({"0.17", "1.71", "0.39", "0.21", "0.04", "0.005",
                                            "0.003", "0.02", "0.0003", "0.030", "0.013", "0"}));
  }

  void TheChooserListsTheAnalysesAndTakesTheSelectedOne() {
    OnModal([](QWidget* modal) {
      PressKey(modal, Qt::Key_Down);
      PressKey(modal, Qt::Key_Return);
    });
    QCOMPARE(ChooseAnalysis(nullptr, {"a", "b", "c"}), std::optional<std::size_t>(1));
    OnModal([](QWidget* modal) { PressKey(modal, Qt::Key_Escape); });
    QCOMPARE(ChooseAnalysis(nullptr, {"a", "b"}), std::optional<std::size_t>());
  }

  void AFileThatCannotBeReadSaysWhyAndKeepsTheFields() {
    TForm1 form;
    const QString cut = QDir::temp().filePath(QStringLiteral("cecalc-cut-certificate.json"));
    {
      QFile file(cut);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("{\"Certificate\": {");
    }
    form.Edit2->setText(QStringLiteral("1.4"));
    try {
      FillFieldsFromCertificate(form, cut.toStdString(), {});
      QFAIL("no error");
    } catch (const std::runtime_error& error) {
      QCOMPARE(std::string(error.what()),
               cut.toStdString() + ": is cut short: its JSON ends before the document does");
    }
    QCOMPARE(form.Edit2->text(), QStringLiteral("1.4"));
    QFile::remove(cut);
  }

  void ADropOnTheWindowFillsItOrShowsTheErrorBox() {
    TForm1 form;
    AcceptCertificateDrops(form);
    form.Show();
    QVERIFY(QTest::qWaitForWindowActive(form.Window()));
    DropFile(form.Window(), QString::fromStdString(kDir + "/mc-0.4-tube.json"));
    QCOMPARE(FieldTextsOf(form), Separated(kTubeContents));
    QString box_text;
    OnModal([&](QWidget* modal) {
      if (auto* box = qobject_cast<QMessageBox*>(modal)) box_text = box->text();
      PressKey(modal, Qt::Key_Return);
    });
    DropFile(form.Window(), QStringLiteral("/nonexistent/certificate.json"));
    QCOMPARE(box_text, QStringLiteral("/nonexistent/certificate.json: cannot be read: No such "
                                      "file or directory."));
    QCOMPARE(FieldTextsOf(form), Separated(kTubeContents));
  }

  void AFileGivenAtTheStartFillsTheFieldsOnceTheLoopRuns() {
    TForm1 form;
    FillFieldsOnStart(form, kDir + "/mc-0.4-tube.json");
    QCOMPARE(form.Edit1->text(), QString());
    QTRY_COMPARE(FieldTextsOf(form), Separated(kTubeContents));
  }

 private:
  test::ModalTestScope scope_;
};

}  // namespace
}  // namespace cecalc

CECALC_SHELL_TEST_MAIN(cecalc::CertificateFieldsTest)
#include "certificate_fields_test.moc"
