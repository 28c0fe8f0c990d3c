// Keeps a top-level window where it was placed: the user can resize,
// maximise and minimise it, but not move it.
//
// The window manager is not asked to leave moving out of its functions (the
// Motif hints can say so): managers that honour that hint take maximising
// away with it. Where the window manager moves the window, it is put back
// once the move has come to rest, so a drag visibly ends where it began.
//
// Not done: a window manager that keeps overriding the place (a tiling one)
// is given up on after a few attempts rather than fought forever; it is
// tried again only after a quiet spell.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QTimer>

class QWidget;

namespace cecalc {

class FixedPosition : public QObject {
  Q_OBJECT

 public:
  // How long a move must have rested before the window is put back, so one
  // drag gives one correction rather than one per step.
  static constexpr int kSettleMs = 100;
  // At most this many corrections within kBurstMs; more means the window
  // manager insists, and its placement stands.
  static constexpr int kMaxCorrectionsPerBurst = 3;
  static constexpr int kBurstMs = 2000;

  // Keeps window at place (its frame's top-left corner, screen coordinates).
  // The object is a child of window and lives as long as it.
  FixedPosition(QWidget* window, QPoint place);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Restore();

  QWidget* window_;
  QPoint place_;
  QTimer settle_;
  QElapsedTimer since_burst_start_;
  int corrections_in_burst_ = 0;
};

}  // namespace cecalc
