// The report dialog: a text and one OK button, shown modally, sized to the
// text in the message-box font.
//
// Geometry, in pixels, from the font's base units cx (the average width of
// the 52 letters A-Z a-z, rounded down) and cy (the font's height), each size
// rounded to the nearest pixel with halves upward:
//
//   horizontal margin  8 cx / 4        button width   50 cx / 4, or the
//   vertical margin    8 cy / 8                       caption's width + 8
//   text-button gap   10 cy / 8                       if that is larger
//   button height     14 cy / 8
//
// The text is laid out word-wrapped in a box half as wide as the primary
// screen (CR, LF and CR LF each start a line; tabs are expanded); a single
// word wider than that widens the block. The client area is as wide as the
// wider of text block and button, plus both margins, and holds the text
// block, the gap and the button between the vertical margins. The dialog
// has a fixed-size frame with a close box only and opens centred on the
// primary screen (on the active window's screen if that is another one).
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <QPointer>
#include <QRect>
#include <QSize>

#include "ui/shell/form.h"

class QFont;
class QLabel;
class QPushButton;

namespace cecalc {

class MessageFormKeyPreview;

// Shows text in the report dialog, modally, and returns when it is closed,
// however it was closed. The text is UTF-8 and is shown exactly as passed,
// as plain text.
void ShowReportDialog(const std::string& text);

class TMessageForm : public TForm {
 public:
  // Builds the dialog, hidden, with the application title as its caption.
  explicit TMessageForm(std::string text);
  ~TMessageForm() override;

  // Keys, which reach the dialog before its button: Enter and Esc without
  // Shift, Ctrl or Alt press OK, as does Space while OK has the focus;
  // Ctrl+C (without Shift or Alt) beeps and copies the dialog to the
  // clipboard (ReportClipboardText) and the dialog stays open. A click on
  // OK closes with ModalResult::kOk; the close box, Alt+F4 and the
  // application's terminate request close with ModalResult::kCancel.
  // ShowModal is inherited from TForm.

  // The text exactly as passed.
  const std::string& Text() const { return text_; }
  // The text label and the button.
  QLabel* Message() const { return message_; }
  QPushButton* OK() const { return ok_; }

 protected:
  void FrameMarginsChanged() override;

 private:
  friend class MessageFormKeyPreview;
  void CopyToClipboard();
  void PlaceOnScreen();

  std::string text_;
  QLabel* message_;
  QPushButton* ok_;
  std::unique_ptr<MessageFormKeyPreview> key_preview_;
  // The window that was active when the dialog was built: the dialog's
  // placement refers to its screen.
  QPointer<QWidget> reference_window_;
};

// --- The rules behind the dialog, on their own ------------------------------

struct BaseUnits {
  int cx;  // average letter width
  int cy;  // font height
};

// The base units of a font: the 52 letters measured as one line.
BaseUnits MeasureBaseUnits(const QFont& font);

struct ReportDialogMetrics {
  int horizontal_margin;
  int vertical_margin;
  int gap;  // between text and button
  int button_width;
  int button_height;
};

// The table above for the given base units and button caption width.
ReportDialogMetrics ReportDialogMetricsFor(BaseUnits units, int button_caption_width);

struct ReportDialogLayout {
  QSize client;
  QRect message;
  QRect button;
};

// Places text block and button for a text block of the given size.
ReportDialogLayout LayoutReportDialog(const ReportDialogMetrics& metrics, QSize text_block);

// The outer top-left corner that centres a window of frame_size on screen:
// half the difference on each axis, rounded toward zero, and no less than the
// screen's own edge.
QPoint CentredOnScreen(QSize frame_size, const QRect& screen);

// What Ctrl+C puts on the clipboard. With D a line of 27 hyphens and CR LF:
// D, caption, CR LF, D, text exactly as passed (lone CRs included), CR LF, D,
// each button caption without "&" followed by three spaces, CR LF, D.
std::string ReportClipboardText(std::string_view caption, std::string_view text,
                                std::span<const std::string_view> button_captions);

inline constexpr const char* kCannotOpenClipboard = "Cannot open clipboard";

// Puts a text on the clipboard as plain text, or raises an Exception with
// kCannotOpenClipboard.
using ClipboardWriter = std::function<void(const std::string& text)>;
// Replaces how the dialog writes the clipboard (for tests that need a
// clipboard that fails); an empty writer means the system clipboard. Returns
// the writer that was in place.
ClipboardWriter SetClipboardWriter(ClipboardWriter writer);

}  // namespace cecalc
