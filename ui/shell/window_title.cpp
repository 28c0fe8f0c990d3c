#include "ui/shell/window_title.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QWidget>

namespace cecalc {
namespace {

xcb_atom_t InternAtom(xcb_connection_t* connection, std::string_view name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
      nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

void WriteEmptyName(QWidget& window) {
  if (QGuiApplication::platformName() != u"xcb" || !window.testAttribute(Qt::WA_WState_Created)) {
    return;
  }
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (connection == nullptr) return;
  const auto id = static_cast<xcb_window_t>(window.winId());
  const xcb_atom_t utf8 = InternAtom(connection, "UTF8_STRING");
  for (std::string_view name : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"}) {
    const xcb_atom_t atom = InternAtom(connection, name);
    if (atom != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE) {
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom, utf8, 8, 0, nullptr);
    }
  }
  for (xcb_atom_t atom : {xcb_atom_t{XCB_ATOM_WM_NAME}, xcb_atom_t{XCB_ATOM_WM_ICON_NAME}}) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom, XCB_ATOM_STRING, 8, 0,
                        nullptr);
  }
  xcb_flush(connection);
}

class EmptyTitleWatch final : public QObject {
 public:
  explicit EmptyTitleWatch(QWidget* window) : QObject(window), window_(window) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Both arrive after Qt has written the name: it does so when it creates
    // the native window, before the first show event, and before it sends
    // the title change.
    if (watched == window_ &&
        (event->type() == QEvent::Show || event->type() == QEvent::WindowTitleChange) &&
        window_->windowTitle().isEmpty()) {
      WriteEmptyName(*window_);
    }
    return false;
  }

 private:
  QWidget* window_;
};

}  // namespace

void KeepEmptyTitleEmpty(QWidget* window) { new EmptyTitleWatch(window); }

}  // namespace cecalc
