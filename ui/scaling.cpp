#include "ui/scaling.h"

namespace cecalc {

PlacedControls PlaceControls(std::span<const LayoutRow, kForm1RowCount> layout,
                             const ScreenMetrics& screen) {
  const int design_text_height = layout[kWindowRow].text_height;
  PlacedControls placed{};
  for (std::size_t i = 1; i < kForm1RowCount; ++i) {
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
