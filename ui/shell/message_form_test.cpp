// The report dialog: how it closes, its geometry, Ctrl+C, plain text.
#include "ui/shell/message_form.h"

#include <array>
#include <cmath>
#include <memory>
#include <string>

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <QtTest>

#include "calc/errors.h"
#include "calc/report.h"
#include "test_support/typical_steel.h"
#include "ui/shell/application.h"
#include "ui/shell/test_support.h"

namespace cecalc {
namespace {

enum class Answer { kEnter, kKeypadEnter, kEscape, kSpace, kClick, kCloseBox, kAltF4 };

void Give(TMessageForm& dialog, Answer answer) {
  QWidget* window = dialog.Window();
  switch (answer) {
    case Answer::kEnter:
      test::PressKey(window, Qt::Key_Return);
      break;
    case Answer::kKeypadEnter:
      test::PressKey(window, Qt::Key_Enter, Qt::KeypadModifier);
      break;
    case Answer::kEscape:
      test::PressKey(window, Qt::Key_Escape);
      break;
    case Answer::kSpace:
      test::PressKey(window, Qt::Key_Space);
      break;
    case Answer::kClick:
      QTest::mouseClick(dialog.OK(), Qt::LeftButton);
      break;
    case Answer::kCloseBox:
      test::CloseByCloseBox(window);
      break;
    case Answer::kAltF4:
      test::PressKey(window, Qt::Key_F4, Qt::AltModifier);
      break;
  }
}

// The window the dialog is opened from, with the focus on its second button.
class Opener : public TForm {
 public:
  Opener() {
    SetCaption("opener");
    SetBounds(30, 30, 320, 160);
    other_ = new QPushButton("other", ClientArea());
    other_->setGeometry(10, 10, 90, 30);
    focused_ = new QPushButton("focused", ClientArea());
    focused_->setGeometry(110, 10, 90, 30);
  }
  // Shows it and waits until it is active with the focus on `focused_`.
  bool Open() {
    Show();
    if (!QTest::qWaitForWindowActive(Window())) return false;
    focused_->setFocus();
    return QApplication::focusWidget() == focused_;
  }
  QPushButton* other_;
  QPushButton* focused_;
};

// What the dialog's geometry must be, from the message-box font measured
// here: the base units and each size rounded halves up.
struct ExpectedMetrics {
  int cx, cy, horizontal_margin, vertical_margin, gap, button_width, button_height;
};
ExpectedMetrics Expect(const QFont& font) {
  const QFontMetrics metrics(font);
  const int cx = metrics.horizontalAdvance(
                     QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                 52;
  const int cy = metrics.height();
  const auto half_up = [](double value) { return static_cast<int>(std::floor(value + 0.5)); };
  return {cx,
          cy,
          half_up(8.0 * cx / 4),
          half_up(8.0 * cy / 8),
          half_up(10.0 * cy / 8),
          std::max(half_up(50.0 * cx / 4), metrics.horizontalAdvance(QStringLiteral("OK")) + 8),
          half_up(14.0 * cy / 8)};
}

QByteArray ClipboardBytes() { return QGuiApplication::clipboard()->text().toUtf8(); }

}  // namespace

class MessageFormTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { modal_scope_.Start(); }
  void cleanup() { QVERIFY2(modal_scope_.Finish(), test::kModalLeftOpen); }

