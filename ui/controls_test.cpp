// The controls on their own: field height and selection, the input-method
// hooks, button keys, label painting.
#include "ui/controls.h"

#include <memory>

#include <QFontMetrics>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "ui/form1_layout.h"
#include "ui/shell/test_support.h"

namespace cecalc {
namespace {

// Records what a field asked of the input methods.
class RecordingBackend : public InputMethodBackend {
 public:
  explicit RecordingBackend(QStringList& log) : log_(log) {}
  QString CurrentLayout() override { return QStringLiteral("us"); }
  std::vector<InputMethodEntry> InstalledLayouts() override {
    return {{QStringLiteral("us"), QStringLiteral("US"), false},
            {QStringLiteral("abc"), QString::fromUtf8(kFieldImeName.data()), true}};
  }
  void Activate(const QString& id) override { log_.append(id); }

 private:
  QStringList& log_;
};

// A top-level window with two fields and two buttons, in that tab order.
struct Panel {
  explicit Panel(InputMethodSwitcher& ime = InputMethodSwitcher::Application())
      : edit1(new TEdit(&window, ime)),
        edit2(new TEdit(&window, ime)),
        button1(new TButton(&window)),
        button2(new TButton(&window)) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    window.setFont(font);
    edit1->setGeometry(10, 10, 80, 19);
    edit2->setGeometry(100, 10, 80, 19);
    button1->setGeometry(10, 50, 75, 25);
    button2->setGeometry(100, 50, 75, 25);
    button1->setText(QStringLiteral("计算"));
    button2->setText(QStringLiteral("退出"));
    window.resize(200, 100);
    window.show();
    window.activateWindow();
  }
  QWidget window;
  TEdit* edit1;
  TEdit* edit2;
  TButton* button1;
  TButton* button2;
};

class ControlsTest : public QObject {
  Q_OBJECT

 private slots:
  void FieldHeightFollowsTheFont_data() {
    QTest::addColumn<int>("pixel_size");
    QTest::newRow("8 pt") << 11;
    QTest::newRow("larger") << 14;
    QTest::newRow("much larger") << 30;
  }
  void FieldHeightFollowsTheFont() {
    QFETCH(int, pixel_size);
    QWidget parent;
    TEdit edit(&parent);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(pixel_size);
    edit.setFont(font);
    // Whatever height the caller asks for, the font decides.
    edit.setGeometry(0, 0, 50, 3);
    QCOMPARE(edit.height(), QFontMetrics(font).height() + 6);
    QCOMPARE(edit.textMargins(), QMargins());
  }

  void FieldHeightIs19WithTheStandardFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    if (QFontMetrics(font).height() != 13) QSKIP("the substitute font's cell is not 13 pixels");
    QCOMPARE(TEdit::HeightFor(font), 19);
  }

  void KeyboardEntrySelectsAllButAClickDoesNot() {
    Panel p;
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    p.edit1->setText(QStringLiteral("0.16"));
    p.edit2->setText(QStringLiteral("1.40"));
    p.edit1->setFocus(Qt::OtherFocusReason);
    p.edit1->deselect();

    QTest::keyClick(p.edit1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), p.edit2);
    QCOMPARE(p.edit2->selectedText(), QStringLiteral("1.40"));
    QVERIFY(!p.edit1->hasSelectedText());  // left behind, nothing shown

    QTest::keyClick(p.edit2, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(p.edit1->selectedText(), QStringLiteral("0.16"));

    QTest::mouseClick(p.edit2, Qt::LeftButton, Qt::NoModifier, QPoint(5, 9));
    QCOMPARE(QApplication::focusWidget(), p.edit2);
    QVERIFY(!p.edit2->hasSelectedText());
  }

