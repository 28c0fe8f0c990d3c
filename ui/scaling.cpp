#include "ui/scaling.h"

#include <cassert>

namespace cecalc {

PlacedControls PlaceControls(std::span<const LayoutRow> layout, const ScreenMetrics& screen) {
  assert(!layout.empty() && layout[kWindowRow].kind == ControlKind::kWindow);
  const int design_text_height = layout[kWindowRow].text_height;
  PlacedControls placed(layout.size() - 1);
  for (std::size_t i = 1; i < layout.size(); ++i) {
    const LayoutRow& row = layout[i];
    PlacedControl& out = placed[i - 1];
    out.rect = ScaleRect({row.left, row.top, row.width, row.height}, screen.text_height,
                         design_text_height);
    // A field's stored height is only what its font gave when the layout was
    // made; the font on this screen decides.
    if (row.kind == ControlKind::kEdit) {
      out.rect.height = FieldHeight(screen.field_cell_height, screen.border_height);
    }
    if (row.font) {
      out.own_font_height = ScaledOwnFontHeight(row.font->height, screen.pixels_per_inch,
                                                screen.text_height, design_text_height);
    }
  }
  return placed;
}

}  // namespace cecalc
