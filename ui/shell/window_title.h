// The title a window gives the window manager.
#pragma once

class QWidget;

namespace cecalc {

// Makes an empty title reach the window manager as an empty title. Qt puts
// the program's name in its place, so on X11 the window's name properties
// are written again, empty, whenever the window is shown or its title
// changes. Other platforms are left as Qt makes them. The watch lives as
// long as window.
void KeepEmptyTitleEmpty(QWidget* window);

}  // namespace cecalc
