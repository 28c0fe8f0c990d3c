// Forms: closing, modal showing, placement, scroll bars, colours, caption.
#include "ui/shell/form.h"

#include <memory>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QWindow>
#include <QtTest>

#include "ui/shell/system_colors.h"
#include "ui/shell/test_support.h"

namespace cecalc {
namespace {

enum class Route { kCloseWindow, kCloseBox, kAltF4, kResultOk };

void Close(TForm& form, Route route) {
  switch (route) {
    case Route::kCloseWindow:
      form.CloseWindow();
      break;
    case Route::kCloseBox:
      test::CloseByCloseBox(form.Window());
      break;
    case Route::kAltF4:
      test::PressKey(form.Window(), Qt::Key_F4, Qt::AltModifier);
      break;
    case Route::kResultOk:
      form.SetModalResult(ModalResult::kOk);
      break;
  }
}

// The visible scroll bars of a window, by orientation.
bool ScrollBarShown(const TForm& form, Qt::Orientation orientation) {
  for (const QScrollBar* bar : form.Window()->findChildren<QScrollBar*>()) {
    if (bar->orientation() == orientation && bar->isVisible()) return true;
  }
  return false;
}

}  // namespace

class FormTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { modal_scope_.Start(); }
  void cleanup() { QVERIFY2(modal_scope_.Finish(), test::kModalLeftOpen); }

