// Switching the desktop's input method as the focus enters and leaves a field
// that names one (a field's ImeName).
//
// Only where the program runs in a Chinese, Japanese or Korean locale: there a
// field can ask for a particular input method, which is selected while the
// field has the focus; leaving the field brings back the layout that was in
// force when the program started. Elsewhere nothing is switched and the
// desktop's input-method service is never contacted.
//
// What is not done: the open or conversion state of an input method is never
// touched, the list of installed input methods is read once and not followed
// afterwards, and a switch the desktop refuses is not reported.
#pragma once

#include <memory>
#include <vector>

#include <QLocale>
#include <QString>

namespace cecalc {

// One keyboard layout or input method installed on the desktop.
struct InputMethodEntry {
  QString id;                    // what the backend activates it by
  QString display_name;          // what an ImeName is matched against
  bool is_input_method = false;  // false for a plain keyboard layout
};

// The desktop's side: where layouts are listed and activated.
class InputMethodBackend {
 public:
  virtual ~InputMethodBackend() = default;
  // The id of the layout or input method in force now; empty if unknown.
  virtual QString CurrentLayout() = 0;
  // Everything installed, in the desktop's order.
  virtual std::vector<InputMethodEntry> InstalledLayouts() = 0;
  virtual void Activate(const QString& id) = 0;
};

// The backend for this desktop: IBus where it runs, otherwise one that lists
// nothing (which switches nothing). Never fails and never blocks for long.
std::unique_ptr<InputMethodBackend> OpenDesktopInputMethods();

// True for the locales whose text needs an input method: Chinese, Japanese,
// Korean.
bool IsDoubleByteLocale(const QLocale& locale);

class InputMethodSwitcher {
 public:
  // At most this many installed layouts are looked at.
  static constexpr std::size_t kMaxLayouts = 64;

  // Records the layout in force now as the default and reads the installed
  // input methods. A null backend gives a switcher that never switches.
  explicit InputMethodSwitcher(std::unique_ptr<InputMethodBackend> backend);

  // The display name of the default layout if that is an input method, else
  // empty. This is also the input-method name of controls that name none.
  const QString& DefaultImeName() const { return default_ime_name_; }
  // The listed input methods, sorted by display name without regard to case.
  const std::vector<InputMethodEntry>& InputMethods() const { return input_methods_; }

  // A field whose input-method name is ime_name gains or loses the focus.
  void FocusEntered(const QString& ime_name);
  void FocusLeft(const QString& ime_name);

  // The one switcher of the program: made on first use, for the locale the
  // program runs in.
  static InputMethodSwitcher& Application();

 private:
  bool Switches(const QString& ime_name) const;

  std::unique_ptr<InputMethodBackend> backend_;
  QString default_layout_;
  QString default_ime_name_;
  std::vector<InputMethodEntry> input_methods_;
};

}  // namespace cecalc
