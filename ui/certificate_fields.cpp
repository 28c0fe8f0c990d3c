#include "ui/certificate_fields.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QListWidget>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "commands/certificate_batch.h"
#include "commands/certificates.h"
#include "regional/regional_settings.h"
#include "ui/form1.h"

namespace cecalc {
namespace {

// The first local file of a drag, or empty.
QString DroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) return url.toLocalFile();
  }
  return {};
}

class DropFilter : public QObject {
 public:
  DropFilter(TForm1& form, QObject* parent) : QObject(parent), form_(form) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      auto* drag = static_cast<QDropEvent*>(event);
      if (DroppedFile(drag->mimeData()).isEmpty()) return QObject::eventFilter(watched, event);
      drag->acceptProposedAction();
      return true;
    }
    if (event->type() == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(event);
      const QString path = DroppedFile(drop->mimeData());
      if (path.isEmpty()) return QObject::eventFilter(watched, event);
      drop->acceptProposedAction();
      const std::string file = path.toStdString();
      form_.RunGuarded([this, file] {
        FillFieldsFromCertificate(form_, file, [this](const std::vector<std::string>& labels) {
          return ChooseAnalysis(form_.Window(), labels);
        });
      });
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  TForm1& form_;
};

}  // namespace

std::optional<std::size_t> ChooseAnalysis(QWidget* parent, const std::vector<std::string>& labels) {
  QDialog dialog(parent);
  dialog.setWindowTitle(QStringLiteral("Chemical analysis"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* list = new QListWidget(&dialog);
  for (const std::string& label : labels) list->addItem(QString::fromStdString(label));
  list->setCurrentRow(0);
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemActivated, &dialog, &QDialog::accept);
  if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0) return std::nullopt;
  return static_cast<std::size_t>(list->currentRow());
}

void FillFieldsFromCertificate(TForm1& form, const std::string& path,
                               const AnalysisChooser& choose) {
  CertificatePaths paths({path});
  CertificateFile file;
  if (!paths.Next(file)) throw std::runtime_error(path + ": no certificate file in this folder");
  paths.Load(file);
  if (!file.error.empty()) throw std::runtime_error(file.error);
  const std::vector<CertificateAnalysis> analyses =
      ReadCertificate(file.name, file.bytes.data(), file.bytes.size(), {});
  std::size_t chosen = 0;
  if (analyses.size() > 1) {
    std::vector<std::string> labels;
    for (const CertificateAnalysis& analysis : analyses) {
      const std::string& heat = analysis.columns[2];
      labels.push_back(heat.empty() ? analysis.columns[6] : heat + ", " + analysis.columns[6]);
    }
    const std::optional<std::size_t> picked = choose(labels);
    if (!picked || *picked >= analyses.size()) return;
    chosen = *picked;
  }
  const CertificateAnalysis& analysis = analyses[chosen];
  if (!analysis.error.empty()) throw std::runtime_error(analysis.error);
  const char separator = DecimalSeparator();
  const std::array<TEdit*, kFieldCount> fields = {
      form.Edit1, form.Edit2, form.Edit3, form.Edit4,  form.Edit5,  form.Edit6,
      form.Edit7, form.Edit8, form.Edit9, form.Edit10, form.Edit11, form.Edit12};
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    std::string content = analysis.contents[i];
    std::replace(content.begin(), content.end(), '.', separator);
    fields[i]->setText(QString::fromStdString(content));
  }
}

void FillFieldsOnStart(TForm1& form, const std::string& path) {
  QTimer::singleShot(0, form.Window(), [&form, path] {
    form.RunGuarded([&form, path] {
      FillFieldsFromCertificate(form, path, [&form](const std::vector<std::string>& labels) {
        return ChooseAnalysis(form.Window(), labels);
      });
    });
  });
}

void AcceptCertificateDrops(TForm1& form) {
  QWidget* window = form.Window();
  window->setAcceptDrops(true);
  window->installEventFilter(new DropFilter(form, window));
}

}  // namespace cecalc