  void closesOnEachOfItsWays_data() {
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<ModalResult>("result");
    QTest::newRow("Enter") << Answer::kEnter << ModalResult::kOk;
    QTest::newRow("keypad Enter") << Answer::kKeypadEnter << ModalResult::kOk;
    QTest::newRow("Esc") << Answer::kEscape << ModalResult::kOk;
    QTest::newRow("Space") << Answer::kSpace << ModalResult::kOk;
    QTest::newRow("click on OK") << Answer::kClick << ModalResult::kOk;
    QTest::newRow("close box") << Answer::kCloseBox << ModalResult::kCancel;
    QTest::newRow("Alt+F4") << Answer::kAltF4 << ModalResult::kCancel;
  }
  void closesOnEachOfItsWays() {
    QFETCH(Answer, answer);
    QFETCH(ModalResult, result);
    Opener opener;
    QVERIFY(opener.Open());

    TMessageForm dialog("first line\rsecond line");
    bool focus_on_ok = false;
    bool opener_blocked = false;
    test::OnModal([&](QWidget* modal) {
      focus_on_ok = modal->focusWidget() == dialog.OK();
      opener_blocked = QApplication::activeModalWidget() == dialog.Window();
      Give(dialog, answer);
    });
    QCOMPARE(dialog.ShowModal(), result);
    QVERIFY(focus_on_ok);
    QVERIFY(opener_blocked);
    QVERIFY(!dialog.Visible());
    // The opener is active again, with the focus where it was.
    QTRY_COMPARE(QApplication::activeWindow(), opener.Window());
    QCOMPARE(QApplication::focusWidget(), opener.focused_);
  }

