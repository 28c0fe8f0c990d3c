#include "ui/shell/message_form.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include "calc/errors.h"
#include "ui/shell/application.h"
#include "ui/shell/mul_div.h"
#include "ui/shell/qt_text.h"

namespace cecalc {
namespace {

// How the text block is laid out, for measuring and for painting alike, so
// the label is exactly as large as what it shows.
constexpr int kMessageTextFlags =
    Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs;

constexpr std::string_view kButtonCaption = "OK";
constexpr std::string_view kBaseUnitLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// One size of the dialog: numerator x base unit / denominator.
struct DialogUnits {
  int numerator;
  bool vertical;  // scales cy, else cx
  int denominator;
};
constexpr DialogUnits kHorizontalMargin{8, false, 4};
constexpr DialogUnits kVerticalMargin{8, true, 8};
constexpr DialogUnits kTextButtonGap{10, true, 8};
constexpr DialogUnits kButtonWidth{50, false, 4};
constexpr DialogUnits kButtonHeight{14, true, 8};
// The button is this much wider than its caption when the caption decides.
constexpr int kButtonCaptionPadding = 8;

// numerator x unit / denominator to the nearest integer; all operands are
// positive, so MulDiv's halves away from zero are halves upward.
int Scale(const DialogUnits& size, BaseUnits units) {
  return MulDiv(size.vertical ? units.cy : units.cx, size.numerator, size.denominator);
}

// The line breaks of the text as the label shows them: CR LF, a lone CR and
// a lone LF each end a line.
QString DisplayText(std::string_view text) {
  QString display = ToQString(text);
  display.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  display.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return display;
}

QFont MessageBoxFont() { return QApplication::font("QMessageBox"); }

// The caption's width is measured once per process, by the first dialog.
int ButtonCaptionWidth(const QFont& font) {
  static std::optional<int> width;
  if (!width) width = QFontMetrics(font).horizontalAdvance(ToQString(kButtonCaption));
  return *width;
}

// Paints its plain text with the same flags it was measured with.
class MessageLabel final : public QLabel {
  Q_OBJECT

 public:
  MessageLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setText(text);
  }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(rect(), kMessageTextFlags, text());
  }
};

void WriteSystemClipboard(const std::string& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) throw Exception(kCannotOpenClipboard);
  const QString content = ToQString(text);
  clipboard->setText(content, QClipboard::Clipboard);
  // Qt reports no failure. Where taking the clipboard failed, another owner
  // still holds it, and it does not hold our text.
  if (!clipboard->ownsClipboard() && clipboard->text(QClipboard::Clipboard) != content) {
    throw Exception(kCannotOpenClipboard);
  }
}

ClipboardWriter& CurrentClipboardWriter() {
  static ClipboardWriter writer;
  return writer;
}

}  // namespace

BaseUnits MeasureBaseUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters_width = metrics.horizontalAdvance(ToQString(kBaseUnitLetters));
  return {letters_width / static_cast<int>(kBaseUnitLetters.size()), metrics.height()};
}

ReportDialogMetrics ReportDialogMetricsFor(BaseUnits units, int button_caption_width) {
  return {
      .horizontal_margin = Scale(kHorizontalMargin, units),
      .vertical_margin = Scale(kVerticalMargin, units),
      .gap = Scale(kTextButtonGap, units),
      .button_width =
          std::max(Scale(kButtonWidth, units), button_caption_width + kButtonCaptionPadding),
      .button_height = Scale(kButtonHeight, units),
  };
}

ReportDialogLayout LayoutReportDialog(const ReportDialogMetrics& metrics, QSize text_block) {
  const int client_width =
      std::max(text_block.width(), metrics.button_width) + 2 * metrics.horizontal_margin;
  const int client_height =
      text_block.height() + metrics.button_height + metrics.gap + 2 * metrics.vertical_margin;
  const int button_top = metrics.vertical_margin + text_block.height() + metrics.gap;
  return {
      .client = QSize(client_width, client_height),
      .message = QRect(QPoint(metrics.horizontal_margin, metrics.vertical_margin), text_block),
      .button = QRect((client_width - metrics.button_width) / 2, button_top, metrics.button_width,
                      metrics.button_height),
  };
}

QPoint CentredOnScreen(QSize frame_size, const QRect& screen) {
  // C++ division truncates toward zero, as the rule wants for a window larger
  // than the screen; the result is then raised to the screen's edge.
  const int left = std::max(0, (screen.width() - frame_size.width()) / 2);
  const int top = std::max(0, (screen.height() - frame_size.height()) / 2);
  return screen.topLeft() + QPoint(left, top);
}

