#include "ui/form_loader.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

#include "calc/errors.h"
#include "ui/fixed_position.h"
#include "ui/shell/qt_text.h"
#include "ui/shell/substitute_fonts.h"

namespace cecalc {

int ScreenPixelsPerInch() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? static_cast<int>(std::lround(screen->logicalDotsPerInchY())) : 96;
}

QFont MakeFont(const StoredFont& stored, int height) {
  const QString family = ToQString(stored.name);
  QFont font(family);
  // A negative height is the em height in pixels, which is what Qt's pixel
  // size means (no stored font has a positive one, the cell height, which is
  // taken the same way). A face of bitmap strikes is asked for the strike
  // made for that height instead, since Qt would draw the nearest one. The
  // character set is left to the font matching, which picks a face by the
  // script of each character.
  const int character_height = std::max(1, height < 0 ? -height : height);
  const int strike = StrikePixelSize(family, character_height);
  font.setPixelSize(strike > 0 ? strike : character_height);
  font.setBold(stored.bold);
  return font;
}

ScreenMetrics MeasureScreen(const QFont& window_font, int pixels_per_inch) {
  const QFontMetrics metrics(window_font);
  return {.pixels_per_inch = pixels_per_inch,
          .text_height = metrics.boundingRect(QStringLiteral("0")).height(),
          .field_cell_height = metrics.height(),
          .border_height = kBorderHeight};
}

namespace {

const std::function<void(QObject*)>& FindHandler(const FormBindings& bindings,
                                                 const LayoutRow& row) {
  for (const HandlerBinding& handler : bindings.handlers) {
    if (handler.name == row.on_click) return handler.run;
  }
  throw Exception("Missing event handler of " + std::string(row.name));
}

// Stores control in the next member of its kind; a layout with more rows of
// a kind than the form has members is refused rather than overrunning.
template <class Control>
void Bind(std::span<Control** const> members, std::size_t& next, Control* control,
          const LayoutRow& row) {
  if (next >= members.size()) throw Exception("No member for " + std::string(row.name));
  *members[next++] = control;
}

// Labels on one line (one top edge) in the window font read as one line of
// text, so they share one strike. Where the window font's strike would cut a
// column off a caption on a line (a label made to the pixel of one strike
// need not hold its caption scaled into the next), the whole line takes the
// largest smaller strike of the face in which every caption on it keeps its
// width. A line that fits, and one that no strike fits, keep the window
// font; the rectangles stay as placed.
void FitLabelLines(const std::vector<TLabel*>& labels, const QFont& window_font) {
  std::map<int, std::vector<TLabel*>> lines;
  for (TLabel* label : labels) lines[label->y()].push_back(label);
  for (const auto& [top, line] : lines) {
    const auto fits = [&line = line](const QFont& font) {
      return std::all_of(line.begin(), line.end(),
                         [&font](const TLabel* label) { return label->CaptionFitsWidth(font); });
    };
    if (fits(window_font)) continue;
    for (const int strike : StrikePixelSizes(window_font.family())) {
      if (strike >= window_font.pixelSize()) continue;
      QFont smaller = window_font;
      smaller.setPixelSize(strike);
      if (!fits(smaller)) continue;
      for (TLabel* label : line) label->setFont(smaller);
      break;
    }
  }
}

}  // namespace

void LoadForm(TForm& form, std::span<const LayoutRow> layout, const FormBindings& bindings,
              int pixels_per_inch) {
  assert(!layout.empty() && layout[kWindowRow].kind == ControlKind::kWindow);
  // The window first: caption, colour, font, and its place, which is never
  // scaled.
  const LayoutRow& window = layout[kWindowRow];
  form.SetCaption(std::string(window.caption));
  const NamedColor window_color = window.color.value_or(clBtnFace);
  form.SetColor(window_color);
  const StoredFont stored_window_font = window.font.value_or(kWindowFont);
  const QFont window_font = MakeFont(
      stored_window_font,
      ScaledWindowFontHeight(stored_window_font.height, window.pixels_per_inch, pixels_per_inch));
  form.Window()->setFont(window_font);
  form.SetBounds(window.left, window.top, window.width, window.height);
  if (window.align_custom) new FixedPosition(form.Window(), QPoint(window.left, window.top));

  const PlacedControls placed = PlaceControls(layout, MeasureScreen(window_font, pixels_per_inch));

  // Then the controls, in table order, each into the next member of its
  // kind.
  QWidget* client = form.ClientArea();
  std::size_t labels = 0, edits = 0, buttons = 0;
  std::vector<std::pair<int, QWidget*>> tab_stops;
  std::vector<TLabel*> window_font_labels;
  for (std::size_t i = 1; i < layout.size(); ++i) {
    const LayoutRow& row = layout[i];
    const PlacedControl& place = placed[i - 1];
    QWidget* control = nullptr;
    switch (row.kind) {
      case ControlKind::kLabel: {
        auto* label = new TLabel(client);
        label->SetCaption(ToQString(row.caption));
        label->SetColor(row.color.value_or(window_color));
        label->SetLayout(row.layout);
        if (row.font) {
          label->setFont(MakeFont(*row.font, place.own_font_height));
          label->SetFontColor(row.font->color);
        } else {
          label->SetFontColor(stored_window_font.color);
          window_font_labels.push_back(label);
        }
        Bind(bindings.labels, labels, label, row);
        control = label;
        break;
      }
      case ControlKind::kEdit: {
        auto* edit = new TEdit(client);
        edit->SetImeName(ToQString(row.ime_name));
        Bind(bindings.edits, edits, edit, row);
        control = edit;
        break;
      }
      case ControlKind::kButton: {
        auto* button = new TButton(client);
        button->setText(ToQString(row.caption));
        if (row.on_click != ClickHandler::kNone) {
          form.Connect(button, &QPushButton::clicked,
                       [run = FindHandler(bindings, row), button] { run(button); });
        }
        Bind(bindings.buttons, buttons, button, row);
        control = button;
        break;
      }
      case ControlKind::kWindow:
        continue;
    }
    control->setObjectName(ToQString(row.name));
    if (row.force_left_to_right) control->setLayoutDirection(Qt::LeftToRight);
    // A field's own height rule wins over the rectangle's height.
    control->setGeometry(place.rect.left, place.rect.top, place.rect.width, place.rect.height);
    if (row.tab_order != kNoTabOrder) tab_stops.emplace_back(row.tab_order, control);
  }

  FitLabelLines(window_font_labels, window_font);

  // A member the layout has no row for would be left dangling.
  if (labels != bindings.labels.size() || edits != bindings.edits.size() ||
      buttons != bindings.buttons.size()) {
    throw Exception("The layout does not create every control of the form");
  }

  std::stable_sort(tab_stops.begin(), tab_stops.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 1; i < tab_stops.size(); ++i) {
    QWidget::setTabOrder(tab_stops[i - 1].second, tab_stops[i].second);
  }
}

}  // namespace cecalc
