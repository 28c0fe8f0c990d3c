#include "ui/shell/application.h"

#include <errno.h>
#include <unistd.h>

#include <cstdio>

#include <QApplication>
#include <QByteArray>
#include <QEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QString>
#include <QWidget>

#include "calc/errors.h"
#include "calc/extended.h"
#include "regional/regional_settings.h"
#include "ui/shell/display.h"
#include "ui/shell/error_box.h"
#include "ui/shell/form.h"
#include "ui/shell/program_icon.h"
#include "ui/shell/startup_failure.h"
#include "ui/shell/substitute_fonts.h"

namespace cecalc {
namespace {

// Hands the exception being handled to the central error handler. Only to
// be called inside a catch block.
void HandleCurrentError(TForm* sender) noexcept {
  // The box itself failing (no memory, say) leaves nothing sensible to show;
  // it must still not unwind into Qt.
  try {
    try {
      throw;
    } catch (const std::exception& error) {
      Application->HandleEventError(sender, error);
    } catch (...) {
      Application->HandleEventError(sender, Exception(kUnknownErrorMessage));
    }
  } catch (...) {
  }
}

// Alt+F4 closes the window it is typed in, as the close box does. Window
// managers that bind it themselves never let it reach the program; without
// one (or with one that does not) the program does it.
bool IsCloseWindowKey(const QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<const QKeyEvent*>(event);
  const Qt::KeyboardModifiers modifiers =
      key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  return key->key() == Qt::Key_F4 && modifiers == Qt::AltModifier;
}

class ShellQApplication final : public QApplication {
  Q_OBJECT

 public:
  ShellQApplication(int& argc, char** argv) : QApplication(argc, argv) {}

  // The safety net behind the handlers' own guard: whatever escapes the
  // delivery of one event is shown in the error box, and the event counts as
  // handled.
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      if (IsCloseWindowKey(event)) {
        if (auto* widget = qobject_cast<QWidget*>(receiver)) {
          widget->window()->close();
          return true;
        }
      }
      return QApplication::notify(receiver, event);
    } catch (...) {
      HandleCurrentError(nullptr);
      return true;
    }
  }

 protected:
  bool event(QEvent* event) override {
    // The desktop's notice that the regional settings changed.
    if (event->type() == QEvent::LocaleChange) ReadRegionalSettings();
    return QApplication::event(event);
  }
};

TApplication g_application;

}  // namespace

TApplication* const Application = &g_application;

std::string ExecutablePath() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) {
      const char* invoked = program_invocation_name;
      return invoked != nullptr ? invoked : "";
    }
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::string_view FileNameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string DeriveApplicationTitle(std::string_view executable_path) {
  std::string_view name = FileNameOf(executable_path);
  // Every extension goes, so the cut is at the first period, not the last.
  name = name.substr(0, name.find('.'));
  if (name.empty()) return {};
  // A Linux file name has at most 255 bytes, so the title never exceeds the
  // 255 characters a title may have.
  const QByteArray bytes(name.data(), static_cast<qsizetype>(name.size()));
  const QString text = QString::fromUtf8(bytes);
  if (text.toUtf8() == bytes) {
    const qsizetype first = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return (text.left(first) + text.mid(first).toLower()).toStdString();
  }
  std::string title(name);
  for (std::size_t i = 1; i < title.size(); ++i) {
    if (title[i] >= 'A' && title[i] <= 'Z') title[i] = static_cast<char>(title[i] - 'A' + 'a');
  }
  return title;
}

TApplication::TApplication() noexcept {
  // Before anything computes and before any window exists.
  SetStartupFloatingPointMode();
  ReadRegionalSettings();
  const std::string path = ExecutablePath();
  title_ = DeriveApplicationTitle(path);
  fallback_arg0_ = path.empty() ? std::string("cecalc") : path;
  fallback_argv_ = {fallback_arg0_.data(), nullptr};
}

TApplication::~TApplication() {
  // Runs after main has returned, when Qt's own globals may already be gone:
  // a window or a Qt application object still alive here is left to the
  // process's end rather than destroyed. Shutdown is the orderly way.
  for (OwnedForm& owned : forms_) (void)owned.form.release();
  (void)qt_application_.release();
}

void TApplication::SetArguments(int& argc, char** argv) {
  argc_ = &argc;
  argv_ = argv;
}

