// The main window.
//
// For now only the window itself: caption, place and size. Its labels,
// fields and buttons with their two handlers come next and replace this
// file.
#pragma once

#include "ui/shell/form.h"

namespace cecalc {

class TForm1 : public TForm {
 public:
  TForm1();
};

// The one main window, created by the entry point.
extern TForm1* Form1;

}  // namespace cecalc
