#include "ui/shell/error_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QString>
#include <QWidget>

#include "calc/errors.h"
#include "ui/shell/application.h"
#include "ui/shell/modal_scope.h"
#include "ui/shell/qt_text.h"
#include "ui/shell/window_title.h"

namespace cecalc {

std::string ErrorMessage(const std::exception& error) {
  if (const auto* calculator_error = dynamic_cast<const Exception*>(&error)) {
    return calculator_error->Message();
  }
  return error.what();
}

void TApplication::HandleEventError(TForm* /*sender*/, const std::exception& error) {
  // A button held down when its handler failed must pop up again, and no
  // control may keep the mouse while the box is open.
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  ShowErrorBox(error);
}

void TApplication::ShowErrorBox(const std::exception& error) {
  Initialize();
  ModalScope scope;
  // Parented to the active window so it opens above it and on its screen;
  // application-modal so no window of the program takes input meanwhile.
  QMessageBox box(QMessageBox::Critical, WindowTitleText(Title()),
                  ToQString(ErrorBoxText(ErrorMessage(error))), QMessageBox::Ok,
                  scope.ActiveWindow());
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  KeepEmptyTitleEmpty(&box);
  // The same OK as the report dialog's: the style's icon would set the two
  // boxes' buttons apart.
  if (QAbstractButton* ok = box.button(QMessageBox::Ok)) ok->setIcon(QIcon());
  // A system message box carries no icon in its title bar; without a null
  // one of its own it would take the program's.
  box.setWindowIcon(QIcon());
  box.exec();
}

}  // namespace cecalc
