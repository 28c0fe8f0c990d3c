// The ways into the weldability window: F2 in the calculator window (a key
// the calculator does not use), which opens it with the calculator's twelve
// fields, and `cecalc --weldability`, which starts the program with it
// alone. The calculator window itself is left as it is: the key is a
// shortcut on its window, installed from outside the form.
#pragma once

#include <QKeySequence>

namespace cecalc {

class TForm1;
class WeldabilityWindow;

// The calculator's key for the weldability window.
inline constexpr Qt::Key kWeldabilityKey = Qt::Key_F2;

// Makes F2 in form's window open the weldability window with its fields.
void InstallWeldabilityKey(TForm1& form);

// Opens the one weldability window (creating it the first time), with the
// contents of form's fields where form is given, and raises it. While the
// calculator window is hidden, closing it ends the program.
WeldabilityWindow* OpenWeldability(TForm1* form);

// The window, or null before it was opened.
WeldabilityWindow* TheWeldabilityWindow();

// Destroys the window; the entry point calls it before the shell shuts down.
void CloseWeldability();

}  // namespace cecalc
