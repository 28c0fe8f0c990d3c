// A window that must stay where it was placed, against programmatic and
// window-manager moves.
#include "ui/fixed_position.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>

#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace cecalc {
namespace {

constexpr QPoint kPlace(224, 174);

// A window like the main one: shown at its place, kept there.
struct PinnedWindow {
  PinnedWindow() {
    widget.resize(300, 200);
    widget.move(kPlace);
    new FixedPosition(&widget, kPlace);
    widget.show();
  }
  QWidget widget;
};

// The _MOTIF_WM_HINTS of a window as 32-bit words; empty if it has none.
std::vector<std::uint32_t> MotifHints(QWidget& w) {
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11) return {};
  xcb_connection_t* c = x11->connection();
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, 15, "_MOTIF_WM_HINTS"), nullptr);
  if (!atom) return {};
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      c, xcb_get_property(c, 0, static_cast<xcb_window_t>(w.winId()), atom->atom, atom->atom, 0, 5),
      nullptr);
  std::free(atom);
  std::vector<std::uint32_t> words;
  if (reply && reply->format == 32) {
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    words.assign(v, v + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return words;
}

class FixedPositionTest : public QObject {
  Q_OBJECT

 private slots:
  void MoveAttemptIsUndone() {
    PinnedWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.widget));
    QTRY_COMPARE(w.widget.pos(), kPlace);
    w.widget.move(400, 300);
    QTRY_COMPARE_WITH_TIMEOUT(w.widget.pos(), kPlace, 3000);
    // Twice, some time apart: the window manager is not given up on for a
    // user who tries again.
    QTest::qWait(FixedPosition::kBurstMs + 100);
    w.widget.move(10, 10);
    QTRY_COMPARE_WITH_TIMEOUT(w.widget.pos(), kPlace, 3000);
  }

  void ResizingKeepsThePlace() {
    PinnedWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.widget));
    w.widget.resize(500, 400);
    QTest::qWait(FixedPosition::kSettleMs * 3);
    QCOMPARE(w.widget.pos(), kPlace);
    QCOMPARE(w.widget.size(), QSize(500, 400));
  }

  // Something that moves the window away whenever it comes back is given a
  // few corrections, not an endless fight.
  void InsistentMoverWinsAfterAFewCorrections() {
    PinnedWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.widget));
    QTRY_COMPARE(w.widget.pos(), kPlace);
    int returns = 0;
    struct Mover : QObject {
      QWidget* target;
      int* returns;
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Move && target->pos() == kPlace) {
          ++*returns;
          QTimer::singleShot(0, target, [t = target] { t->move(500, 500); });
        }
        return false;
      }
    } mover;
    mover.target = &w.widget;
    mover.returns = &returns;
    w.widget.installEventFilter(&mover);
    w.widget.move(500, 500);
    QTest::qWait(FixedPosition::kBurstMs / 2);
    w.widget.removeEventFilter(&mover);
    QCOMPARE(returns, FixedPosition::kMaxCorrectionsPerBurst);
    QCOMPARE(w.widget.pos(), QPoint(500, 500));
  }

  // Window managers that honour the Motif hints take maximising away with
  // Move, so no function is taken out of them: where the window has Motif
  // hints at all, they either leave the functions to the window manager or
  // offer every one.
  void WindowManagerKeepsEveryFunction() {
    if (QGuiApplication::platformName() != u"xcb") QSKIP("needs an X server");
    PinnedWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.widget));
    const std::vector<std::uint32_t> hints = MotifHints(w.widget);
    if (hints.size() < 2 || !(hints[0] & 1u)) return;  // no functions given
    constexpr std::uint32_t kAll = 1u << 0;
    constexpr std::uint32_t kEach = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5);
    // "All" lists the ones taken away; otherwise those given are listed.
    const bool every_one =
        (hints[1] & kAll) ? (hints[1] & kEach) == 0 : (hints[1] & kEach) == kEach;
    QVERIFY2(every_one, qPrintable(QString::number(hints[1], 16)));
  }
};

}  // namespace
}  // namespace cecalc

QTEST_MAIN(cecalc::FixedPositionTest)
#include "fixed_position_test.moc"
