// What a stored form layout is made of: one row for the window, then one
// for each control, every property that differs from the controls' defaults.
// The form loader and the scaling read any table of these rows; the main
// window's table (form1_layout.h) is one of them.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "ui/shell/system_colors.h"

namespace cecalc {

enum class ControlKind { kWindow, kLabel, kEdit, kButton };

// Where a label's caption stands vertically inside its rectangle.
enum class TextLayout { kTop, kCenter };

// The click handlers a button can be wired to, by the names the forms give
// them.
enum class ClickHandler { kNone, kButton1Click, kButton2Click };

// Character sets a font is requested with.
inline constexpr int kAnsiCharset = 0;
inline constexpr int kDefaultCharset = 1;

struct StoredFont {
  std::string_view name{};  // face name, UTF-8
  // Negative: the character height in pixels without internal leading, at
  // the layout's pixels per inch (-11 is 8 points at 96).
  int height = 0;
  bool bold = false;
  int charset = kDefaultCharset;
  NamedColor color = clWindowText;

  friend constexpr bool operator==(const StoredFont&, const StoredFont&) = default;
};

inline constexpr int kNoTabOrder = -1;

// One row: the window itself or one control. Fields not stored for a row keep
// the default written here, which is the control's own default.
struct LayoutRow {
  std::string_view name{};
  ControlKind kind = ControlKind::kLabel;
  // Controls: client coordinates of the window. The window: its outer
  // rectangle (frame and title bar included) in screen coordinates.
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::string_view caption{};  // UTF-8; empty where none is stored
  int tab_order = kNoTabOrder;
  // A control takes the window's font and colour unless it has its own.
  std::optional<StoredFont> font{};
  std::optional<NamedColor> color{};
  TextLayout layout = TextLayout::kTop;
  // Reads left to right whatever reading order the window has.
  bool force_left_to_right = false;
  bool auto_size = true;  // labels: shrink or grow to the caption
  bool ctl3d = true;      // fields: sunken 3-D edge instead of a flat line
  std::string_view ime_name{};
  ClickHandler on_click = ClickHandler::kNone;
  // Window only: the resolution the layout was designed at and the height
  // of "0" in the window font there; creation scales from these.
  int pixels_per_inch = 0;
  int text_height = 0;
  // Window only: custom alignment, which makes the window ignore the
  // system's move command.
  bool align_custom = false;
};

// A layout's first row is the window itself, the controls follow in
// creation order.
inline constexpr std::size_t kWindowRow = 0;

// The window font where a window row stores none.
inline constexpr StoredFont kWindowFont{
    .name = "MS Sans Serif", .height = -11, .charset = kDefaultCharset};

}  // namespace cecalc
