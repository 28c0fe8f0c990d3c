#include "ui/shell/form.h"

#include <algorithm>

#include <QCloseEvent>
#include <QEvent>
#include <QEventLoop>
#include <QIcon>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "ui/shell/application.h"
#include "ui/shell/modal_scope.h"
#include "ui/shell/qt_text.h"
#include "ui/shell/window_title.h"

namespace cecalc {

// The client area: paints the form's colour and keeps its minimum size at
// the extent of its visible controls, which is what makes the scroll area
// around it show scroll bars when the window is smaller.
class FormClient final : public QWidget {
  Q_OBJECT

 public:
  FormClient() = default;

  void SetColor(NamedColor color) {
    color_ = color;
    update();
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.fillRect(event->rect(), SystemColor(color_));
  }

  bool event(QEvent* event) override {
    if (event->type() == QEvent::ChildAdded) {
      QObject* child = static_cast<QChildEvent*>(event)->child();
      if (child->isWidgetType()) child->installEventFilter(this);
      UpdateExtent();
    } else if (event->type() == QEvent::ChildRemoved) {
      UpdateExtent();
    }
    return QWidget::event(event);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
        if (watched->parent() == this) UpdateExtent();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  void UpdateExtent() {
    int right = 0;
    int bottom = 0;
    for (const QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (control->isHidden()) continue;
      const QRect bounds = control->geometry();
      right = std::max(right, bounds.x() + bounds.width());
      bottom = std::max(bottom, bounds.y() + bounds.height());
    }
    setMinimumSize(right, bottom);
  }

  NamedColor color_ = clBtnFace;
};

namespace {

// Scrolls the client area but leaves the keys to the controls and the form:
// an arrow key no control takes scrolls nothing.
class FormScrollArea final : public QScrollArea {
  Q_OBJECT

 public:
  explicit FormScrollArea(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
};

}  // namespace

class FormWindow final : public QWidget {
  Q_OBJECT

 public:
  explicit FormWindow(TForm* form) : QWidget(nullptr, Qt::Window), form_(form) {
    scroll_ = new FormScrollArea(this);
    client_ = new FormClient;
    scroll_->setWidget(client_);
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, [this] {
      if (form_ != nullptr) form_->FrameSettled();
    });
  }

  // How long the window's geometry must have rested after a return to the
  // normal state before a frame learnt meanwhile is fitted to.
  static constexpr int kSettleMs = 100;
  // Starts (or restarts) that wait.
  void AwaitSettledFrame() { settle_.start(); }

  FormClient* Client() const { return client_; }
  QScrollArea* Scroll() const { return scroll_; }
  // The form is going away; no event may reach it any more.
  void Detach() { form_ = nullptr; }

 protected:
  void closeEvent(QCloseEvent* event) override {
    // The form decides: it hides itself, or for the main form asks the loop
    // to end while the window stays up.
    event->ignore();
    if (form_ != nullptr) form_->Close();
  }

  void resizeEvent(QResizeEvent* event) override {
    scroll_->setGeometry(rect());
    QWidget::resizeEvent(event);
  }

  bool event(QEvent* event) override {
    const bool result = QWidget::event(event);
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::WindowActivate:
      case QEvent::WindowStateChange:
        if (form_ != nullptr) form_->CheckFrameMargins();
        break;
      default:
        break;
    }
    return result;
  }