std::string ReportClipboardText(std::string_view caption, std::string_view text,
                                std::span<const std::string_view> button_captions) {
  constexpr std::string_view kLineEnd = "\r\n";
  const std::string divider = std::string(27, '-') + std::string(kLineEnd);
  std::string out = divider;
  out += caption;
  out += kLineEnd;
  out += divider;
  out += text;
  out += kLineEnd;
  out += divider;
  for (std::string_view button : button_captions) {
    for (char c : button) {
      if (c != '&') out += c;
    }
    out += "   ";
  }
  out += kLineEnd;
  out += divider;
  return out;
}

ClipboardWriter SetClipboardWriter(ClipboardWriter writer) {
  return std::exchange(CurrentClipboardWriter(), std::move(writer));
}

// Sees the dialog's keys before its button does.
class MessageFormKeyPreview final : public QObject {
  Q_OBJECT

 public:
  explicit MessageFormKeyPreview(TMessageForm* form) : form_(form) {}

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers =
        key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    switch (key->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Escape:
        // OK is both the default and the cancel button. With a modifier the
        // key does nothing at all.
        if (modifiers == Qt::NoModifier) form_->OK()->click();
        return true;
      case Qt::Key_Space:
        // Without a modifier the focused button takes it and clicks.
        return modifiers != Qt::NoModifier;
      case Qt::Key_C:
        if (modifiers != Qt::ControlModifier) return false;
        form_->RunGuarded([form = form_] { form->CopyToClipboard(); });
        return true;
      default:
        return false;
    }
  }

 private:
  TMessageForm* form_;
};

TMessageForm::TMessageForm(std::string text)
    : text_(std::move(text)), reference_window_(QApplication::activeWindow()) {
  const QFont font = MessageBoxFont();
  Window()->setFont(font);
  SetBorderStyle(BorderStyle::kDialog);
  SetAutoScroll(false);
  SetCaption(Application->Title());

  const QString display_text = DisplayText(text_);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const QSize text_block =
      QFontMetrics(font)
          .boundingRect(QRect(0, 0, screen.width() / 2, 0), kMessageTextFlags, display_text)
          .size();
  const ReportDialogLayout layout = LayoutReportDialog(
      ReportDialogMetricsFor(MeasureBaseUnits(font), ButtonCaptionWidth(font)), text_block);

  message_ = new MessageLabel(display_text, ClientArea());
  message_->setObjectName(QStringLiteral("Message"));
  message_->setGeometry(layout.message);
  ok_ = new QPushButton(ToQString(kButtonCaption), ClientArea());
  ok_->setObjectName(QStringLiteral("OK"));
  ok_->setGeometry(layout.button);
  ok_->setDefault(true);
  Connect(ok_, &QPushButton::clicked, [this] { SetModalResult(ModalResult::kOk); });
  ok_->setFocus();

  key_preview_ = std::make_unique<MessageFormKeyPreview>(this);
  for (QObject* target : std::initializer_list<QObject*>{Window(), ClientArea(), message_, ok_}) {
    target->installEventFilter(key_preview_.get());
  }

  SetClientSize(layout.client.width(), layout.client.height());
  PlaceOnScreen();
}

TMessageForm::~TMessageForm() {
  for (QObject* target : std::initializer_list<QObject*>{Window(), ClientArea(), message_, ok_}) {
    target->removeEventFilter(key_preview_.get());
  }
}

void TMessageForm::FrameMarginsChanged() { PlaceOnScreen(); }

void TMessageForm::PlaceOnScreen() {
  // Until the window manager has framed the dialog, its frame is taken to be
  // as thick as the reference window's.
  QMargins frame = FrameMargins();
  if (frame.isNull() && reference_window_ != nullptr) {
    const QRect outer = reference_window_->frameGeometry();
    const QRect inner = reference_window_->geometry();
    frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                     outer.right() - inner.right(), outer.bottom() - inner.bottom());
  }
  const QSize frame_size =
      ClientSize() + QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
  QPoint position = CentredOnScreen(frame_size, QGuiApplication::primaryScreen()->geometry());
  if (reference_window_ != nullptr) {
    QScreen* reference_screen = reference_window_->screen();
    const QScreen* placed_on = QGuiApplication::screenAt(QRect(position, frame_size).center());
    if (reference_screen != nullptr && placed_on != reference_screen) {
      position = CentredOnScreen(frame_size, reference_screen->geometry());
    }
  }
  Window()->move(position);
}

void TMessageForm::CopyToClipboard() {
  QApplication::beep();
  const std::array<std::string_view, 1> buttons = {kButtonCaption};
  const std::string content = ReportClipboardText(Caption(), text_, buttons);
  const ClipboardWriter& writer = CurrentClipboardWriter();
  if (writer) {
    writer(content);
  } else {
    WriteSystemClipboard(content);
  }
}

void ShowReportDialog(const std::string& text) {
  TMessageForm dialog(text);
  (void)dialog.ShowModal();
}

}  // namespace cecalc

#include "message_form.moc"
