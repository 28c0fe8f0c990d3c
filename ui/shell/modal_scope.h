// Shared by the shell's modal windows (the error box, modal forms).
#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace cecalc {

// Remembers the active window and its focused control when a modal window
// opens, and makes them active and focused again when it has closed. Qt
// would pick some window to activate on its own; the program's rule is that
// it is the one that was active.
class ModalScope {
 public:
  ModalScope()
      : active_(QApplication::activeWindow()),
        focus_(active_ != nullptr ? active_->focusWidget() : nullptr) {}
  ~ModalScope() {
    if (active_ == nullptr || !active_->isVisible()) return;
    active_->activateWindow();
    if (focus_ != nullptr) focus_->setFocus(Qt::ActiveWindowFocusReason);
  }
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

  // The window that was active when the modal window opened, if any.
  QWidget* ActiveWindow() const { return active_; }

 private:
  QPointer<QWidget> active_;
  QPointer<QWidget> focus_;
};

}  // namespace cecalc
