// The error path: a handler's error ends in the error box, with the period
// rule, and the program goes on.
#include "ui/shell/error_box.h"

#include <memory>
#include <stdexcept>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include "calc/errors.h"
#include "calc/number_text.h"
#include "ui/shell/application.h"
#include "ui/shell/form.h"
#include "ui/shell/message_form.h"
#include "ui/shell/test_support.h"

namespace cecalc {
namespace {

// What an error box showed.
struct BoxSeen {
  bool shown = false;
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = 0;
  Qt::TextFormat format = Qt::AutoText;
  Qt::WindowModality modality = Qt::NonModal;
};

// Notes what the next error box shows and confirms it with its OK button.
void AnswerNextBox(BoxSeen& seen) {
  test::OnModal([&seen](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) return;
    seen = {true,
            box->windowTitle(),
            box->text(),
            box->icon(),
            static_cast<int>(box->buttons().size()),
            box->textFormat(),
            box->windowModality()};
    box->button(QMessageBox::Ok)->click();
  });
}

// A window with two buttons; the second one's handler runs whatever the
// test puts in `handler`.
class HandlerForm : public TForm {
 public:
  HandlerForm() {
    SetCaption("handler form");
    SetBounds(50, 50, 320, 160);
    first_ = new QPushButton("first", ClientArea());
    first_->setGeometry(10, 10, 90, 30);
    button_ = new QPushButton("press", ClientArea());
    button_->setGeometry(110, 10, 90, 30);
    Connect(button_, &QPushButton::clicked, [this] {
      ++calls_;
      handler_();
    });
  }
  QPushButton* first_;
  QPushButton* button_;
  std::function<void()> handler_ = [] {};
  int calls_ = 0;
};

}  // namespace

class ErrorBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { modal_scope_.Start(); }
  void cleanup() { QVERIFY2(modal_scope_.Finish(), test::kModalLeftOpen); }

  // The box of an error in a handler: message with its period, exactly as
  // typed (never markup), title as caption, error icon, one OK button.
  void errorInHandlerShowsTheBox_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "abc"
                            << "'abc' is not a valid floating point value.";
    QTest::newRow("markup and ampersand") << "<b>1</b>&amp;"
                                          << "'<b>1</b>&amp;' is not a valid floating point value.";
    QTest::newRow("format directive") << "%s%d"
                                      << "'%s%d' is not a valid floating point value.";
    QTest::newRow("empty") << ""
                           << "'' is not a valid floating point value.";
  }
  void errorInHandlerShowsTheBox() {
    QFETCH(QString, field);
    QFETCH(QString, shown);
    HandlerForm form;
    const std::string text = field.toStdString();
    form.handler_ = [text] { (void)ParseNumberText(text, '.'); };
    form.Show();
    QVERIFY(QTest::qWaitForWindowActive(form.Window()));

    BoxSeen seen;
    AnswerNextBox(seen);
    QTest::mouseClick(form.button_, Qt::LeftButton);
    QVERIFY(seen.shown);
    QCOMPARE(seen.text, shown);
    QCOMPARE(seen.title, QString::fromStdString(Application->Title()));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.buttons, 1);
    QCOMPARE(seen.format, Qt::PlainText);
    QCOMPARE(seen.modality, Qt::ApplicationModal);
  }

  void twoErrorsInARowAndTheLoopGoesOn() {
    HandlerForm form;
    form.handler_ = [] { throw EOverflow(); };
    form.Show();
    QVERIFY(QTest::qWaitForWindowActive(form.Window()));
    form.button_->setFocus();

    for (int round = 1; round <= 2; ++round) {
      BoxSeen seen;
      AnswerNextBox(seen);
      QTest::mouseClick(form.button_, Qt::LeftButton);
      QVERIFY2(seen.shown, qPrintable(QString("round %1").arg(round)));
      QCOMPARE(seen.text, QStringLiteral("Floating point overflow."));
      QCOMPARE(form.calls_, round);
      // Back where the user was: the window active, the button focused.
      QTRY_COMPARE(QApplication::activeWindow(), form.Window());
      QCOMPARE(QApplication::focusWidget(), form.button_);
      QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    // The loop still delivers events and the handler still runs.
    bool delivered = false;
    QTimer::singleShot(0, [&delivered] { delivered = true; });
    QTRY_VERIFY(delivered);
    form.handler_ = [] {};
    QTest::mouseClick(form.button_, Qt::LeftButton);
    QCOMPARE(form.calls_, 3);
  }

  // A handler that fails part-way ends there; what it did before stays done.
  void handlerEndsAtTheError() {
    HandlerForm form;
    int before = 0;
    int after = 0;
    form.handler_ = [&] {
      ++before;
      (void)ParseNumberText("1,5", '.');
      ++after;
    };
    form.Show();
    QVERIFY(QTest::qWaitForWindowActive(form.Window()));
    BoxSeen seen;
    AnswerNextBox(seen);
    QTest::mouseClick(form.button_, Qt::LeftButton);
    QVERIFY(seen.shown);
    QCOMPARE(before, 1);
    QCOMPARE(after, 0);
  }

  // The error box's OK looks like the report dialog's: a caption and no
  // icon, whatever the style would give a dialog's standard button.
  void okButtonsLookAlike() {
    bool box_icon = true;
    bool dialog_icon = true;
    test::OnModal([&box_icon](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (box == nullptr) return;
      box_icon = !box->button(QMessageBox::Ok)->icon().isNull();
      box->button(QMessageBox::Ok)->click();
    });
    Application->ShowErrorBox(Exception("m"));
    test::OnModal([&dialog_icon](QWidget* modal) {
      auto* ok = modal->findChild<QPushButton*>(QStringLiteral("OK"));
      if (ok == nullptr) return;
      dialog_icon = !ok->icon().isNull();
      ok->click();
    });
    ShowReportDialog("report");
    QVERIFY(!box_icon);
    QVERIFY(!dialog_icon);
  }

  void errorsThatAreNotTheCalculators_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown");
    QTest::newRow("standard exception") << 0 << "no memory map.";
    QTest::newRow("not an exception") << 1 << (QString(kUnknownErrorMessage) + ".");
    // The period rule holds in the box: no second period.
    QTest::newRow("ending in a period") << 2 << "no memory map.";
  }
  void errorsThatAreNotTheCalculators() {
    QFETCH(int, kind);
    QFETCH(QString, shown);
    HandlerForm form;
    form.handler_ = [kind] {
      if (kind == 0) throw std::runtime_error("no memory map");
      if (kind == 2) throw std::runtime_error("no memory map.");
      throw 42;
    };
    form.Show();
    QVERIFY(QTest::qWaitForWindowActive(form.Window()));
    BoxSeen seen;
    AnswerNextBox(seen);
    QTest::mouseClick(form.button_, Qt::LeftButton);
    QVERIFY(seen.shown);
    QCOMPARE(seen.text, shown);
  }

 private:
  test::ModalTestScope modal_scope_;
};

}  // namespace cecalc

CECALC_SHELL_TEST_MAIN(cecalc::ErrorBoxTest)
#include "error_box_test.moc"
