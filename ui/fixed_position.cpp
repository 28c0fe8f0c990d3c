#include "ui/fixed_position.h"

#include <xcb/xcb.h>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace cecalc {

namespace {

bool InNormalState(const QWidget& window) {
  return !(window.windowState() &
           (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

// The Motif hints' layout: flags, functions, decorations, input mode,
// status, each 32 bits.
constexpr std::uint32_t kMwmHintsFunctions = 1u << 0;
constexpr std::uint32_t kMwmFuncAll = 1u << 0;
constexpr std::uint32_t kMwmFuncResize = 1u << 1;
constexpr std::uint32_t kMwmFuncMove = 1u << 2;
constexpr std::uint32_t kMwmFuncMinimize = 1u << 3;
constexpr std::uint32_t kMwmFuncMaximize = 1u << 4;
constexpr std::uint32_t kMwmFuncClose = 1u << 5;

// xcb hands each reply over in memory from malloc, for the caller to free.
struct FreeReply {
  void operator()(void* reply) const noexcept { std::free(reply); }
};
template <class Reply>
using XcbReply = std::unique_ptr<Reply, FreeReply>;

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      c,
      xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::char_traits<char>::length(name)), name),
      nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace

FixedPosition::FixedPosition(QWidget* window, QPoint place)
    : QObject(window), window_(window), place_(place) {
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMs);
  connect(&settle_, &QTimer::timeout, this, &FixedPosition::Restore);
  window_->installEventFilter(this);
}

bool FixedPosition::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return false;
  switch (event->type()) {
    case QEvent::Move:
      // Maximising moves the window legitimately; restoring brings it back
      // (and if the window manager restores it elsewhere, that is a move).
      if (window_->isVisible() && InNormalState(*window_) && window_->pos() != place_) {
        settle_.start();
      } else {
        settle_.stop();
      }
      break;
    case QEvent::Show:
      ForbidMoveOnX11();
      break;
    default:
      break;
  }
  return false;
}

void FixedPosition::Restore() {
  if (!window_->isVisible() || !InNormalState(*window_) || window_->pos() == place_) return;
  if (!since_burst_start_.isValid() || since_burst_start_.elapsed() > kBurstMs) {
    since_burst_start_.start();
    corrections_in_burst_ = 0;
  }
  if (++corrections_in_burst_ > kMaxCorrectionsPerBurst) return;
  window_->move(place_);
}

void FixedPosition::ForbidMoveOnX11() {
  // Only where the window really is on an X server: other platforms (the
  // offscreen one among them) may still answer for X11 without a connection.
  if (QGuiApplication::platformName() != u"xcb" || window_->windowHandle() == nullptr) return;
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr;
  if (c == nullptr) return;
  const auto window = static_cast<xcb_window_t>(window_->winId());
  const xcb_atom_t hints_atom = Atom(c, "_MOTIF_WM_HINTS");
  if (hints_atom == XCB_ATOM_NONE) return;

  // Keep what Qt wrote for the frame (decorations in particular) and take
  // only moving out of the functions offered.
  std::array<std::uint32_t, 5> hints{};
  const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, hints_atom, hints_atom, 0, hints.size()), nullptr));
  if (reply && reply->format == 32) {
    const int n = xcb_get_property_value_length(reply.get()) / 4;
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    for (int i = 0; i < n && i < int(hints.size()); ++i) hints[std::size_t(i)] = values[i];
  }
  std::uint32_t& flags = hints[0];
  std::uint32_t& functions = hints[1];
  if ((flags & kMwmHintsFunctions) == 0 || (functions & kMwmFuncAll) != 0) {
    functions = kMwmFuncResize | kMwmFuncMinimize | kMwmFuncMaximize | kMwmFuncClose;
  }
  flags |= kMwmHintsFunctions;
  functions &= ~kMwmFuncMove;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, hints_atom, hints_atom, 32, hints.size(),
                      hints.data());
  xcb_flush(c);
}

}  // namespace cecalc
