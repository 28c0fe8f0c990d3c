#include "ui/shell/test_support.h"

#include <memory>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QWindow>

namespace cecalc::test {
namespace {

constexpr std::chrono::milliseconds kPollInterval(10);
constexpr std::chrono::seconds kGiveUpAfter(15);

std::vector<QPointer<QTimer>>& PendingActions() {
  static std::vector<QPointer<QTimer>> pending;
  return pending;
}

}  // namespace

void OnModal(std::function<void(QWidget* modal)> action, const QWidget* other_than) {
  auto* poll = new QTimer(qApp);
  poll->setInterval(kPollInterval);
  const QDeadlineTimer deadline(kGiveUpAfter);
  QObject::connect(
      poll, &QTimer::timeout, poll, [poll, other_than, deadline, action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        const bool ready = modal != nullptr && modal != other_than && modal->isVisible() &&
                           modal->isActiveWindow() && modal->windowHandle() != nullptr &&
                           modal->windowHandle()->isExposed();
        if (!ready && !deadline.hasExpired()) return;
        poll->stop();
        poll->deleteLater();
        if (ready) action(modal);
      });
  PendingActions().emplace_back(poll);
  poll->start();
}

void CancelModalActions() {
  for (const QPointer<QTimer>& poll : PendingActions()) {
    if (poll != nullptr) {
      poll->stop();
      poll->deleteLater();
    }
  }
  PendingActions().clear();
}

void PressKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QWidget* target = window->focusWidget() != nullptr ? window->focusWidget() : window;
  QTest::keyClick(target, key, modifiers);
}

void CloseByCloseBox(QWidget* window) {
  // What the window manager sends when the close box is clicked.
  QCloseEvent close;
  QCoreApplication::sendEvent(window->windowHandle(), &close);
}

ModalWatchdog::ModalWatchdog(std::chrono::milliseconds limit) {
  limit_.setSingleShot(true);
  limit_.setInterval(limit);
  QObject::connect(&limit_, &QTimer::timeout, [this] {
    fired_ = true;
    closer_.start();
  });
  closer_.setInterval(std::chrono::milliseconds(100));
  QObject::connect(&closer_, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  limit_.start();
}

ModalWatchdog::~ModalWatchdog() {
  limit_.stop();
  closer_.stop();
}

}  // namespace cecalc::test
