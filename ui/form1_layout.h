// The main window's stored layout: every property that differs from the
// controls' defaults, as it was designed at 96 pixels per inch. Creation reads
// it row by row; nothing else in the program holds a position, a size or a
// caption of the window.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "ui/layout.h"

namespace cecalc {

inline constexpr std::string_view kFieldImeName = "中文 (简体) - 智能 ABC";

namespace layout_detail {

constexpr LayoutRow Label(std::string_view name, int left, int top, int width, int height,
                          std::string_view caption) {
  return {.name = name,
          .kind = ControlKind::kLabel,
          .left = left,
          .top = top,
          .width = width,
          .height = height,
          .caption = caption,
          .auto_size = false};
}

constexpr LayoutRow Edit(std::string_view name, int left, int top, int width, int height,
                         int tab_order) {
  return {.name = name,
          .kind = ControlKind::kEdit,
          .left = left,
          .top = top,
          .width = width,
          .height = height,
          .tab_order = tab_order,
          .ctl3d = false,
          .ime_name = kFieldImeName};
}

constexpr LayoutRow Button(std::string_view name, int left, int top, int width, int height,
                           std::string_view caption, int tab_order, ClickHandler on_click) {
  return {.name = name,
          .kind = ControlKind::kButton,
          .left = left,
          .top = top,
          .width = width,
          .height = height,
          .caption = caption,
          .tab_order = tab_order,
          .on_click = on_click};
}

}  // namespace layout_detail

inline constexpr std::size_t kForm1RowCount = 29;

// Row 0 is the window, then the controls in creation order.
inline constexpr std::array<LayoutRow, kForm1RowCount> kForm1Layout = {{
    {.name = "Form1",
     .kind = ControlKind::kWindow,
     .left = 224,
     .top = 174,
     .width = 696,
     .height = 480,
     .caption = "碳当量计算公式系列",
     .font = kWindowFont,
     .color = clBtnFace,
     .pixels_per_inch = 96,
     .text_height = 13,
     .align_custom = true},
    // The title band: its own bold face, vertically centred, the two leading
    // spaces indent the title from the band's edge.
    {.name = "Label1",
     .kind = ControlKind::kLabel,
     .left = 200,
     .top = 0,
     .width = 257,
     .height = 65,
     .caption = "  碳当量计算计算公式合集",
     .font = StoredFont{.name = "华文仿宋",
                        .height = -20,
                        .bold = true,
                        .charset = kAnsiCharset,
                        .color = clWindowFrame},
     .color = clGradientActiveCaption,
     .layout = TextLayout::kCenter,
     .force_left_to_right = true,
     .auto_size = false},
    layout_detail::Label("Label2", 88, 96, 153, 13, "请输入钢种化学成分%"),
    // Element symbols, first row (C Mn Si Ni Cr Mo), 24 pixels above fields.
    layout_detail::Label("Label3", 64, 168, 25, 13, "C"),
    layout_detail::Label("Label4", 120, 168, 32, 13, "Mn"),
    layout_detail::Label("Label5", 184, 168, 9, 13, "Si"),
    layout_detail::Label("Label6", 256, 168, 10, 13, "Ni"),
    layout_detail::Label("Label7", 320, 168, 10, 13, "Cr"),
    layout_detail::Label("Label8", 392, 168, 15, 13, "Mo"),
    // Second row (V Cu B Nb P Co).
    layout_detail::Label("Label9", 56, 224, 7, 13, "V"),
    layout_detail::Label("Label10", 120, 224, 13, 13, "Cu"),
    layout_detail::Label("Label11", 184, 224, 7, 13, "B"),
    layout_detail::Label("Label12", 256, 224, 14, 13, "Nb"),
    layout_detail::Label("Label13", 328, 224, 7, 13, "P"),
    layout_detail::Label("Label14", 392, 224, 13, 13, "Co"),
    // The stored height 19 is only what the font gave at design time; a
    // field's height always follows its font.
    layout_detail::Edit("Edit1", 48, 192, 41, 19, 0),
    layout_detail::Edit("Edit2", 104, 192, 49, 19, 1),
    layout_detail::Edit("Edit3", 176, 192, 49, 19, 2),
    layout_detail::Edit("Edit4", 248, 192, 41, 19, 3),
    layout_detail::Edit("Edit5", 304, 192, 49, 19, 4),
    layout_detail::Edit("Edit6", 376, 192, 57, 19, 5),
    layout_detail::Edit("Edit7", 40, 248, 49, 19, 6),
    layout_detail::Edit("Edit8", 104, 248, 49, 19, 7),
    layout_detail::Edit("Edit9", 176, 248, 49, 19, 8),
    layout_detail::Edit("Edit10", 248, 248, 49, 19, 9),
    layout_detail::Edit("Edit11", 312, 248, 49, 19, 10),
    layout_detail::Edit("Edit12", 376, 248, 57, 19, 11),
    layout_detail::Button("Button1", 136, 328, 75, 25, "计算", 12, ClickHandler::kButton1Click),
    layout_detail::Button("Button2", 472, 328, 75, 25, "退出", 13, ClickHandler::kButton2Click),
}};

// Index ranges of the rows by kind, in table order.
inline constexpr std::size_t kFirstLabelRow = 1;
inline constexpr std::size_t kLabelCount = 14;
inline constexpr std::size_t kFirstEditRow = kFirstLabelRow + kLabelCount;
inline constexpr std::size_t kEditCount = 12;
inline constexpr std::size_t kFirstButtonRow = kFirstEditRow + kEditCount;
inline constexpr std::size_t kButtonCount = 2;
static_assert(kFirstButtonRow + kButtonCount == kForm1RowCount);

// Creation relies on these ranges; a row moved out of its group would wire a
// control to the wrong kind.
constexpr bool RowsGroupedByKind() {
  for (std::size_t i = 0; i < kForm1RowCount; ++i) {
    const ControlKind want = i == kWindowRow       ? ControlKind::kWindow
                             : i < kFirstEditRow   ? ControlKind::kLabel
                             : i < kFirstButtonRow ? ControlKind::kEdit
                                                   : ControlKind::kButton;
    if (kForm1Layout[i].kind != want) return false;
  }
  return true;
}
static_assert(RowsGroupedByKind());

// What the controls are built to show: labels that never size themselves and
// fields with the flat border. A row asking for anything else would be
// silently shown otherwise, so it is refused here.
constexpr bool OnlySupportedStyles() {
  for (const LayoutRow& row : kForm1Layout) {
    if (row.kind == ControlKind::kLabel && row.auto_size) return false;
    if (row.kind == ControlKind::kEdit && row.ctl3d) return false;
  }
  return true;
}
static_assert(OnlySupportedStyles());

}  // namespace cecalc
