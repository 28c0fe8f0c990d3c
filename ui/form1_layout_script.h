// The main window's stored layout as the page reads it: web/form1_layout.js,
// one row of the table in ui/form1_layout.h per line. The page builds its
// window from that file; a test writes the file's text from the table here
// and requires the committed file to be the same, so the two cannot drift.
#pragma once

#include <string>

namespace cecalc {

std::string Form1LayoutScript();

}  // namespace cecalc
