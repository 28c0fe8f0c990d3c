// The application object: the program's title, its main form, the event
// loop with its terminate flag, and the central handler for errors that
// escape an event handler. There is exactly one, `Application`; it exists
// before main runs.
//
// The entry point (ui/main.cpp) makes three calls inside RunProgram:
//
//   int main(int argc, char** argv) {
//     return cecalc::RunProgram(argc, argv, [] {
//       Application->Initialize();
//       Application->CreateForm(Form1);
//       Application->Run();
//     });
//   }
//
// Qt stays behind this interface: forms, their handlers and the report dialog
// never see Qt's application object or its event loop.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/shell/start_request.h"

class QApplication;

namespace cecalc {

class TForm;

class TApplication {
 public:
  // Puts the floating-point unit into the calculation's mode, reads the
  // decimal separator from the user's locale and derives the title from the
  // running executable's file name. Runs before main, where nothing could
  // report a failure: running out of memory this early ends the process.
  TApplication() noexcept;
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // The title, UTF-8: the executable's file name without any extension,
  // first character as it is, the rest in lower case ("MyCALC.EXE" ->
  // "Mycalc"; the program "cecalc" is titled "cecalc").
  // It never changes; the report dialog and the error box use it as their
  // caption.
  const std::string& Title() const { return title_; }

  // The command line Qt is started with: its own options such as -platform
  // are honoured, and of the rest the start request (start_request.h) is
  // read; any other argument is named on standard error and changes
  // nothing. RunProgram passes main's. argc must outlive the application.
  void SetArguments(int& argc, char** argv);

  // Starts Qt, on X11 where an X server answers unless the user chose a
  // platform (see display.h), and loads the substitute fonts. No visible
  // effect. Raises NoDisplayError, before Qt is started, when there is no
  // display. Calling it again does nothing.
  void Initialize();

  // Creates a form of class T and stores it in reference, which stays null
  // if the constructor fails (the error passes on). The application owns the
  // form. The first form created this way is the main form; its window is
  // created hidden and Run shows it.
  template <class T>
  void CreateForm(T*& reference) {
    Initialize();
    auto form = std::make_unique<T>();
    T* created = form.get();
    AdoptForm(std::move(form), [&reference] { reference = nullptr; });
    reference = created;
  }

  // How the command line asked the main window to appear (read by
  // Initialize).
  StartRequest GetStartRequest() const { return start_request_.request; }
  // All the start arguments said (read by Initialize).
  StartArguments GetStartArguments() const { return start_request_; }

  // Whether Run shows the main form (true unless set): a program that
  // starts with another window leaves the main form hidden.
  void SetShowMainForm(bool show) { show_main_form_ = show; }
  bool ShowMainForm() const { return show_main_form_; }

  // Shows the main form as the start request asks (at its place and active,
  // maximised and active, or minimised to its task-bar entry without
  // activation) and runs the event loop until the terminate flag is
  // set, then returns. An error that escapes an event (past the handlers'
  // own guard) goes to HandleEventError and the loop goes on.
  void Run();

  // Posts a quit request and returns at once; when the event loop takes it,
  // the terminate flag is set and every running event loop ends, a modal
  // form's with the cancel result.
  void RequestTerminate();
  bool Terminated() const { return terminated_; }

  // The main form, or null before CreateForm.
  TForm* MainForm() const { return main_form_; }

  // The central error handler, called with the form whose handler the error
  // escaped (or null): cancels any mouse grab, then ShowErrorBox. Returns
  // when the box is closed.
  void HandleEventError(TForm* sender, const std::exception& error);

  // The error box: the error's message (what Message() gives for the
  // calculator's errors, what() for others) with the period rule of
  // ErrorBoxText, the error icon, one OK button, the title as caption, modal
  // over all of the program's windows, as plain text. Afterwards the window
  // that was active is active again with the focus where it was.
  void ShowErrorBox(const std::exception& error);

  // Hides and destroys the application's forms, last created first, then
  // Qt's application object if Initialize made it. RunProgram calls it when
  // the entry point is done.
  void Shutdown();

  // For TForm: a form that is being destroyed stops being the main form.
  void FormDestroyed(const TForm* form);

 private:
  struct OwnedForm {
    std::unique_ptr<TForm> form;
    std::function<void()> clear_reference;
  };
  void AdoptForm(std::unique_ptr<TForm> form, std::function<void()> clear_reference);

  std::string title_;
  int fallback_argc_ = 1;
  std::vector<char*> fallback_argv_;
  std::string fallback_arg0_;
  int* argc_ = nullptr;
  char** argv_ = nullptr;
  std::unique_ptr<QApplication> qt_application_;
  std::vector<OwnedForm> forms_;
  TForm* main_form_ = nullptr;
  StartArguments start_request_;
  bool show_main_form_ = true;
  bool terminated_ = false;
};

// The one application object.
extern TApplication* const Application;

// The title rule on its own, for any path: what follows the last "/" (the
// whole path if there is none), cut at its first ".", then every character
// after the first in lower case. "MyCALC.EXE" -> "Mycalc", "calc.tool.exe" ->
// "calc", "CALC" -> "Calc", ".profile" -> "". A name that is not valid UTF-8
// has only its ASCII letters lowered.
std::string DeriveApplicationTitle(std::string_view executable_path);

// The running executable's full path ("" if the system does not say).
std::string ExecutablePath();

// What follows the last "/" of a path: the whole path if there is none, ""
// for a path that ends in "/".
std::string_view FileNameOf(std::string_view path);

// Runs one event handler behind the guard on behalf of sender (may be
// null); see TForm::RunGuarded.
void RunGuarded(TForm* sender, const std::function<void()>& handler) noexcept;

// The program's outermost frame. Runs the entry point's calls; an error that
// escapes them (one raised while the application or the main form is being
// created, before the event loop runs) is shown in the start-up failure box,
// and the process then ends with exit code 1; without a display the box is
// one line on standard error instead. Otherwise the forms are
// destroyed and the exit code is 0, whatever the quit request carried.
int RunProgram(int& argc, char** argv, const std::function<void()>& entry_point);

}  // namespace cecalc