  // A form that is not the main form closes by hiding, by every route.
  void closingHides_data() {
    QTest::addColumn<Route>("route");
    QTest::newRow("CloseWindow") << Route::kCloseWindow;
    QTest::newRow("close box") << Route::kCloseBox;
    QTest::newRow("Alt+F4") << Route::kAltF4;
  }
  void closingHides() {
    QFETCH(Route, route);
    TForm form;
    form.SetBounds(40, 40, 200, 120);
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(form.Window()));
    Close(form, route);
    QVERIFY(!form.Visible());
    QVERIFY(Application->MainForm() != &form);
    QVERIFY(!Application->Terminated());
  }

  // A modal form only gets its result; the loop inside ShowModal then ends.
  void closingAModalForm_data() {
    QTest::addColumn<Route>("route");
    QTest::addColumn<ModalResult>("result");
    QTest::newRow("CloseWindow") << Route::kCloseWindow << ModalResult::kCancel;
    QTest::newRow("close box") << Route::kCloseBox << ModalResult::kCancel;
    QTest::newRow("Alt+F4") << Route::kAltF4 << ModalResult::kCancel;
    QTest::newRow("result OK") << Route::kResultOk << ModalResult::kOk;
  }
  void closingAModalForm() {
    QFETCH(Route, route);
    QFETCH(ModalResult, result);
    TForm opener;
    opener.SetBounds(40, 40, 300, 200);
    auto* focused = new QPushButton("focused", opener.ClientArea());
    focused->setGeometry(120, 10, 80, 30);
    auto* other = new QPushButton("other", opener.ClientArea());
    other->setGeometry(10, 10, 80, 30);
    opener.Show();
    QVERIFY(QTest::qWaitForWindowActive(opener.Window()));
    focused->setFocus();

    TForm modal;
    modal.SetBounds(80, 80, 200, 100);
    bool opener_blocked = false;
    test::OnModal([&](QWidget* window) {
      // While it is open nothing else of the program takes input.
      opener_blocked =
          QApplication::activeModalWidget() == window && window == modal.Window() && modal.Modal();
      Close(modal, route);
    });
    QCOMPARE(modal.ShowModal(), result);
    QVERIFY(opener_blocked);
    QVERIFY(!modal.Visible());
    QVERIFY(!modal.Modal());
    QTRY_COMPARE(QApplication::activeWindow(), opener.Window());
    QCOMPARE(QApplication::focusWidget(), focused);
  }

  void boundsAreTheOuterRectangle() {
    TForm form;
    form.SetBounds(224, 174, 696, 480);
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(form.Window()));
    QTRY_COMPARE(form.Window()->frameGeometry(), QRect(224, 174, 696, 480));
  }

  // Controls reaching to (547, 353): scroll bars exactly while the client
  // area is narrower or lower than that.
  void scrollBarsFollowTheControls_data() {
    QTest::addColumn<QSize>("client");
    QTest::addColumn<bool>("auto_scroll");
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<bool>("vertical");
    QTest::newRow("roomy") << QSize(680, 440) << true << false << false;
    QTest::newRow("exact fit") << QSize(547, 353) << true << false << false;
    QTest::newRow("one pixel narrow") << QSize(546, 440) << true << true << false;
    QTest::newRow("one pixel low") << QSize(680, 352) << true << false << true;
    QTest::newRow("small") << QSize(300, 200) << true << true << true;
    QTest::newRow("small, no auto scroll") << QSize(300, 200) << false << false << false;
  }
  void scrollBarsFollowTheControls() {
    QFETCH(QSize, client);
    QFETCH(bool, auto_scroll);
    QFETCH(bool, horizontal);
    QFETCH(bool, vertical);
    TForm form;
    form.SetAutoScroll(auto_scroll);
    auto* right = new QPushButton("right", form.ClientArea());
    right->setGeometry(472, 328, 75, 25);
    auto* lower = new QPushButton("lower", form.ClientArea());
    lower->setGeometry(136, 328, 75, 25);
    // A hidden control counts for nothing.
    auto* hidden = new QPushButton("hidden", form.ClientArea());
    hidden->setGeometry(900, 900, 75, 25);
    hidden->hide();
    form.SetClientSize(client.width(), client.height());
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(form.Window()));
    QCoreApplication::processEvents();
    QCOMPARE(ScrollBarShown(form, Qt::Horizontal), horizontal);
    QCOMPARE(ScrollBarShown(form, Qt::Vertical), vertical);
  }

  void scrollingMovesControlsButKeysDoNotScroll() {
    TForm form;
    auto* right = new QPushButton("right", form.ClientArea());
    right->setGeometry(472, 328, 75, 25);
    form.SetClientSize(300, 200);
    form.Show();
    QVERIFY(QTest::qWaitForWindowActive(form.Window()));
    right->setFocus();
    const QPoint before = right->mapTo(form.Window(), QPoint(0, 0));
    QTest::keyClick(right, Qt::Key_Down);
    QTest::keyClick(right, Qt::Key_PageDown);
    QCoreApplication::processEvents();
    QCOMPARE(right->mapTo(form.Window(), QPoint(0, 0)), before);

    QScrollBar* bar = nullptr;
    for (QScrollBar* candidate : form.Window()->findChildren<QScrollBar*>()) {
      if (candidate->orientation() == Qt::Horizontal) bar = candidate;
    }
    QVERIFY(bar != nullptr);
    bar->setValue(bar->maximum());
    QCOMPARE(right->mapTo(form.Window(), QPoint(0, 0)), before - QPoint(bar->maximum(), 0));
    QCOMPARE(right->pos(), QPoint(472, 328));  // client coordinates stay
  }

  // System colours come from the palette in force when painting, or are
  // fixed where the palette has no such colour.
  void systemColors_data() {
    QTest::addColumn<int>("color");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("clBtnFace") << int{clBtnFace} << QColor(0x11, 0x22, 0x33);
    QTest::newRow("clWindowText") << int{clWindowText} << QColor(0x44, 0x55, 0x66);
    QTest::newRow("clWindow") << int{clWindow} << QColor(0x77, 0x88, 0x99);
    QTest::newRow("clWindowFrame") << int{clWindowFrame} << QColor(0, 0, 0);
    QTest::newRow("clGradientActiveCaption")
        << int{clGradientActiveCaption} << QColor(0xA6, 0xCA, 0xF0);
  }
  void systemColors() {
    QFETCH(int, color);
    QFETCH(QColor, expected);
    const QPalette saved = QApplication::palette();
    QPalette palette = saved;
    palette.setColor(QPalette::Button, QColor(0x11, 0x22, 0x33));
    palette.setColor(QPalette::WindowText, QColor(0x44, 0x55, 0x66));
    palette.setColor(QPalette::Base, QColor(0x77, 0x88, 0x99));
    QApplication::setPalette(palette);
    const QColor resolved = SystemColor(static_cast<NamedColor>(color));
    QApplication::setPalette(saved);
    QCOMPARE(resolved, expected);
  }

  void clientAreaIsPaintedInTheFormColor() {
    TForm form;
    form.SetClientSize(120, 80);
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(form.Window()));
    const auto pixel = [&form] { return form.ClientArea()->grab().toImage().pixelColor(60, 40); };
    QCOMPARE(form.Color(), clBtnFace);
    QCOMPARE(pixel(), SystemColor(clBtnFace));
    form.SetColor(clGradientActiveCaption);
    QCOMPARE(pixel(), SystemColor(clGradientActiveCaption));
  }

  void captionIsShownExactly() {
    TForm form;
    form.SetCaption("碳当量 [*] 100%");
    form.SetClientSize(200, 60);
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(form.Window()));
    QCOMPARE(form.Window()->windowHandle()->title(), QStringLiteral("碳当量 [*] 100%"));
    QCOMPARE(form.Caption(), std::string("碳当量 [*] 100%"));
  }

  void dialogFrameHasFixedSize() {
    TForm form;
    form.SetBorderStyle(BorderStyle::kDialog);
    form.SetClientSize(150, 90);
    QCOMPARE(form.Window()->minimumSize(), QSize(150, 90));
    QCOMPARE(form.Window()->maximumSize(), QSize(150, 90));
    const Qt::WindowFlags flags = form.Window()->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
  }

 private:
  test::ModalTestScope modal_scope_;
};

}  // namespace cecalc

CECALC_SHELL_TEST_MAIN(cecalc::FormTest)
#include "form_test.moc"
