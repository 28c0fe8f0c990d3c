// cecalc_screenshots <window.png> [<report.png>]: the pictures of the
// program for its documentation. It starts exactly as cecalc does, saves the
// main window as it opens, types the typical low-alloy steel into the
// fields, presses Calculate, saves the report dialog (when given a file for
// it), and leaves by Exit. Run it on an X server of its own
// (tools/screenshots.sh uses xvfb-run).
//
// cecalc_screenshots --weldability <window.png> <preheat.png> <t85.png>
// [<batch.png>]: the weldability window with the typical steel and welding
// conditions typed in, each of its curves as the window saves it, and its
// Batch tab after a run of a few rows, one of them failing.
#include <array>
#include <cstdio>
#include <string_view>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include "test_support/typical_steel.h"
#include "ui/curve_plot.h"
#include "ui/form1.h"
#include "ui/shell/application.h"
#include "ui/weldability_entry.h"
#include "ui/weldability_window.h"

namespace {

using namespace cecalc;

// Exactly what the screen shows of the window, frame included where a
// window manager draws one.
bool Save(QWidget* window, const char* path) {
  const QRect frame = window->frameGeometry();
  const QPixmap shot =
      window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  const bool saved = shot.save(QString::fromLocal8Bit(path), "PNG");
  std::fprintf(stderr, "%s %s (%dx%d)\n", saved ? "saved" : "could not save", path, shot.width(),
               shot.height());
  return saved;
}

void PressReturn(QWidget* window) {
  QWidget* target = window->focusWidget() != nullptr ? window->focusWidget() : window;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &press);
  QCoreApplication::sendEvent(target, &release);
}

// Long enough for the window to be mapped and painted.
constexpr int kSettleMs = 700;

}  // namespace

// The weldability window's pictures.
int Weldability(int argc, char** argv) {
  bool ok = true;
  const char* batch_png = argc == 6 ? argv[5] : nullptr;
  int shell_argc = 1;
  const int status = RunProgram(shell_argc, argv, [&] {
    Application->Initialize();
    Application->CreateForm(Form1);
    const std::array<TEdit*, 12> fields = {
        Form1->Edit1, Form1->Edit2, Form1->Edit3, Form1->Edit4,  Form1->Edit5,  Form1->Edit6,
        Form1->Edit7, Form1->Edit8, Form1->Edit9, Form1->Edit10, Form1->Edit11, Form1->Edit12};
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const std::string_view text = test::kTypicalSteel[i];
      fields[i]->setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
    }
    Application->SetShowMainForm(false);
    WeldabilityWindow* window = OpenWeldability(Form1);
    window->Field(WeldabilityField::kThickness)->setText(QStringLiteral("20"));
    window->Field(WeldabilityField::kHydrogen)->setText(QStringLiteral("5"));
    window->Field(WeldabilityField::kHeatInput)->setText(QStringLiteral("1.2"));
    window->Field(WeldabilityField::kWorkingTemperature)->setText(QStringLiteral("120"));
    window->Joint()->setCurrentIndex(window->Joint()->findData(QStringLiteral("tee")));
    window->Field(WeldabilityField::kShapeFactor)->setText(QStringLiteral("0.5"));
    window->Field(WeldabilityField::kT85Target)->setText(QStringLiteral("5:15"));
    window->on_closed = nullptr;
    QTimer::singleShot(kSettleMs, [&, window] {
      if (qEnvironmentVariableIsSet("CECALC_DEBUG_SIZES")) {
        std::fprintf(stderr, "window min %d, tab0 min %d, tab1 min %d\n",
                     window->minimumSizeHint().width(),
                     window->Tabs()->widget(0)->minimumSizeHint().width(),
                     window->Tabs()->widget(1)->minimumSizeHint().width());
        for (QWidget* w : window->findChildren<QWidget*>()) {
          if (w->minimumSizeHint().width() > 500) {
            std::fprintf(stderr, "  %s %s %d\n", w->metaObject()->className(),
                         qPrintable(w->objectName()), w->minimumSizeHint().width());
          }
        }
      }
      ok = Save(window, argv[2]) && ok;
      for (const auto& [kind, path] :
           {std::pair{CurveKind::kPreheat, argv[3]}, std::pair{CurveKind::kCooling, argv[4]}}) {
        CurvePlot* plot = window->Curve(kind);
        const bool saved = plot->SavePng(QString::fromLocal8Bit(path), QSize(600, 340));
        std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save", path);
        ok = saved && ok;
      }
      if (batch_png == nullptr) {
        Application->RequestTerminate();
        return;
      }
      static QTemporaryDir dir;
      const QString input = dir.filePath(QStringLiteral("heats.csv"));
      QFile file(input);
      if (file.open(QIODevice::WriteOnly)) {
        file.write(
            "heat,C,Mn,Si,Ni,Cr,Mo,V,Cu,B,Nb,P,Co,thickness_mm\n"
            "H-1021,0.16,1.40,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0,20\n"
            "H-1022,0.20,1.20,0.30,0,0,0,0,0,0,0,0.010,0,40\n"
            "H-1023,0.1x,1.20,0.30,0,0,0,0,0,0,0,0.010,0,10\n"
            "H-1024,0.05,0.90,0.20,0.50,0.40,0.30,0.05,0.20,0,0.01,0.010,0,8\n"
            "H-1025,0.12,1.55,0.40,0.30,0.20,0.10,0.04,0.25,0.0003,0.02,0.012,0,30\n");
        file.close();
      }
      window->OpenBatchFile(input);
      window->BatchExtras()->setChecked(true);
      window->on_batch_done = [&, window](const BatchOutcome&) {
        QTimer::singleShot(kSettleMs, [&, window] {
          ok = Save(window, batch_png) && ok;
          Application->RequestTerminate();
        });
      };
      window->RunBatch();
    });
    Application->Run();
    CloseWeldability();
  });
  return status != 0 ? status : (ok ? 0 : 1);
}

int main(int argc, char** argv) {
  if ((argc == 5 || argc == 6) && std::string_view(argv[1]) == "--weldability") {
    return Weldability(argc, argv);
  }
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s <window.png> [<report.png>]\n", argv[0]);
    return 2;
  }
  const char* window_png = argv[1];
  const char* report_png = argc == 3 ? argv[2] : nullptr;
  bool ok = true;
  // The paths are this program's; the shell gets the program name alone.
  int shell_argc = 1;
  const int status = RunProgram(shell_argc, argv, [&] {
    Application->Initialize();
    Application->CreateForm(Form1);
    QTimer::singleShot(kSettleMs, [&] {
      ok = Save(Form1->Window(), window_png) && ok;
      const std::array<TEdit*, 12> fields = {
          Form1->Edit1, Form1->Edit2, Form1->Edit3, Form1->Edit4,  Form1->Edit5,  Form1->Edit6,
          Form1->Edit7, Form1->Edit8, Form1->Edit9, Form1->Edit10, Form1->Edit11, Form1->Edit12};
      for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string_view text = test::kTypicalSteel[i];
        fields[i]->setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
      }
      // Runs inside the report dialog's own event loop.
      QTimer::singleShot(kSettleMs, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (report_png != nullptr) ok = dialog != nullptr && Save(dialog, report_png) && ok;
        if (dialog != nullptr) PressReturn(dialog);
      });
      Form1->Button1->setFocus(Qt::TabFocusReason);
      Form1->Button1->click();
      Form1->Button2->click();
    });
    Application->Run();
  });
  return status != 0 ? status : (ok ? 0 : 1);
}
