#include "ui/input_methods.h"

#include <algorithm>

namespace cecalc {

namespace {

bool SameName(const QString& a, const QString& b) {
  return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

}  // namespace

bool IsDoubleByteLocale(const QLocale& locale) {
  switch (locale.language()) {
    case QLocale::Chinese:
    case QLocale::Japanese:
    case QLocale::Korean:
      return true;
    default:
      return false;
  }
}

InputMethodSwitcher::InputMethodSwitcher(std::unique_ptr<InputMethodBackend> backend)
    : backend_(std::move(backend)) {
  if (!backend_) return;
  default_layout_ = backend_->CurrentLayout();
  std::vector<InputMethodEntry> installed = backend_->InstalledLayouts();
  if (installed.size() > kMaxLayouts) installed.resize(kMaxLayouts);
  for (InputMethodEntry& entry : installed) {
    if (!entry.is_input_method) continue;
    if (entry.id == default_layout_) default_ime_name_ = entry.display_name;
    input_methods_.push_back(std::move(entry));
  }
  std::stable_sort(input_methods_.begin(), input_methods_.end(),
                   [](const InputMethodEntry& a, const InputMethodEntry& b) {
                     return QString::compare(a.display_name, b.display_name, Qt::CaseInsensitive) <
                            0;
                   });
}

bool InputMethodSwitcher::Switches(const QString& ime_name) const {
  return backend_ && !input_methods_.empty() && !SameName(ime_name, default_ime_name_);
}

void InputMethodSwitcher::FocusEntered(const QString& ime_name) {
  if (!Switches(ime_name)) return;
  const auto named = std::find_if(
      input_methods_.begin(), input_methods_.end(),
      [&](const InputMethodEntry& entry) { return SameName(entry.display_name, ime_name); });
  // A name that is not installed falls back to the default layout rather
  // than leaving whatever the previous control had selected.
  const QString& id = named != input_methods_.end() ? named->id : default_layout_;
  if (!id.isEmpty()) backend_->Activate(id);
}

void InputMethodSwitcher::FocusLeft(const QString& ime_name) {
  if (!Switches(ime_name)) return;
  if (!default_layout_.isEmpty()) backend_->Activate(default_layout_);
}

InputMethodSwitcher& InputMethodSwitcher::Application() {
  // The desktop's service is contacted only where it can matter. Never
  // destroyed: its connection to that service must not be torn down after
  // Qt itself is gone at exit.
  static InputMethodSwitcher* const switcher = new InputMethodSwitcher(
      IsDoubleByteLocale(QLocale::system()) ? OpenDesktopInputMethods() : nullptr);
  return *switcher;
}

}  // namespace cecalc
