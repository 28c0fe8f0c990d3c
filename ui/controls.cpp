#include "ui/controls.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>

namespace cecalc {

TLabel::TLabel(QWidget* parent) : QWidget(parent) {
  // Every pixel is painted, so nothing behind needs painting first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
}

void TLabel::SetCaption(const QString& caption) {
  caption_ = caption;
  update();
}

void TLabel::SetColor(NamedColor color) {
  color_ = color;
  update();
}

void TLabel::SetFontColor(NamedColor color) {
  font_color_ = color;
  update();
}

void TLabel::SetLayout(TextLayout layout) {
  layout_ = layout;
  update();
}

int TLabel::TextTop() const { return TextTopFor(fontMetrics()); }

int TLabel::TextTopFor(const QFontMetrics& metrics) const {
  if (layout_ != TextLayout::kCenter) return 0;
  // Measured with the very flags it is drawn with, so what is centred is
  // what appears.
  const QRect text = metrics.boundingRect(rect(), kTextFlags, caption_);
  return CenteredTextTop(height(), text.height());
}

bool TLabel::CaptionFitsWidth(const QFont& font) const {
  // Drawn where paintEvent draws it, but unclipped and with room on either
  // side, so that whatever the rectangle's edges would cut lands in that
  // room. Only the width counts: what the layout clips is a caption wider
  // than its label.
  const QFontMetrics metrics(font);
  const int room = metrics.horizontalAdvance(caption_) + metrics.maxWidth();
  QImage canvas(width() + 2 * room, height(), QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  {
    QPainter painter(&canvas);
    painter.setPen(Qt::black);
    painter.setFont(font);
    painter.drawText(QRect(room, TextTopFor(metrics), width(), height()),
                     kTextFlags | Qt::TextDontClip, caption_);
  }
  for (int y = 0; y < canvas.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
    for (int x = 0; x < canvas.width(); ++x) {
      if (qAlpha(line[x]) != 0 && (x < room || x >= room + width())) return false;
    }
  }
  return true;
}

void TLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), SystemColor(color_));
  painter.setPen(SystemColor(font_color_));
  painter.setFont(font());
  painter.setClipRect(rect());
  const int top = TextTop();
  painter.drawText(QRect(0, top, width(), height()), kTextFlags, caption_);
}

TEdit::TEdit(QWidget* parent, InputMethodSwitcher& input_methods)
    : QLineEdit(parent), input_methods_(input_methods) {
  // The style's frame is replaced by a single line drawn in paintEvent,
  // inside this margin.
  setFrame(false);
  setContentsMargins(kBorderHeight, kBorderHeight, kBorderHeight, kBorderHeight);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
  // Qt keeps a field's selection while its window is inactive and paints it
  // in the inactive colours; with those made the plain text colours, the
  // selection is not seen until the field has the focus again.
  QPalette colors = palette();
  colors.setColor(QPalette::Inactive, QPalette::Highlight,
                  colors.color(QPalette::Inactive, QPalette::Base));
  colors.setColor(QPalette::Inactive, QPalette::HighlightedText,
                  colors.color(QPalette::Inactive, QPalette::Text));
  setPalette(colors);
  FitToFont();
}

int TEdit::HeightFor(const QFont& font) {
  return FieldHeight(QFontMetrics(font).height(), kBorderHeight);
}

void TEdit::FitToFont() {
  setTextMargins(0, 0, 0, 0);
  setFixedHeight(HeightFor(font()));
}

void TEdit::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange) FitToFont();
}

void TEdit::focusInEvent(QFocusEvent* event) {
  // Qt selects the whole text on Tab, Shift+Tab and shortcuts, and on a
  // mouse click only places the caret, which is the rule wanted; arrow keys
  // from a button move the focus with the Tab reasons too.
  QLineEdit::focusInEvent(event);
  // A context menu opening takes no focus from the field as far as the user
  // can tell, so it switches nothing.
  if (event->reason() != Qt::PopupFocusReason) input_methods_.FocusEntered(ime_name_);
}

void TEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (event->reason() != Qt::PopupFocusReason) input_methods_.FocusLeft(ime_name_);
}

void TEdit::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  QPainter painter(this);
  painter.setPen(SystemColor(clWindowFrame));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

TButton::TButton(QWidget* parent) : QPushButton(parent) {
  // With auto-default, Qt draws the button as the default one while it has
  // the focus and lets Enter press it.
  setAutoDefault(true);
  setFocusPolicy(Qt::StrongFocus);
}

void TButton::keyPressEvent(QKeyEvent* event) {
  if (!(event->modifiers() & Qt::AltModifier)) {
    switch (event->key()) {
      case Qt::Key_Left:
      case Qt::Key_Up:
        focusNextPrevChild(false);
        return;
      case Qt::Key_Right:
      case Qt::Key_Down:
        focusNextPrevChild(true);
        return;
      default:
        break;
    }
  }
  QPushButton::keyPressEvent(event);
}

}  // namespace cecalc