  // While its window is inactive a field keeps its selection but does not
  // show it; back in the active window it shows again.
  void SelectionIsHiddenWhileTheWindowIsInactive() {
    Panel p;
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    p.edit1->setText(QStringLiteral("0.16"));
    p.button2->setFocus(Qt::TabFocusReason);
    QTest::keyClick(p.button2, Qt::Key_Right);
    QCOMPARE(p.edit1->selectedText(), QStringLiteral("0.16"));
    const QRgb highlight = p.edit1->palette().color(QPalette::Active, QPalette::Highlight).rgb();
    const auto shows_selection = [&] {
      const QImage image = p.edit1->grab().toImage();
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
          if (image.pixel(x, y) == highlight) return true;
        }
      }
      return false;
    };
    QVERIFY(shows_selection());

    QWidget other;
    other.setGeometry(400, 400, 100, 100);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(p.edit1->hasSelectedText());
    QVERIFY(!shows_selection());

    p.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    QVERIFY(shows_selection());
  }

  void ArrowsOnButtonsMoveTheFocusAndWrap() {
    Panel p;
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    p.edit1->setText(QStringLiteral("abc"));
    p.button2->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(p.button2, Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), p.edit1);
    // Entered by keyboard, so its text is selected.
    QCOMPARE(p.edit1->selectedText(), QStringLiteral("abc"));

    p.button1->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(p.button1, Qt::Key_Left);
    QCOMPARE(QApplication::focusWidget(), p.edit2);
    p.button1->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(p.button1, Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), p.button2);
    QTest::keyClick(p.button2, Qt::Key_Up);
    QCOMPARE(QApplication::focusWidget(), p.button1);
    // Inside a field the arrows are the caret's.
    p.edit1->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(p.edit1, Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), p.edit1);
  }

  void FocusedButtonIsTheDefaultAndEnterOrSpacePressesIt() {
    Panel p;
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    QSignalSpy clicks(p.button1, &QPushButton::clicked);
    p.button1->setFocus(Qt::TabFocusReason);
    QVERIFY(p.button1->isDefault());
    QVERIFY(!p.button2->isDefault());
    QTest::keyClick(p.button1, Qt::Key_Return);
    QTest::keyClick(p.button1, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(p.button1, Qt::Key_Space);
    QCOMPARE(clicks.count(), 3);

    p.edit1->setFocus(Qt::TabFocusReason);
    QVERIFY(!p.button1->isDefault());
    QTest::keyClick(p.edit1, Qt::Key_Return);
    QTest::keyClick(p.edit1, Qt::Key_Escape);
    QCOMPARE(clicks.count(), 3);
  }

  void FieldsSwitchInputMethodsOnFocus() {
    QStringList log;
    InputMethodSwitcher ime(std::make_unique<RecordingBackend>(log));
    Panel p(ime);
    p.edit1->SetImeName(QString::fromUtf8(kFieldImeName.data()));
    p.edit2->SetImeName(QString::fromUtf8(kFieldImeName.data()));
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    p.button2->setFocus(Qt::TabFocusReason);
    log.clear();
    QTest::keyClick(p.button2, Qt::Key_Right);  // wraps to the first field
    QTest::keyClick(p.edit1, Qt::Key_Tab);      // to the second
    QTest::keyClick(p.edit2, Qt::Key_Tab);      // to a button
    QCOMPARE(log, (QStringList{"abc", "us", "abc", "us"}));
  }

  void CentredTextTopTruncates() {
    QCOMPARE(CenteredTextTop(65, 26), 19);  // odd pixel below
    QCOMPARE(CenteredTextTop(65, 25), 20);
    QCOMPARE(CenteredTextTop(13, 13), 0);
    QCOMPARE(CenteredTextTop(10, 13), -1);  // -1.5 toward zero
  }

  // The label fills its rectangle with its colour and draws its caption in
  // its font colour from TextTop() down.
  void LabelPaintsItsBandAndCentredCaption() {
    QWidget parent;
    auto* label = new TLabel(&parent);
    QFont font(QStringLiteral("华文仿宋"));
    font.setPixelSize(20);
    font.setBold(true);
    label->setFont(font);
    label->setGeometry(0, 0, 257, 65);
    label->SetCaption(QStringLiteral("  碳当量计算计算公式合集"));
    label->SetColor(clGradientActiveCaption);
    label->SetFontColor(clWindowFrame);
    label->SetLayout(TextLayout::kCenter);
    const int line = QFontMetrics(font).height();
    QCOMPARE(label->TextTop(), (65 - line) / 2);

    const QImage image = label->grab().toImage();
    const QRgb band = SystemColor(clGradientActiveCaption).rgb();
    QCOMPARE(image.pixel(0, 0), band);
    QCOMPARE(image.pixel(256, 64), band);
    int first_ink = -1;
    int last_ink = -1;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, y) != band) {
          if (first_ink < 0) first_ink = y;
          last_ink = y;
          break;
        }
      }
    }
    QVERIFY(first_ink >= label->TextTop());
    QVERIFY(last_ink < label->TextTop() + line);
    // The two leading spaces keep the band's left edge clear of ink.
    const int indent = QFontMetrics(font).horizontalAdvance(QStringLiteral("  "));
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < indent - 1; ++x) QCOMPARE(image.pixel(x, y), band);
    }

    label->SetLayout(TextLayout::kTop);
    QCOMPARE(label->TextTop(), 0);
  }
};

}  // namespace
}  // namespace cecalc

CECALC_SHELL_TEST_MAIN(cecalc::ControlsTest)
#include "controls_test.moc"
