// The controls a form is built from: a static text (TLabel), a single-line
// input field (TEdit) and a push button (TButton), each with the look and
// keyboard behaviour that users of the classic desktop expect of it. They
// take the font of the window they sit on unless given one, and hold no
// logic: a form connects to their signals.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "ui/input_methods.h"
#include "ui/layout.h"
#include "ui/scaling.h"
#include "ui/shell/system_colors.h"

namespace cecalc {

// The height of one border line, which fields are sized by.
inline constexpr int kBorderHeight = 1;

// Where a vertically centred caption of text_height starts in a label of
// label_height: the rest is split with the odd pixel below (the division
// truncates, toward zero also when the text is the taller).
constexpr int CenteredTextTop(int label_height, int text_height) {
  return (label_height - text_height) / 2;
}

// A caption on an opaque rectangle: single line, left-aligned, clipped to the
// rectangle, drawn as plain text (an ampersand marks an accelerator, and none
// of this program's captions has one). It never sizes itself and takes no
// input.
class TLabel : public QWidget {
  Q_OBJECT

 public:
  explicit TLabel(QWidget* parent);

  void SetCaption(const QString& caption);
  const QString& Caption() const { return caption_; }
  // The colour the whole rectangle is filled with.
  void SetColor(NamedColor color);
  NamedColor Color() const { return color_; }
  void SetFontColor(NamedColor color);
  NamedColor FontColor() const { return font_color_; }
  void SetLayout(TextLayout layout);
  TextLayout Layout() const { return layout_; }

  // The top of the caption inside the rectangle, as painted.
  int TextTop() const;

  // Whether the caption, drawn in font as it would be painted, keeps all of
  // its ink between the rectangle's left and right edges, so that the
  // clipping there takes none of its columns.
  bool CaptionFitsWidth(const QFont& font) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static constexpr int kTextFlags =
      Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic | Qt::TextExpandTabs;

  int TextTopFor(const QFontMetrics& metrics) const;

  QString caption_;
  NamedColor color_ = clBtnFace;
  NamedColor font_color_ = clWindowText;
  TextLayout layout_ = TextLayout::kTop;
};

// A single-line field with a flat one-pixel border, whose height always
// follows its font: the font's cell height plus six border heights. Entering
// it by keyboard selects its whole text, a mouse click only places the
// caret; its selection is not shown while it does not have the focus. It
// carries the name of the input method to select while it has the focus.
class TEdit : public QLineEdit {
  Q_OBJECT

 public:
  // Input-method switches go to input_methods, the program's own unless
  // given another.
  explicit TEdit(QWidget* parent,
                 InputMethodSwitcher& input_methods = InputMethodSwitcher::Application());

  // The height a field has with this font.
  static int HeightFor(const QFont& font);

  void SetImeName(const QString& name) { ime_name_ = name; }
  const QString& ImeName() const { return ime_name_; }

 protected:
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void FitToFont();

  InputMethodSwitcher& input_methods_;
  QString ime_name_;
};

// A push button that, while it has the focus, is drawn as the default button
// and is pressed by Enter as well as Space. The arrow keys move the focus on
// from it to the next (Right, Down) or previous (Left, Up) control in tab
// order, wrapping around.
class TButton : public QPushButton {
  Q_OBJECT

 public:
  explicit TButton(QWidget* parent);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace cecalc
