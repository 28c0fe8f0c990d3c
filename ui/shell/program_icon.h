// The program icon: what the task bar shows for the program and what every
// window without an icon of its own carries in its title bar.
#pragma once

#include <QIcon>

namespace cecalc {

// Where the executable carries its icon: one PNG per size, any names, as a
// Qt resource compiled into the program (the window program's build does it).
inline constexpr const char* kProgramIconResource = ":/cecalc/icon";

// Every size found there, or an empty icon when the executable carries
// none, as the test programs do.
QIcon ProgramIcon();

}  // namespace cecalc
