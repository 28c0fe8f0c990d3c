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
#include <QRect>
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

xcb_window_t ActiveWindow() {
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      Connection(),
      xcb_get_property(Connection(), 0, Root(), Atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
      nullptr);
  xcb_window_t active = XCB_WINDOW_NONE;
  if (reply != nullptr && xcb_get_property_value_length(reply) == 4) {
    active = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
  }
  std::free(reply);
  return active;
}

// Where the keyboard goes. _NET_ACTIVE_WINDOW alone could still name a
// window of an earlier program whose X resource ids a later one was given.
xcb_window_t InputFocus() {
  xcb_get_input_focus_reply_t* reply =
      xcb_get_input_focus_reply(Connection(), xcb_get_input_focus(Connection()), nullptr);
  const xcb_window_t focus = reply != nullptr ? reply->focus : xcb_window_t{XCB_WINDOW_NONE};
  std::free(reply);
  return focus;
}

// The 32-bit values of a property (CARDINAL, WINDOW, WM_STATE and the like).
std::vector<std::uint32_t> ValuesOf(xcb_window_t window, std::string_view property) {
  const xcb_atom_t atom = Atom(property);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      Connection(),
      xcb_get_property(Connection(), 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
  std::vector<std::uint32_t> values;
  if (reply != nullptr && reply->format == 32) {
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    values.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return values;
}

// The top-level window of process pid that the window manager manages (the
// task bar lists what is in _NET_CLIENT_LIST), or none.
xcb_window_t ClientWindowOf(qint64 pid) {
  for (const std::uint32_t window : ValuesOf(Root(), "_NET_CLIENT_LIST")) {
    const std::vector<std::uint32_t> owner = ValuesOf(window, "_NET_WM_PID");
    if (!owner.empty() && owner.front() == pid) return window;
  }
  return XCB_WINDOW_NONE;
}

// ICCCM's WM_STATE: 1 normal, 3 iconic (0 if the window manager set none).
std::uint32_t WmState(xcb_window_t window) {
  const std::vector<std::uint32_t> state = ValuesOf(window, "WM_STATE");
  return state.empty() ? 0 : state.front();
}

// The window's frame as the screen shows it: the client's place and size
// with the frame extents the window manager reports around it.
QRect OuterGeometry(xcb_window_t window) {
  xcb_connection_t* const connection = Connection();
  xcb_get_geometry_reply_t* geometry =
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
  xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
      connection, xcb_translate_coordinates(connection, window, Root(), 0, 0), nullptr);
  QRect outer;
  if (geometry != nullptr && origin != nullptr) {
    std::vector<std::uint32_t> extents = ValuesOf(window, "_NET_FRAME_EXTENTS");
    extents.resize(4);  // left, right, top, bottom
    const int left = int(extents[0]), right = int(extents[1]);
    const int top = int(extents[2]), bottom = int(extents[3]);
    outer = QRect(origin->dst_x - left, origin->dst_y - top, geometry->width + left + right,
                  geometry->height + top + bottom);
  }
  std::free(geometry);
  std::free(origin);
  return outer;
}

// The window program started with args, ended by the test if it has not
// ended by itself.
struct Program {
  explicit Program(const QStringList& args) {
    process.start(QStringLiteral(CECALC_PROGRAM_PATH), args);
    started = process.waitForStarted();
  }
  ~Program() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished();
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  xcb_window_t Window() const { return ClientWindowOf(process.processId()); }
  QString Errors() { return QString::fromUtf8(process.readAllStandardError()); }

  QProcess process;
  bool started = false;
};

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
    // Where the window manager put the frame, read from the X server: the
    // toolkit's own copy of it can lag behind on a loaded machine.
    QTRY_COMPARE_WITH_TIMEOUT(OuterGeometry(id), QRect(kPlace, kOuterSize), 20000);

    MoveLog moves(window);
    constexpr std::uint32_t kGravityAndPosition = 10u | (1u << 8) | (1u << 9) | (kFromUser << 12);
    SendRequest(id, "_NET_MOVERESIZE_WINDOW", {kGravityAndPosition, 500, 300, 0, 0});
    const auto moved_away = [&moves] {
      return std::any_of(moves.places.begin(), moves.places.end(),
                         [](QPoint p) { return p != kPlace; });
    };
    QTRY_VERIFY2_WITH_TIMEOUT(moved_away(), "the window manager did not move the window", 5000);
    QTRY_COMPARE_WITH_TIMEOUT(window->frameGeometry().topLeft(), kPlace, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(window->frameGeometry().size(), kOuterSize, 20000);
  }

  // `cecalc --maximized` opens maximised and active; restoring gives the
  // stored place and size, and the window is then fixed there as always.
  void StartMaximized() {
    Program program({QStringLiteral("--maximized")});
    QVERIFY(program.started);
    xcb_window_t id = XCB_WINDOW_NONE;
    QTRY_VERIFY_WITH_TIMEOUT((id = program.Window()) != XCB_WINDOW_NONE, 20000);
    QTRY_VERIFY(Has(AtomsOf(id, "_NET_WM_STATE"), "_NET_WM_STATE_MAXIMIZED_VERT"));
    QVERIFY(Has(AtomsOf(id, "_NET_WM_STATE"), "_NET_WM_STATE_MAXIMIZED_HORZ"));
    QTRY_VERIFY(OuterGeometry(id).width() > kOuterSize.width());
    QTRY_COMPARE(ActiveWindow(), id);
    QTRY_COMPARE(InputFocus(), id);
    QCOMPARE(WmState(id), 1u);

    RequestMaximised(id, kStateRemove);
    QTRY_VERIFY(!Has(AtomsOf(id, "_NET_WM_STATE"), "_NET_WM_STATE_MAXIMIZED_VERT"));
    QTRY_COMPARE(OuterGeometry(id), QRect(kPlace, kOuterSize));
    // Still so once the window manager and the program are done with it.
    QTest::qWait(500);
    QCOMPARE(OuterGeometry(id), QRect(kPlace, kOuterSize));

    SendRequest(id, "_NET_CLOSE_WINDOW", {0, kFromUser, 0, 0, 0});
    QVERIFY(program.process.waitForFinished(10000));
    QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process.exitCode(), 0);
    QVERIFY2(!program.Errors().contains(QStringLiteral("argument")), qPrintable(program.Errors()));
  }

  // `cecalc --minimized` shows only its task-bar entry: the window is
  // iconified, listed for the task bar and not active. Restored from there,
  // as a task bar does it, it stands at its place with its size, active.
  void StartMinimized() {
    Program program({QStringLiteral("--minimized")});
    QVERIFY(program.started);
    xcb_window_t id = XCB_WINDOW_NONE;
    QTRY_VERIFY_WITH_TIMEOUT((id = program.Window()) != XCB_WINDOW_NONE, 20000);
    QTRY_COMPARE(WmState(id), 3u);
    QTRY_VERIFY(Has(AtomsOf(id, "_NET_WM_STATE"), "_NET_WM_STATE_HIDDEN"));
    QVERIFY(!Has(AtomsOf(id, "_NET_WM_STATE"), "_NET_WM_STATE_SKIP_TASKBAR"));
    QTest::qWait(500);
    QCOMPARE(WmState(id), 3u);
    QVERIFY(InputFocus() != id);

    SendRequest(id, "_NET_ACTIVE_WINDOW", {kFromUser, XCB_CURRENT_TIME, 0, 0, 0});
    QTRY_COMPARE(WmState(id), 1u);
    QTRY_COMPARE(ActiveWindow(), id);
    QTRY_COMPARE(InputFocus(), id);
    QTRY_COMPARE(OuterGeometry(id), QRect(kPlace, kOuterSize));
    QTest::qWait(500);
    QCOMPARE(OuterGeometry(id), QRect(kPlace, kOuterSize));

    SendRequest(id, "_NET_CLOSE_WINDOW", {0, kFromUser, 0, 0, 0});
    QVERIFY(program.process.waitForFinished(10000));
    QCOMPARE(program.process.exitCode(), 0);
    QVERIFY2(!program.Errors().contains(QStringLiteral("argument")), qPrintable(program.Errors()));
  }

  // Any other argument starts the window as before, and is named on
  // standard error.
  void OtherArgumentsStartAsBefore() {
    Program program({QStringLiteral("--maximised"), QStringLiteral("/tmp/heats.csv")});
    QVERIFY(program.started);
    xcb_window_t id = XCB_WINDOW_NONE;
    QTRY_VERIFY_WITH_TIMEOUT((id = program.Window()) != XCB_WINDOW_NONE, 20000);
    QTRY_COMPARE(ActiveWindow(), id);
    QTRY_COMPARE(OuterGeometry(id), QRect(kPlace, kOuterSize));
    QCOMPARE(WmState(id), 1u);
    QVERIFY(!Has(AtomsOf(id, "_NET_WM_STATE"), "_NET_WM_STATE_MAXIMIZED_VERT"));
    SendRequest(id, "_NET_CLOSE_WINDOW", {0, kFromUser, 0, 0, 0});
    QVERIFY(program.process.waitForFinished(10000));
    QCOMPARE(program.process.exitCode(), 0);
    const QStringList errors = program.Errors().split('\n');
    for (const char* argument : {"'--maximised'", "'/tmp/heats.csv'"}) {
      const QString line = QStringLiteral(
                               "cecalc: ignoring unknown argument %1 (the window takes "
                               "--maximized, --minimized or --weldability)")
                               .arg(QLatin1String(argument));
      QVERIFY2(errors.contains(line), qPrintable(errors.join('\n')));
    }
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
