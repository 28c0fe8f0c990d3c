// The arithmetic by which the stored layout is fitted to the screen when the
// window is created. Pure functions, so the figures a user sees at any
// resolution can be checked without that screen.
#pragma once

#include <span>
#include <vector>

#include "ui/layout.h"
#include "ui/shell/mul_div.h"

namespace cecalc {

// The window font's height on a screen of screen_ppi, for a height designed
// at design_ppi. Unchanged where the two agree.
constexpr int ScaledWindowFontHeight(int design_height, int design_ppi, int screen_ppi) {
  if (screen_ppi == design_ppi) return design_height;
  return MulDiv(design_height, screen_ppi, design_ppi);
}

// Point size of a font of the given (negative) pixel height, and back.
constexpr int FontPointSize(int height, int ppi) { return MulDiv(-height, 72, ppi); }
constexpr int FontHeightForPointSize(int point_size, int ppi) {
  return -MulDiv(point_size, ppi, 72);
}

// A control's own font (only the title band has one) after the layout has
// been rescaled by new_text_height / design_text_height: its point size on
// this screen is scaled with the same rounding as the edges.
constexpr int ScaledOwnFontHeight(int height, int screen_ppi, int new_text_height,
                                  int design_text_height) {
  if (new_text_height == design_text_height) return height;
  const int size = MulDiv(FontPointSize(height, screen_ppi), new_text_height, design_text_height);
  return FontHeightForPointSize(size, screen_ppi);
}

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  constexpr int Right() const { return left + width; }
  constexpr int Bottom() const { return top + height; }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// Scales every edge, not the size, so adjacent controls stay adjacent and two
// controls of equal stored width may differ by a pixel afterwards.
constexpr Rect ScaleRect(const Rect& r, int new_text_height, int design_text_height) {
  if (new_text_height == design_text_height) return r;
  const int left = MulDiv(r.left, new_text_height, design_text_height);
  const int top = MulDiv(r.top, new_text_height, design_text_height);
  const int right = MulDiv(r.Right(), new_text_height, design_text_height);
  const int bottom = MulDiv(r.Bottom(), new_text_height, design_text_height);
  return {left, top, right - left, bottom - top};
}

// A flat-bordered field is its font's cell height plus six border heights
// tall (a 3-D edge would take eight).
constexpr int FieldHeight(int cell_height, int border_height) {
  return cell_height + 6 * border_height;
}

// The scroll range of the window: the greatest right and bottom edge of its
// controls, measured from the unscrolled origin.
struct Extent {
  int width = 0;
  int height = 0;
  friend constexpr bool operator==(const Extent&, const Extent&) = default;
};

constexpr Extent ScrollExtent(std::span<const Rect> controls) {
  Extent e;
  for (const Rect& r : controls) {
    if (r.Right() > e.width) e.width = r.Right();
    if (r.Bottom() > e.height) e.height = r.Bottom();
  }
  return e;
}

// What the screen tells creation: its resolution, the height of "0" in the
// window font once that font has been set for this screen, and the font's
// cell height and the border height that size the fields.
struct ScreenMetrics {
  int pixels_per_inch = 96;
  int text_height = 13;
  int field_cell_height = 13;
  int border_height = 1;
};

// One control as created: its rectangle and, for a control with a font of its
// own, that font's height on this screen (0 where it takes the window's).
struct PlacedControl {
  Rect rect;
  int own_font_height = 0;
};

using PlacedControls = std::vector<PlacedControl>;

// The controls of a stored layout (the rows after the window's) placed on
// this screen, in row order.
PlacedControls PlaceControls(std::span<const LayoutRow> layout, const ScreenMetrics& screen);

}  // namespace cecalc
