// The window under a real window manager (openbox, which honours the Motif
// hints): the main window maximises and restores to its place and stays
// there when asked to move; the boxes tell the window manager an empty
// title as empty, and ask for a fixed-size dialog frame.
//
// Runs on an X server of its own (see CMakeLists.txt) and starts openbox on
// it.
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "ui/form1.h"
#include "ui/shell/test_support.h"

namespace cecalc {
namespace {

constexpr QPoint kPlace(224, 174);
constexpr QSize kOuterSize(696, 480);

xcb_connection_t* Connection() {
  return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t Root() { return xcb_setup_roots_iterator(xcb_get_setup(Connection())).data->root; }

xcb_atom_t Atom(std::string_view name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      Connection(), xcb_intern_atom(Connection(), 0, std::uint16_t(name.size()), name.data()),
      nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

std::vector<xcb_atom_t> AtomsOf(xcb_window_t window, std::string_view property) {
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      Connection(),
      xcb_get_property(Connection(), 0, window, Atom(property), XCB_ATOM_ATOM, 0, 1024), nullptr);
  std::vector<xcb_atom_t> atoms;
  if (reply != nullptr && reply->format == 32) {
    const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    atoms.assign(values, values + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return atoms;
}

bool Has(const std::vector<xcb_atom_t>& atoms, std::string_view name) {
  const xcb_atom_t wanted = Atom(name);
  for (xcb_atom_t atom : atoms) {
    if (atom == wanted) return true;
  }
  return false;
}

// A window manager is running once it has put up its check window.
bool WindowManagerRunning() {
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      Connection(),
      xcb_get_property(Connection(), 0, Root(), Atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW,
                       0, 1),
      nullptr);
  const bool running = reply != nullptr && xcb_get_property_value_length(reply) == 4;
  std::free(reply);
  return running;
}

// Openbox names its check window before it takes map requests: a window
// mapped in between is neither managed nor shown. It is ready once it has
// framed a window mapped to find out, which is mapped again until it has.
bool WindowManagerFramesWindows() {
  xcb_connection_t* const connection = Connection();
  const xcb_window_t probe = xcb_generate_id(connection);
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, Root(), 0, 0, 16, 16, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  bool framed = false;
  for (int attempt = 0; attempt < 100 && !framed; ++attempt) {
    if (attempt % 10 == 0) xcb_map_window(connection, probe);
    xcb_flush(connection);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, probe), nullptr);
    framed = tree != nullptr && tree->parent != Root();
    std::free(tree);
  }
  xcb_destroy_window(connection, probe);
  xcb_flush(connection);
  return framed;
}

// A request to the window manager about window, as a pager or the user's
// own actions send it (source indication 2).
void SendRequest(xcb_window_t window, std::string_view type, std::array<std::uint32_t, 5> data) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = Atom(type);
  std::memcpy(message.data.data32, data.data(), sizeof message.data.data32);
  xcb_send_event(Connection(), 0, Root(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(Connection());
}

constexpr std::uint32_t kStateRemove = 0;
constexpr std::uint32_t kStateAdd = 1;
constexpr std::uint32_t kFromUser = 2;

void RequestMaximised(xcb_window_t window, std::uint32_t add_or_remove) {
  SendRequest(window, "_NET_WM_STATE",
              {add_or_remove, Atom("_NET_WM_STATE_MAXIMIZED_VERT"),
               Atom("_NET_WM_STATE_MAXIMIZED_HORZ"), kFromUser, 0});
}

// Records every place the window has been moved to.
struct MoveLog : QObject {
  explicit MoveLog(QWidget* watched) : window(watched) { watched->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window && event->type() == QEvent::Move) places.push_back(window->pos());
    return false;
  }
  QWidget* window;
  std::vector<QPoint> places;
};

QString Probe() { return QStringLiteral(CECALC_SHELL_PROBE_PATH); }

}  // namespace

class DesktopTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(QGuiApplication::platformName() == u"xcb", "needs an X server");
    QVERIFY2(!WindowManagerRunning(), "another window manager runs on this display");
    window_manager_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    QVERIFY2(window_manager_.waitForStarted(), "openbox cannot be started");
    QTRY_VERIFY_WITH_TIMEOUT(WindowManagerRunning(), 10000);
    QVERIFY2(WindowManagerFramesWindows(), "openbox does not frame a window mapped");
  }

  void cleanupTestCase() {
    window_manager_.terminate();
    if (!window_manager_.waitForFinished(5000)) window_manager_.kill();
  }

  // Maximising and restoring work, and restoring brings the window back to
  // its place with its size; a move asked of the window manager is carried
  // out and then undone. The first maximising after a window is shown can
  // bring the new geometry before the new state: each round is a new window.
  void MaximiseRestoreAndMove_data() {
    QTest::addColumn<int>("round");
    for (int round = 1; round <= 5; ++round) QTest::addRow("window %d", round) << round;
  }
  void MaximiseRestoreAndMove() {
    TForm1 form;
    QWidget* window = form.Window();
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(window, 20000));
    const auto id = static_cast<xcb_window_t>(window->winId());
    QTRY_COMPARE(window->frameGeometry().topLeft(), kPlace);
    QTRY_COMPARE(window->frameGeometry().size(), kOuterSize);
    const std::vector<xcb_atom_t> actions = AtomsOf(id, "_NET_WM_ALLOWED_ACTIONS");
    QVERIFY(Has(actions, "_NET_WM_ACTION_MAXIMIZE_HORZ"));
    QVERIFY(Has(actions, "_NET_WM_ACTION_MAXIMIZE_VERT"));
    QVERIFY(Has(actions, "_NET_WM_ACTION_RESIZE"));

    RequestMaximised(id, kStateAdd);
    QTRY_VERIFY(window->isMaximized());
    QTRY_VERIFY(window->frameGeometry().width() > kOuterSize.width());
    QVERIFY(window->isMaximized());

    RequestMaximised(id, kStateRemove);
    QTRY_VERIFY(!window->isMaximized());
    QTRY_COMPARE(window->frameGeometry().topLeft(), kPlace);
    QTRY_COMPARE(window->frameGeometry().size(), kOuterSize);

    MoveLog moves(window);
    constexpr std::uint32_t kGravityAndPosition = 10u | (1u << 8) | (1u << 9) | (kFromUser << 12);
    SendRequest(id, "_NET_MOVERESIZE_WINDOW", {kGravityAndPosition, 500, 300, 0, 0});
    const auto moved_away = [&moves] {
      return std::any_of(moves.places.begin(), moves.places.end(),
                         [](QPoint p) { return p != kPlace; });
    };
    QTRY_VERIFY2_WITH_TIMEOUT(moved_away(), "the window manager did not move the window", 5000);
    QTRY_COMPARE(window->frameGeometry().topLeft(), kPlace);
    QTRY_COMPARE(window->frameGeometry().size(), kOuterSize);
  }

  // The boxes of a program whose title is empty carry an empty name, where
  // Qt would put the program's file name; both are fixed-size dialogs with
  // a close box and nothing to maximise or resize.
  void BoxesUnderTheWindowManager_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    QTest::newRow("leading period") << ".hidden"
                                    << "";
    QTest::newRow("CALC") << "CALC"
                          << "Calc";
  }
  void BoxesUnderTheWindowManager() {
    QFETCH(QString, file);
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program = QDir(dir.path()).filePath(file);
    QVERIFY(QFile::copy(Probe(), program));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));

    QProcess probe;
    probe.start(program, {QStringLiteral("captions")});
    QVERIFY(probe.waitForFinished(30000));
    const QString output = QString::fromUtf8(probe.readAllStandardOutput());
    QCOMPARE(probe.exitCode(), 0);
    QStringList seen;
    for (const QString& line : output.split('\n')) {
      if (!line.startsWith(QStringLiteral("x11 "))) continue;
      seen << line.section(' ', 1, 1);
      const QStringList fields = line.split(' ');
      QVERIFY2(fields.contains("name=" + name), qPrintable(line));
      QVERIFY2(fields.contains(QStringLiteral("fixed=1")), qPrintable(line));
      const QString type = line.section(QStringLiteral(" type="), 1).section(' ', 0, 0);
      QVERIFY2(type.startsWith(QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG")), qPrintable(line));
      const QStringList actions =
          line.section(QStringLiteral(" actions="), 1).section(' ', 0, 0).split(',');
      QVERIFY2(actions.contains(QStringLiteral("_NET_WM_ACTION_CLOSE")), qPrintable(line));
      for (const char* absent : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                                 "_NET_WM_ACTION_RESIZE"}) {
        QVERIFY2(!actions.contains(QLatin1String(absent)), qPrintable(line));
      }
    }
    QCOMPARE(seen, (QStringList{"box", "dialog"}));
  }

 private:
  QProcess window_manager_;
};

}  // namespace cecalc

CECALC_SHELL_TEST_MAIN(cecalc::DesktopTest)
#include "desktop_test.moc"
