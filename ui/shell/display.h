// The display the program's windows go to, settled before Qt starts: Qt
// ends the process when its platform cannot open a display, which gives a
// user a core dump instead of a reason.
#pragma once

#include <stdexcept>
#include <string>

namespace cecalc {

// What start-up knows about the session. Empty texts are unset variables.
struct DisplaySession {
  std::string chosen_platform;  // QT_QPA_PLATFORM, or a -platform argument
  std::string x_display;        // DISPLAY
  std::string wayland_display;  // WAYLAND_DISPLAY
  bool x_server_reachable = false;
};

enum class DisplayChoice {
  kAsChosen,   // the user's platform, or Qt's own default
  kX11,        // Qt's xcb platform
  kNoDisplay,  // nothing to show a window on
};

// The fixed place of the main window needs X11, so an X server is preferred
// where there is one (on a Wayland session that is XWayland), unless the
// user chose a platform. Without an X server a Wayland session is left to
// Qt; without either there is no display. A user who chose xcb without an
// X server has none either.
DisplayChoice ChooseDisplay(const DisplaySession& session);

// The session of this process, with a connection attempt to the X server
// DISPLAY names.
DisplaySession CurrentDisplaySession(int argc, char** argv);

// Raised by the application's start when there is no display; its what()
// is the one line the program prints before it exits with code 1.
class NoDisplayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// That line for the program called program_name.
std::string NoDisplayMessage(const std::string& program_name, const DisplaySession& session);

}  // namespace cecalc
