// The form: one top-level window of the program. It gives its controls a
// client area to live on, runs their event handlers behind the shell's error
// guard, and knows how it closes and how it is shown modally.
//
// A form class derives from TForm and creates its controls in its
// constructor: each with ClientArea() as its parent, each event connected to
// a member function with Connect. The main window (TForm1, ui/form1.cpp)
// leaves that to the form loader (ui/form_loader.h, in the layer above),
// which creates its controls from its stored layout row by row, stores each
// in the member the bindings give and connects each button to the handler
// its row names. A form of one button that closes it, made the same way:
//
//   constexpr LayoutRow kExitLayout[] = {
//       {.name = "ExitForm", .kind = ControlKind::kWindow, .left = 224, .top = 174,
//        .width = 200, .height = 100, .caption = "...", .pixels_per_inch = 96,
//        .text_height = 13},
//       {.name = "Button2", .kind = ControlKind::kButton, .left = 56, .top = 24, .width = 75,
//        .height = 25, .caption = "退出", .tab_order = 0,
//        .on_click = ClickHandler::kButton2Click},
//   };
//
//   class ExitForm : public TForm {
//    public:
//     ExitForm() {
//       TButton** const buttons[] = {&Button2};
//       const HandlerBinding handlers[] = {
//           {ClickHandler::kButton2Click, [this](QObject* sender) { Button2Click(sender); }}};
//       LoadForm(*this, kExitLayout,
//                {.labels = {}, .edits = {}, .buttons = buttons, .handlers = handlers});
//     }
//     TButton* Button2;
//     void Button2Click(QObject* /*Sender*/) { CloseWindow(); }
//   };
//
// With ExitForm* exit_form, Application->CreateForm(exit_form) creates one
// and owns it; the first form created is the main form, which Run shows.
// The report dialog (TMessageForm), the shell's own, creates and connects
// its two controls itself.
//
// A form is created hidden. What a form does not do: it asks no question
// before closing (there is no close query and no close handler), it never
// moves or resizes its controls, and it has no menu.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <QMargins>
#include <QObject>
#include <QSize>

#include "ui/shell/system_colors.h"

class QWidget;

namespace cecalc {

class FormWindow;
class FormClient;

// How a modal form ended. ShowModal never returns kNone.
enum class ModalResult : int { kNone = 0, kOk = 1, kCancel = 2 };

// The window frame.
enum class BorderStyle {
  kSizeable,  // title bar with window menu, minimise, maximise and close box; sizeable
  kDialog,    // title bar with a close box only, fixed size (the client size last set)
};

class TForm {
 public:
  TForm();
  virtual ~TForm();
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  // --- Placement and look --------------------------------------------------

  // Places the window: (left, top) is the screen position of its outer
  // top-left corner, width x height its outer size with frame and title bar.
  // The client area gets what the frame leaves; the frame's size is only
  // known once the window manager has framed the window, so when it becomes
  // known (or changes) the client area is adjusted to keep this outer size.
  void SetBounds(int left, int top, int width, int height);
  // Sets the size of the client area instead; the outer size then follows
  // the frame.
  void SetClientSize(int width, int height);
  QSize ClientSize() const;

  void SetBorderStyle(BorderStyle style);
  BorderStyle GetBorderStyle() const { return border_style_; }

  // The title-bar text, UTF-8.
  void SetCaption(const std::string& caption);
  std::string Caption() const;

  // Background of the client area, looked up when painting. clBtnFace unless
  // set.
  void SetColor(NamedColor color);
  NamedColor Color() const { return color_; }

  // While on (the default), scroll bars appear when the client area is
  // narrower or lower than the extent of its visible controls: the greatest
  // right and bottom edges, measured from the unscrolled origin. Scrolling
  // moves all controls together; arrow keys never scroll.
  void SetAutoScroll(bool on);
  bool AutoScroll() const { return auto_scroll_; }

  // The parent of every control of the form. Positions on it are client
  // coordinates (from the top-left corner of the client area); it is painted
  // in Color(). Controls parented here are destroyed with the form.
  QWidget* ClientArea() const;
  // The top-level window, for what controls and tests need of it (its
  // geometry, its frame, whether it is active). Closing and showing go
  // through the form, not through the window.
  QWidget* Window() const;

  // --- Showing and closing -------------------------------------------------

  // Shows the window and makes it the active one.
  void Show();
  // Shows the window maximised and active. Restoring it gives the place and
  // size SetBounds asked for.
  void ShowMaximized();
  // Shows the window minimised to its task-bar entry, without activating
  // it; restoring it shows it as Show would have.
  void ShowMinimized();
  void Hide();
  bool Visible() const;

  // Asks the form to close. A form shown modally gets the cancel result and
  // nothing else happens. Otherwise the form closes by hiding; the main form
  // instead calls Application->RequestTerminate() and stays visible until the
  // event loop has ended. The close box, Alt+F4 and the window menu's Close
  // take this same path.
  void CloseWindow();

  // Shows the form modally: every other window of the program takes no input
  // until it ends, and an event loop runs inside this call until the form
  // has a result (SetModalResult, the close box: kCancel) or the
  // application's terminate flag is set (kCancel). Afterwards the form is
  // hidden, and the window that was active before is active again with the
  // focus on the control that had it.
  ModalResult ShowModal();
  // Ends a modal showing with this result (kNone does nothing).
  void SetModalResult(ModalResult result);
  bool Modal() const { return modal_; }

  // --- Event handlers ------------------------------------------------------

  // Runs one event handler behind the shell's guard: an error that escapes
  // it is handed to Application->HandleEventError(this, error), which shows
  // the error box, and the event then counts as handled. Nothing ever unwinds
  // into Qt. Every handler of a form must run through here (Connect does).
  void RunGuarded(const std::function<void()>& handler);

  // Connects a signal of one of the form's controls to a handler that runs
  // behind the guard. The signal's arguments are dropped; capture the sender
  // if the handler needs it. The connection ends with the form.
  template <class Sender, class Signal, class Handler>
  void Connect(Sender* sender, Signal signal, Handler handler) {
    QObject::connect(sender, signal, GuardContext(),
                     [this, handler = std::move(handler)] { RunGuarded(handler); });
  }

 protected:
  // Called when the window manager's frame around the window becomes known
  // or changes. The default keeps the outer size that SetBounds asked for.
  virtual void FrameMarginsChanged();
  // The frame's thickness on each side as far as known (zero before the
  // window is framed, and where no window manager frames it).
  QMargins FrameMargins() const;

 private:
  friend class FormWindow;

  QObject* GuardContext() const;
  // Every close request ends here (CloseWindow and the system's routes).
  void Close();
  void CheckFrameMargins();
  void FrameSettled();
  bool InNormalState() const;

  std::unique_ptr<FormWindow> window_;
  FormClient* client_;
  std::string caption_;
  NamedColor color_ = clBtnFace;
  BorderStyle border_style_ = BorderStyle::kSizeable;
  bool auto_scroll_ = true;
  bool modal_ = false;
  ModalResult modal_result_ = ModalResult::kNone;
  std::function<void()> end_modal_loop_;
  // The outer size SetBounds asked for, and the frame it was last fitted to.
  QSize outer_size_;
  QMargins fitted_frame_;
  QMargins known_frame_;
  // The window's size when the frame was last looked at.
  QSize checked_size_;
  // A frame changed while the window was maximised, full-screen or
  // minimised, and is to be fitted to when it is back in the normal state.
  bool refit_pending_ = false;
};

}  // namespace cecalc
