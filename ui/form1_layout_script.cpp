#include "ui/form1_layout_script.h"

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "ui/form1_layout.h"

namespace cecalc {
namespace {

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string_view KindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::kWindow:
      return "window";
    case ControlKind::kLabel:
      return "label";
    case ControlKind::kEdit:
      return "edit";
    case ControlKind::kButton:
      return "button";
  }
  throw std::logic_error("unknown control kind");
}

// The page names the system colours as the layout does and resolves them
// in its style sheet.
std::string_view ColorName(NamedColor color) {
  switch (color) {
    case clWindow:
      return "clWindow";
    case clWindowFrame:
      return "clWindowFrame";
    case clWindowText:
      return "clWindowText";
    case clBtnFace:
      return "clBtnFace";
    case clGradientActiveCaption:
      return "clGradientActiveCaption";
  }
  throw std::logic_error("unknown system colour");
}

std::string Font(const std::optional<StoredFont>& font) {
  if (!font) return "null";
  return "{\"name\": " + Quoted(font->name) + ", \"height\": " + std::to_string(font->height) +
         ", \"bold\": " + (font->bold ? "true" : "false") +
         ", \"charset\": " + std::to_string(font->charset) +
         ", \"color\": " + Quoted(ColorName(font->color)) + "}";
}

std::string Row(const LayoutRow& row) {
  std::string out = "  {";
  out += "\"name\": " + Quoted(row.name);
  out += ", \"kind\": " + Quoted(KindName(row.kind));
  out += ", \"left\": " + std::to_string(row.left);
  out += ", \"top\": " + std::to_string(row.top);
  out += ", \"width\": " + std::to_string(row.width);
  out += ", \"height\": " + std::to_string(row.height);
  out += ", \"caption\": " + Quoted(row.caption);
  out += ", \"tabOrder\": " + std::to_string(row.tab_order);
  out += ", \"font\": " + Font(row.font);
  out += ", \"color\": ";
  out += row.color ? Quoted(ColorName(*row.color)) : "null";
  out += ", \"layout\": ";
  out += row.layout == TextLayout::kCenter ? "\"center\"" : "\"top\"";
  out += "}";
  return out;
}

}  // namespace

std::string Form1LayoutScript() {
  std::string out =
      "// The main window's stored layout, one row a line, as ui/form1_layout.h holds it.\n"
      "// Written from that table: form1_layout_script_test fails when the two differ and prints\n"
      "// this file's text anew.\n"
      "\"use strict\";\n"
      "\n"
      "globalThis.CECALC_FORM1_LAYOUT = [\n";
  for (std::size_t i = 0; i < kForm1Layout.size(); ++i) {
    out += Row(kForm1Layout[i]);
    out += i + 1 < kForm1Layout.size() ? ",\n" : "\n";
  }
  out += "];\n";
  return out;
}

}  // namespace cecalc