  // With Shift, Ctrl or Alt these keys do nothing: the dialog stays open,
  // and nothing is copied.
  void ignoresKeysWithModifiers_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Shift+Enter") << int{Qt::Key_Return} << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("Ctrl+Enter") << int{Qt::Key_Return}
                                << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("Alt+Enter") << int{Qt::Key_Return} << Qt::KeyboardModifiers(Qt::AltModifier);
    QTest::newRow("Shift+Esc") << int{Qt::Key_Escape} << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("Ctrl+Esc") << int{Qt::Key_Escape} << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("Alt+Esc") << int{Qt::Key_Escape} << Qt::KeyboardModifiers(Qt::AltModifier);
    QTest::newRow("Shift+Space") << int{Qt::Key_Space} << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("Ctrl+Space") << int{Qt::Key_Space} << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("Ctrl+Shift+C") << int{Qt::Key_C}
                                  << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("Ctrl+Alt+C") << int{Qt::Key_C}
                                << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier);
    QTest::newRow("C") << int{Qt::Key_C} << Qt::KeyboardModifiers();
  }
  void ignoresKeysWithModifiers() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QGuiApplication::clipboard()->setText(QStringLiteral("sentinel"));
    TMessageForm dialog("text");
    bool still_open = false;
    QByteArray clipboard;
    test::OnModal([&](QWidget* modal) {
      test::PressKey(modal, static_cast<Qt::Key>(key), modifiers);
      QCoreApplication::processEvents();
      still_open = dialog.Visible() && QApplication::activeModalWidget() == modal;
      clipboard = ClipboardBytes();
      test::PressKey(modal, Qt::Key_Escape);
    });
    QCOMPARE(dialog.ShowModal(), ModalResult::kOk);
    QVERIFY(still_open);
    QCOMPARE(clipboard, QByteArray("sentinel"));
  }

  void showReportDialogReturnsFocus() {
    Opener opener;
    QVERIFY(opener.Open());
    bool shown = false;
    test::OnModal([&](QWidget* modal) {
      shown = modal->windowHandle()->title() == QString::fromStdString(Application->Title());
      test::PressKey(modal, Qt::Key_Return);
    });
    ShowReportDialog("a report");
    QVERIFY(shown);
    QTRY_COMPARE(QApplication::activeWindow(), opener.Window());
    QCOMPARE(QApplication::focusWidget(), opener.focused_);
  }

  // The size table and its rounding, halves upward.
  void metricsTable_data() {
    QTest::addColumn<int>("cx");
    QTest::addColumn<int>("cy");
    QTest::addColumn<int>("caption");
    QTest::addColumn<QList<int>>("sizes");  // margins h, v; gap; button w, h
    QTest::newRow("7x13") << 7 << 13 << 14 << QList<int>{14, 13, 16, 88, 23};  // 87.5 -> 88
    QTest::newRow("6x14") << 6 << 14 << 12 << QList<int>{12, 14, 18, 75, 25};  // 17.5, 24.5 up
    QTest::newRow("caption decides") << 5 << 10 << 80 << QList<int>{10, 10, 13, 88, 18};
    QTest::newRow("9x20") << 9 << 20 << 16 << QList<int>{18, 20, 25, 113, 35};
  }
  void metricsTable() {
    QFETCH(int, cx);
    QFETCH(int, cy);
    QFETCH(int, caption);
    QFETCH(QList<int>, sizes);
    const ReportDialogMetrics m = ReportDialogMetricsFor({cx, cy}, caption);
    QCOMPARE((QList<int>{m.horizontal_margin, m.vertical_margin, m.gap, m.button_width,
                         m.button_height}),
             sizes);
  }

  void layout_data() {
    QTest::addColumn<int>("button_width");
    QTest::addColumn<QSize>("text");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QRect>("message");
    QTest::addColumn<QRect>("button");
    QTest::newRow("text decides") << 88 << QSize(300, 130) << QSize(328, 195)
                                  << QRect(14, 13, 300, 130) << QRect(120, 159, 88, 23);
    QTest::newRow("button decides")
        << 88 << QSize(50, 13) << QSize(116, 78) << QRect(14, 13, 50, 13) << QRect(14, 42, 88, 23);
    QTest::newRow("odd remainder") << 87 << QSize(300, 130) << QSize(328, 195)
                                   << QRect(14, 13, 300, 130) << QRect(120, 159, 87, 23);
  }
  void layout() {
    QFETCH(int, button_width);
    QFETCH(QSize, text);
    QFETCH(QSize, client);
    QFETCH(QRect, message);
    QFETCH(QRect, button);
    const ReportDialogLayout layout = LayoutReportDialog({14, 13, 16, button_width, 23}, text);
    QCOMPARE(layout.client, client);
    QCOMPARE(layout.message, message);
    QCOMPARE(layout.button, button);
  }

  void centring_data() {
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QPoint>("position");
    QTest::newRow("even") << QSize(300, 200) << QRect(0, 0, 1280, 1024) << QPoint(490, 412);
    QTest::newRow("odd, truncated")
        << QSize(301, 201) << QRect(0, 0, 1280, 1024) << QPoint(489, 411);
    QTest::newRow("larger than the screen")
        << QSize(1400, 1100) << QRect(0, 0, 1280, 1024) << QPoint(0, 0);
    QTest::newRow("second screen")
        << QSize(300, 200) << QRect(1280, 0, 1920, 1080) << QPoint(2090, 440);
  }
  void centring() {
    QFETCH(QSize, frame);
    QFETCH(QRect, screen);
    QFETCH(QPoint, position);
    QCOMPARE(CentredOnScreen(frame, screen), position);
  }

  // A real ten-line report: ten lines, no blank ones, the dialog as wide as
  // the longest line plus the margins, button below, centred on the screen.
  void geometryOfATenLineReport() {
    const std::string report = CalculateCommand(test::kTypicalSteel, '.');
    const QStringList lines = QString::fromStdString(report).split(QLatin1Char('\r'));
    QCOMPARE(lines.size(), 10);

    TMessageForm dialog(report);
    const QFont font = QApplication::font("QMessageBox");
    const ExpectedMetrics e = Expect(font);
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
    // One line laid out as the dialog lays out its text (a line of Chinese
    // text may be taller than the font itself, through font fallback).
    const int line_height =
        metrics.boundingRect(QRect(0, 0, 10000, 0), Qt::AlignLeft | Qt::AlignTop, lines.front())
            .height();

    const QRect message = dialog.Message()->geometry();
    QCOMPARE(message.topLeft(), QPoint(e.horizontal_margin, e.vertical_margin));
    QVERIFY2(std::abs(message.width() - widest) <= 1,
             qPrintable(QString("%1 vs %2").arg(message.width()).arg(widest)));
    QVERIFY2(message.height() >= 9.5 * line_height && message.height() <= 10.5 * line_height,
             qPrintable(QString("%1 for lines of %2").arg(message.height()).arg(line_height)));

    const QSize client = dialog.ClientSize();
    QCOMPARE(client.width(), std::max(message.width(), e.button_width) + 2 * e.horizontal_margin);
    QCOMPARE(client.height(), message.height() + e.button_height + e.gap + 2 * e.vertical_margin);
    QCOMPARE(dialog.OK()->geometry(),
             QRect((client.width() - e.button_width) / 2,
                   e.vertical_margin + message.height() + e.gap, e.button_width, e.button_height));
    QCOMPARE(dialog.OK()->text(), QStringLiteral("OK"));
    QCOMPARE(dialog.Message()->font(), font);
    QCOMPARE(dialog.Window()->minimumSize(), client);
    QCOMPARE(dialog.Window()->maximumSize(), client);

    QRect frame;
    QString caption;
    test::OnModal([&](QWidget* modal) {
      frame = modal->frameGeometry();
      caption = modal->windowHandle()->title();
      test::PressKey(modal, Qt::Key_Escape);
    });
    QCOMPARE(dialog.ShowModal(), ModalResult::kOk);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(frame.topLeft(), QPoint(std::max(0, (screen.width() - frame.width()) / 2),
                                     std::max(0, (screen.height() - frame.height()) / 2)));
    QCOMPARE(caption, QString::fromStdString(Application->Title()));
  }

  // Half the screen's width is the limit: a long line of words is broken
  // (the dialog grows taller, not wider); only a single word wider than the
  // limit widens the text block.
  void geometryOfAWideLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("one_word");
    QTest::newRow("words") << QStringLiteral("carbon equivalent ").repeated(60).trimmed() << false;
    QTest::newRow("one word") << QStringLiteral("x").repeated(400) << true;
  }
  void geometryOfAWideLine() {
    QFETCH(QString, text);
    QFETCH(bool, one_word);
    const QFont font = QApplication::font("QMessageBox");
    const QFontMetrics metrics(font);
    const int half = QGuiApplication::primaryScreen()->geometry().width() / 2;
    const int advance = metrics.horizontalAdvance(text);
    QVERIFY2(advance > 2 * half, "the test text must be wider than the whole screen");
    const int line_height = metrics.boundingRect(QStringLiteral("x")).height();

    TMessageForm dialog(text.toStdString());
    const ExpectedMetrics e = Expect(font);
    const QRect message = dialog.Message()->geometry();
    if (one_word) {
      QVERIFY2(std::abs(message.width() - advance) <= 1,
               qPrintable(QString("%1 vs %2").arg(message.width()).arg(advance)));
      QCOMPARE(message.height(), line_height);
    } else {
      QVERIFY2(message.width() <= half && message.width() > half * 3 / 4,
               qPrintable(QString::number(message.width())));
      QVERIFY(message.height() >= 3 * line_height);
    }
    QCOMPARE(dialog.ClientSize().width(), message.width() + 2 * e.horizontal_margin);
  }

  void tabsAreExpanded() {
    const QFontMetrics metrics(QApplication::font("QMessageBox"));
    TMessageForm with_tab("a\tb");
    TMessageForm with_space("a b");
    QVERIFY(with_tab.Message()->width() >=
            with_space.Message()->width() + 2 * metrics.horizontalAdvance(' '));
  }

  // Shown exactly as passed, never as markup or with accelerators.
  void textIsPlain_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("markup") << "<b>1</b>";
    QTest::newRow("ampersand") << "&OK & more";
    QTest::newRow("entity and directive") << "&amp; %s %d %1";
  }
  void textIsPlain() {
    QFETCH(QString, text);
    TMessageForm dialog(text.toStdString());
    QCOMPARE(QString::fromStdString(dialog.Text()), text);
    QCOMPARE(dialog.Message()->text(), text);
    QCOMPARE(dialog.Message()->textFormat(), Qt::PlainText);
    QVERIFY2(std::abs(dialog.Message()->width() -
                      QFontMetrics(QApplication::font("QMessageBox")).horizontalAdvance(text)) <= 1,
             "the label is measured for the literal text");
  }

  // For caption Calc and text A CR B, line by line, each ending in CR LF.
  void clipboardTextIsExact_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("OK") << "OK";
    QTest::newRow("ampersands dropped") << "&O&K";
  }
  void clipboardTextIsExact() {
    QFETCH(QString, button);
    const std::string caption_text = button.toStdString();
    const std::array<std::string_view, 1> buttons = {caption_text};
    const std::string d = "---------------------------\r\n";
    QCOMPARE(QByteArray::fromStdString(ReportClipboardText("Calc", "A\rB", buttons)),
             QByteArray::fromStdString(d + "Calc\r\n" + d + "A\rB\r\n" + d + "OK   \r\n" + d));
  }

  void ctrlCCopiesAndStaysOpen() {
    QGuiApplication::clipboard()->setText(QStringLiteral("sentinel"));
    TMessageForm dialog("A\rB");
    QByteArray first;
    QByteArray second;
    bool still_open = false;
    bool plain_text = false;
    test::OnModal([&](QWidget* modal) {
      test::PressKey(modal, Qt::Key_C, Qt::ControlModifier);
      first = ClipboardBytes();
      plain_text = QGuiApplication::clipboard()->mimeData()->formats().contains("text/plain");
      test::PressKey(modal, Qt::Key_C, Qt::ControlModifier);
      second = ClipboardBytes();
      QCoreApplication::processEvents();
      still_open = dialog.Visible() && QApplication::activeModalWidget() == modal;
      test::PressKey(modal, Qt::Key_Escape);
    });
    QCOMPARE(dialog.ShowModal(), ModalResult::kOk);
    const std::string d = "---------------------------\r\n";
    const std::string expected =
        d + Application->Title() + "\r\n" + d + "A\rB\r\n" + d + "OK   \r\n" + d;
    QCOMPARE(first, QByteArray::fromStdString(expected));
    QCOMPARE(second, first);
    QVERIFY(plain_text);
    QVERIFY(still_open);
  }

  // A clipboard that cannot be written: the error box, above the dialog,
  // which stays open after it.
  void clipboardFailureShowsTheErrorBox() {
    const ClipboardWriter previous = SetClipboardWriter(
        [](const std::string& /*text*/) { throw Exception(kCannotOpenClipboard); });
    TMessageForm dialog("A\rB");
    QString box_text;
    bool box_above_dialog = false;
    bool open_after_box = false;
    test::OnModal([&](QWidget* modal) {
      test::OnModal(
          [&](QWidget* box_window) {
            auto* box = qobject_cast<QMessageBox*>(box_window);
            if (box == nullptr) return;
            box_text = box->text();
            box_above_dialog = box->parentWidget() == dialog.Window() && dialog.Visible();
            box->button(QMessageBox::Ok)->click();
          },
          modal);
      test::PressKey(modal, Qt::Key_C, Qt::ControlModifier);
      open_after_box = dialog.Visible() && QApplication::activeModalWidget() == modal;
      test::PressKey(modal, Qt::Key_Escape);
    });
    const ModalResult result = dialog.ShowModal();
    SetClipboardWriter(previous);
    QCOMPARE(result, ModalResult::kOk);
    QCOMPARE(box_text, QStringLiteral("Cannot open clipboard."));
    QVERIFY(box_above_dialog);
    QVERIFY(open_after_box);
  }

 private:
  test::ModalTestScope modal_scope_;
};

}  // namespace cecalc

CECALC_SHELL_TEST_MAIN(cecalc::MessageFormTest)
#include "message_form_test.moc"
