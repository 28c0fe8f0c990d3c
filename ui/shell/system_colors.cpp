#include "ui/shell/system_colors.h"

#include <QGuiApplication>
#include <QPalette>

namespace cecalc {
namespace {

struct SystemColorEntry {
  NamedColor color;
  // The palette role that means the same thing, or NoRole where the palette
  // has none; the fallback is then used.
  QPalette::ColorRole role;
  // Used where there is no role: the value of the classic desktop scheme.
  QRgb fallback;
};

constexpr SystemColorEntry kSystemColors[] = {
    {clWindow, QPalette::Base, 0xFFFFFFFF},
    {clWindowFrame, QPalette::NoRole, 0xFF000000},
    {clWindowText, QPalette::WindowText, 0xFF000000},
    {clBtnFace, QPalette::Button, 0xFFD4D0C8},
    {clGradientActiveCaption, QPalette::NoRole, 0xFFA6CAF0},
};

}  // namespace

QColor SystemColor(NamedColor color) {
  for (const SystemColorEntry& entry : kSystemColors) {
    if (entry.color != color) continue;
    if (entry.role == QPalette::NoRole) return QColor::fromRgb(entry.fallback);
    return QGuiApplication::palette().color(QPalette::Active, entry.role);
  }
  // Only the enumerators above exist; a value cast from elsewhere gets the
  // form colour rather than an invalid one.
  return QGuiApplication::palette().color(QPalette::Active, QPalette::Button);
}

}  // namespace cecalc
