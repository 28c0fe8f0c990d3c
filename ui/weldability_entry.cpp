#include "ui/weldability_entry.h"

#include <array>
#include <memory>

#include <QShortcut>
#include <QWidget>

#include "ui/form1.h"
#include "ui/shell/application.h"
#include "ui/weldability_window.h"

namespace cecalc {
namespace {

std::unique_ptr<WeldabilityWindow>& Window() {
  static std::unique_ptr<WeldabilityWindow> window;
  return window;
}

std::array<QString, kFieldCount> FieldsOf(const TForm1& form) {
  return {form.Edit1->text(), form.Edit2->text(),  form.Edit3->text(),  form.Edit4->text(),
          form.Edit5->text(), form.Edit6->text(),  form.Edit7->text(),  form.Edit8->text(),
          form.Edit9->text(), form.Edit10->text(), form.Edit11->text(), form.Edit12->text()};
}

}  // namespace

void InstallWeldabilityKey(TForm1& form) {
  auto* shortcut = new QShortcut(QKeySequence(kWeldabilityKey), form.Window());
  shortcut->setContext(Qt::WindowShortcut);
  TForm1* const target = &form;
  QObject::connect(shortcut, &QShortcut::activated, form.Window(),
                   [target] { RunGuarded(target, [target] { OpenWeldability(target); }); });
}

WeldabilityWindow* OpenWeldability(TForm1* form) {
  std::unique_ptr<WeldabilityWindow>& window = Window();
  if (!window) {
    window = std::make_unique<WeldabilityWindow>();
    window->show_calculator = [] {
      if (Form1 != nullptr) Form1->Show();
    };
    window->on_closed = [] {
      // Without the calculator on the screen, this window is the program.
      if (Form1 == nullptr || !Form1->Visible()) Application->RequestTerminate();
    };
  }
  if (form != nullptr) window->SetContents(FieldsOf(*form));
  window->show();
  window->raise();
  window->activateWindow();
  return window.get();
}

WeldabilityWindow* TheWeldabilityWindow() { return Window().get(); }

void CloseWeldability() { Window().reset(); }

}  // namespace cecalc