void TApplication::Initialize() {
  if (QCoreApplication::instance() != nullptr) return;
  // The forms scale their stored layout themselves, from the screen's
  // pixels per inch, and keep the window's own size as stored. Qt's high-DPI
  // scaling would report 96 to them and enlarge everything, the window too.
  if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING")) {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  }
  int& argc = argc_ != nullptr ? *argc_ : fallback_argc_;
  char** argv = argc_ != nullptr ? argv_ : fallback_argv_.data();
  const DisplaySession session = CurrentDisplaySession(argc, argv);
  switch (ChooseDisplay(session)) {
    case DisplayChoice::kNoDisplay: {
      const std::string path = ExecutablePath();
      throw NoDisplayError(NoDisplayMessage(path.substr(path.rfind('/') + 1), session));
    }
    case DisplayChoice::kX11:
      qputenv("QT_QPA_PLATFORM", "xcb");
      break;
    case DisplayChoice::kAsChosen:
      break;
  }
  qt_application_ = std::make_unique<ShellQApplication>(argc, argv);
  // Qt has taken its own arguments out of argv; the rest are the program's.
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
  const StartArguments start = ReadStartArguments(arguments);
  start_request_ = start;
  if (!start.ignored.empty()) {
    const std::string program(FileNameOf(ExecutablePath()));
    for (const std::string& argument : start.ignored) {
      std::fprintf(stderr, "%s\n", IgnoredArgumentMessage(program, argument).c_str());
    }
  }
  // The task bar's entry and every window without an icon of its own show
  // the program's.
  qt_application_->setWindowIcon(ProgramIcon());
  // Only the main form's closing ends the program, never the last window.
  qt_application_->setQuitOnLastWindowClosed(false);
  // Whatever makes the event loop quit (our request or the session's end)
  // sets the terminate flag.
  QObject::connect(qt_application_.get(), &QCoreApplication::aboutToQuit,
                   [this] { terminated_ = true; });
  LoadSubstituteFonts();
  // Qt's plugins and the graphics libraries they load may have changed the
  // floating-point mode; the calculation needs its own.
  SetStartupFloatingPointMode();
}

void TApplication::AdoptForm(std::unique_ptr<TForm> form, std::function<void()> clear_reference) {
  if (main_form_ == nullptr) main_form_ = form.get();
  forms_.push_back({std::move(form), std::move(clear_reference)});
}

void TApplication::Run() {
  Initialize();
  if (main_form_ != nullptr && show_main_form_) {
    switch (start_request_.request) {
      case StartRequest::kNormal:
        main_form_->Show();
        break;
      case StartRequest::kMaximized:
        main_form_->ShowMaximized();
        break;
      case StartRequest::kMinimized:
        main_form_->ShowMinimized();
        break;
    }
  }
  if (!terminated_) QApplication::exec();
  terminated_ = true;
}

void TApplication::RequestTerminate() {
  QCoreApplication* qt = QCoreApplication::instance();
  if (qt == nullptr) {
    terminated_ = true;
    return;
  }
  // Posted, not done: the caller's handler finishes first, and the loop
  // ends when it takes the request. exit() ends every running loop, the
  // nested ones of modal windows included.
  QMetaObject::invokeMethod(
      qt,
      [this] {
        terminated_ = true;
        QCoreApplication::exit(0);
      },
      Qt::QueuedConnection);
}

void TApplication::Shutdown() {
  for (OwnedForm& owned : forms_) owned.form->Hide();
  while (!forms_.empty()) {
    OwnedForm owned = std::move(forms_.back());
    forms_.pop_back();
    owned.clear_reference();
    owned.form.reset();
  }
  main_form_ = nullptr;
  qt_application_.reset();
}

void TApplication::FormDestroyed(const TForm* form) {
  if (main_form_ == form) main_form_ = nullptr;
}

void RunGuarded(TForm* sender, const std::function<void()>& handler) noexcept {
  try {
    handler();
  } catch (...) {
    HandleCurrentError(sender);
  }
}

int RunProgram(int& argc, char** argv, const std::function<void()>& entry_point) {
  Application->SetArguments(argc, argv);
  try {
    entry_point();
  } catch (const NoDisplayError& error) {
    // No box can be shown without a display; the reason goes to the
    // terminal the program was started from.
    std::fprintf(stderr, "%s\n", error.what());
    Application->Shutdown();
    return 1;
  } catch (...) {
    ShowStartupFailure(DescribeStartupFailure(std::current_exception()));
    Application->Shutdown();
    return 1;
  }
  Application->Shutdown();
  return 0;
}

}  // namespace cecalc

#include "application.moc"
