// The system colours a form and its controls are painted in.
//
// A form stores a colour by name; the name is looked up each time something
// is painted, so a change of the desktop's palette shows at the next repaint.
#pragma once

#include <QColor>

namespace cecalc {

// The system colours the program uses, numbered as the system colour indices
// the stored layouts were written against.
enum NamedColor : int {
  clWindow = 5,                  // background of edit fields
  clWindowFrame = 6,             // thin frame lines
  clWindowText = 8,              // text in windows and edit fields
  clBtnFace = 15,                // face of buttons, background of forms
  clGradientActiveCaption = 27,  // the colour an active title bar shades toward
};

// The colour a system colour stands for right now: the application palette's
// colour where the palette has a matching role (clBtnFace: Button,
// clWindowText: WindowText, clWindow: Base), otherwise a fixed default
// (clWindowFrame black, clGradientActiveCaption light blue #A6CAF0).
QColor SystemColor(NamedColor color);

}  // namespace cecalc
