#include "ui/shell/display.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>

namespace cecalc {
namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

bool CanConnect(const std::string& display) {
  if (display.empty()) return false;
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  const bool connected = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return connected;
}

// Qt reads "-platform name" (also with two dashes) from the command line.
std::string PlatformArgument(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "-platform" || argument == "--platform") return argv[i + 1];
  }
  return {};
}

}  // namespace

DisplayChoice ChooseDisplay(const DisplaySession& session) {
  if (!session.chosen_platform.empty()) {
    const bool x11 = session.chosen_platform == "xcb";
    return x11 && !session.x_server_reachable ? DisplayChoice::kNoDisplay
                                              : DisplayChoice::kAsChosen;
  }
  if (session.x_server_reachable) return DisplayChoice::kX11;
  if (!session.wayland_display.empty()) return DisplayChoice::kAsChosen;
  return DisplayChoice::kNoDisplay;
}

DisplaySession CurrentDisplaySession(int argc, char** argv) {
  DisplaySession session;
  session.chosen_platform = PlatformArgument(argc, argv);
  if (session.chosen_platform.empty()) session.chosen_platform = Variable("QT_QPA_PLATFORM");
  session.x_display = Variable("DISPLAY");
  session.wayland_display = Variable("WAYLAND_DISPLAY");
  // Only where the answer matters: a user's own platform other than xcb
  // needs no X server.
  if (session.chosen_platform.empty() || session.chosen_platform == "xcb") {
    session.x_server_reachable = CanConnect(session.x_display);
  }
  return session;
}

std::string NoDisplayMessage(const std::string& program_name, const DisplaySession& session) {
  const std::string reason = session.x_display.empty()
                                 ? std::string("DISPLAY is not set")
                                 : "no X server answers at DISPLAY=" + session.x_display;
  return program_name + ": no display to open the window on (" + reason +
         "); cecalc-cli calculates without one";
}

}  // namespace cecalc