 private:
  TForm* form_;
  FormScrollArea* scroll_;
  FormClient* client_;
  QTimer settle_;
};

TForm::TForm() {
  Application->Initialize();
  window_ = std::make_unique<FormWindow>(this);
  client_ = window_->Client();
  KeepEmptyTitleEmpty(window_.get());
}

TForm::~TForm() {
  Application->FormDestroyed(this);
  window_->Detach();
  window_.reset();
}

void TForm::SetBounds(int left, int top, int width, int height) {
  outer_size_ = QSize(width, height);
  window_->move(left, top);
  fitted_frame_ = FrameMargins();
  window_->resize(width - fitted_frame_.left() - fitted_frame_.right(),
                  height - fitted_frame_.top() - fitted_frame_.bottom());
}

void TForm::SetClientSize(int width, int height) {
  outer_size_ = QSize();
  if (border_style_ == BorderStyle::kDialog) {
    window_->setFixedSize(width, height);
  } else {
    window_->resize(width, height);
  }
}

QSize TForm::ClientSize() const { return window_->size(); }

void TForm::SetBorderStyle(BorderStyle style) {
  border_style_ = style;
  const bool visible = window_->isVisible();
  if (style == BorderStyle::kDialog) {
    window_->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // A dialog frame has no icon: a null one of its own keeps the program's
    // out of its title bar.
    window_->setWindowIcon(QIcon());
    window_->setFixedSize(window_->size());
  } else {
    window_->setWindowFlags(Qt::Window);
    window_->setMinimumSize(0, 0);
    window_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  // Changing the flags hides a window.
  if (visible) window_->show();
}

void TForm::SetCaption(const std::string& caption) {
  caption_ = caption;
  window_->setWindowTitle(WindowTitleText(caption));
}

std::string TForm::Caption() const { return caption_; }

void TForm::SetColor(NamedColor color) {
  color_ = color;
  client_->SetColor(color);
}

void TForm::SetAutoScroll(bool on) {
  auto_scroll_ = on;
  const Qt::ScrollBarPolicy policy = on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
  window_->Scroll()->setHorizontalScrollBarPolicy(policy);
  window_->Scroll()->setVerticalScrollBarPolicy(policy);
}

QWidget* TForm::ClientArea() const { return client_; }

QWidget* TForm::Window() const { return window_.get(); }

QObject* TForm::GuardContext() const { return window_.get(); }

void TForm::Show() {
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void TForm::ShowMaximized() {
  window_->showMaximized();
  window_->raise();
  window_->activateWindow();
}

void TForm::ShowMinimized() { window_->showMinimized(); }

void TForm::Hide() { window_->hide(); }

bool TForm::Visible() const { return window_->isVisible(); }

void TForm::CloseWindow() { Close(); }

void TForm::Close() {
  if (modal_) {
    SetModalResult(ModalResult::kCancel);
    return;
  }
  // No close query and no close handler: the form may close, and closing
  // means hiding, except that the main form's closing is the program's end.
  if (Application->MainForm() == this) {
    Application->RequestTerminate();
    return;
  }
  Hide();
}

ModalResult TForm::ShowModal() {
  ModalScope scope;
  modal_ = true;
  modal_result_ = ModalResult::kNone;
  window_->setWindowModality(Qt::ApplicationModal);
  // A window manager keeps a transient window above the one it belongs to.
  window_->winId();
  QWindow* handle = window_->windowHandle();
  if (handle != nullptr && scope.ActiveWindow() != nullptr) {
    handle->setTransientParent(scope.ActiveWindow()->windowHandle());
  }
  Show();

  QEventLoop loop;
  end_modal_loop_ = [&loop] { loop.exit(); };
  // The loop also ends when the application's quit request is taken (it
  // ends every loop), and returns at once if that has already happened.
  if (!Application->Terminated()) loop.exec(QEventLoop::DialogExec);
  end_modal_loop_ = nullptr;

  const ModalResult result =
      modal_result_ == ModalResult::kNone ? ModalResult::kCancel : modal_result_;
  Hide();
  window_->setWindowModality(Qt::NonModal);
  if (handle != nullptr) handle->setTransientParent(nullptr);
  modal_ = false;
  modal_result_ = ModalResult::kNone;
  return result;
}

void TForm::SetModalResult(ModalResult result) {
  if (result == ModalResult::kNone) return;
  modal_result_ = result;
  if (end_modal_loop_) end_modal_loop_();
}

void TForm::RunGuarded(const std::function<void()>& handler) { cecalc::RunGuarded(this, handler); }

QMargins TForm::FrameMargins() const {
  const QWindow* handle = window_->windowHandle();
  return handle != nullptr ? handle->frameMargins() : QMargins();
}

void TForm::CheckFrameMargins() {
  const QMargins frame = FrameMargins();
  const bool normal = InNormalState();
  if (frame != known_frame_) {
    known_frame_ = frame;
    // A frame learnt while maximised or minimised (a window started so
    // learns its first one then) is fitted to once the window is back.
    if (!normal) refit_pending_ = true;
    FrameMarginsChanged();
  }
  checked_size_ = window_->size();
  // The way back can bring the new state before the frame that goes with it
  // (openbox does): the fit waits until the geometry has come to rest.
  if (refit_pending_ && normal) window_->AwaitSettledFrame();
}

void TForm::FrameSettled() {
  if (!refit_pending_ || !InNormalState()) return;
  refit_pending_ = false;
  known_frame_ = FrameMargins();
  FrameMarginsChanged();
}

bool TForm::InNormalState() const {
  return (window_->windowState() &
          (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) == 0;
}

void TForm::FrameMarginsChanged() {
  if (!outer_size_.isValid()) return;
  // A maximised window's frame is the window manager's (often thinner, or
  // none); resizing it would end the maximised state. Restoring brings the
  // frame back, and with it the fit. The new size can come before the new
  // state (openbox sends the geometry first), so a frame that changes
  // together with the window's size is the window manager's layout too.
  if (!InNormalState()) return;
  if (checked_size_.isValid() && window_->size() != checked_size_) return;
  const QMargins frame = FrameMargins();
  if (frame == fitted_frame_) return;
  fitted_frame_ = frame;
  window_->resize(outer_size_.width() - frame.left() - frame.right(),
                  outer_size_.height() - frame.top() - frame.bottom());
}

}  // namespace cecalc

#include "form.moc"
