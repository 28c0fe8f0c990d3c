// The program icon: compiled in at every theme size, carried by the main
// window (and so by its task-bar entry), kept out of the dialog frames.
#include "ui/shell/program_icon.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QtTest>

#include "ui/shell/application.h"
#include "ui/shell/form.h"
#include "ui/shell/message_form.h"
#include "ui/shell/test_support.h"

namespace cecalc {
namespace {

using IconSizes = std::set<std::pair<int, int>>;

const IconSizes kThemeSizes = {{16, 16}, {22, 22}, {24, 24},   {32, 32},
                               {48, 48}, {64, 64}, {128, 128}, {256, 256}};

bool OnX11() { return QGuiApplication::platformName() == u"xcb"; }

// The images of a window's _NET_WM_ICON, by size; nullopt if the window has
// no such property.
std::optional<IconSizes> NetWmIconSizes(const QWidget* window) {
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr) return std::nullopt;
  xcb_connection_t* c = x11->connection();
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, 12, "_NET_WM_ICON"), nullptr);
  if (atom == nullptr) return std::nullopt;
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(c,
                             xcb_get_property(c, 0, static_cast<xcb_window_t>(window->winId()),
                                              atom->atom, XCB_ATOM_CARDINAL, 0, 1u << 22),
                             nullptr);
  std::free(atom);
  std::optional<IconSizes> sizes;
  if (reply != nullptr && reply->format == 32 && reply->type == XCB_ATOM_CARDINAL) {
    // Width, height, then width * height ARGB pixels, image after image.
    const auto* words = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    const std::size_t count = static_cast<std::size_t>(xcb_get_property_value_length(reply)) / 4;
    sizes.emplace();
    for (std::size_t i = 0; i + 2 <= count;) {
      const std::uint32_t w = words[i];
      const std::uint32_t h = words[i + 1];
      sizes->emplace(static_cast<int>(w), static_cast<int>(h));
      i += 2 + std::size_t{w} * h;
    }
  }
  std::free(reply);
  return sizes;
}

class ProgramIconTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { modal_scope_.Start(); }
  void cleanup() { QVERIFY2(modal_scope_.Finish(), test::kModalLeftOpen); }

  void everyThemeSizeIsCompiledInAndDrawn() {
    const QIcon icon = ProgramIcon();
    IconSizes sizes;
    for (const QSize& size : icon.availableSizes()) sizes.emplace(size.width(), size.height());
    QCOMPARE(sizes, kThemeSizes);
    for (const auto& [w, h] : kThemeSizes) {
      const QImage image = icon.pixmap(QSize(w, h)).toImage();
      QCOMPARE(image.size(), QSize(w, h));
      // Opaque in the middle, see-through in the corners: a drawing, not an
      // empty or a filled square.
      QCOMPARE(image.pixelColor(w / 2, h / 2).alpha(), 255);
      QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    }
    QCOMPARE(QApplication::windowIcon().availableSizes().size(), icon.availableSizes().size());
  }

  void mainWindowCarriesTheIcon() {
    if (!OnX11()) QSKIP("needs an X server");
    TForm form;
    form.SetCaption("main");
    form.SetClientSize(200, 80);
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(form.Window()));
    QCOMPARE(NetWmIconSizes(form.Window()), std::optional<IconSizes>(kThemeSizes));
  }

  void reportDialogHasNoIcon() {
    if (!OnX11()) QSKIP("needs an X server");
    std::optional<IconSizes> seen = IconSizes{{1, 1}};
    bool shown = false;
    test::OnModal([&](QWidget* modal) {
      shown = true;
      seen = NetWmIconSizes(modal);
      test::CloseByCloseBox(modal);
    });
    ShowReportDialog("A\rB");
    QVERIFY(shown);
    QCOMPARE(seen, std::nullopt);
  }

  void errorBoxHasNoIcon() {
    if (!OnX11()) QSKIP("needs an X server");
    std::optional<IconSizes> seen = IconSizes{{1, 1}};
    bool shown = false;
    test::OnModal([&](QWidget* modal) {
      shown = true;
      seen = NetWmIconSizes(modal);
      if (auto* box = qobject_cast<QMessageBox*>(modal)) box->button(QMessageBox::Ok)->click();
    });
    Application->ShowErrorBox(std::runtime_error("boom"));
    QVERIFY(shown);
    QCOMPARE(seen, std::nullopt);
  }

 private:
  test::ModalTestScope modal_scope_;
};

}  // namespace
}  // namespace cecalc

CECALC_SHELL_TEST_MAIN(cecalc::ProgramIconTest)
#include "program_icon_test.moc"
