// The IBus backend against a stand-in daemon on a private peer connection,
// and the finding of the daemon's address.
#include "ui/ibus_input_methods.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusServer>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "test_support/scoped_environment.h"

namespace cecalc {
namespace {

// An engine description laid out the way IBus serialises one.
struct FakeEngine {
  QString name;
  QString long_name;
};

}  // namespace
}  // namespace cecalc

Q_DECLARE_METATYPE(cecalc::FakeEngine)

QDBusArgument& operator<<(QDBusArgument& arg, const cecalc::FakeEngine& e) {
  arg.beginStructure();
  QVariantMap attachments;
  attachments.insert(QStringLiteral("x"), 1);
  arg << QStringLiteral("IBusEngineDesc") << attachments << e.name << e.long_name
      << QStringLiteral("description") << QStringLiteral("zh") << QStringLiteral("GPL")
      << QStringLiteral("author") << QStringLiteral("icon") << QStringLiteral("us") << 99u
      << QString() << QStringLiteral("symbol");
  arg.endStructure();
  return arg;
}

// Required by the registration; the test only ever sends engines.
const QDBusArgument& operator>>(const QDBusArgument& arg, cecalc::FakeEngine&) { return arg; }

namespace cecalc {
namespace {

const QString kPath = QStringLiteral("/org/freedesktop/IBus");
// Where a bus answers Hello.
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");

// The daemon's part: answers the calls the backend makes, like a current
// daemon or like one from before IBus had properties.
class FakeIbus : public QDBusVirtualObject {
 public:
  FakeIbus(bool old_daemon, QString global_engine)
      : old_daemon_(old_daemon), global_(std::move(global_engine)) {}

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& call, const QDBusConnection& connection) override {
    const QString member = call.member();
    QDBusMessage reply;
    if (call.interface() == u"org.freedesktop.DBus.Properties" && member == u"Get" &&
        !old_daemon_) {
      const QString property = call.arguments().value(1).toString();
      if (property == u"Engines") {
        reply = call.createReply(QVariant::fromValue(QDBusVariant(Engines())));
      } else if (property == u"GlobalEngine") {
        // A property of type variant comes wrapped twice.
        reply = call.createReply(QVariant::fromValue(QDBusVariant(
            QVariant::fromValue(QDBusVariant(QVariant::fromValue(Engine(Global())))))));
      }
    } else if (call.interface() == u"org.freedesktop.DBus" && member == u"Hello") {
      reply = call.createReply(QStringLiteral(":1.7"));
    } else if (call.interface() == u"org.freedesktop.IBus") {
      if (member == u"ListEngines" && old_daemon_) {
        reply = call.createReply(Engines());
      } else if (member == u"GetGlobalEngine" && old_daemon_) {
        reply = call.createReply(QVariant::fromValue(QDBusVariant(Engine(Global()))));
      } else if (member == u"SetGlobalEngine") {
        QMutexLocker lock(&mutex_);
        global_ = call.arguments().value(0).toString();
        set_calls_.append(global_);
        reply = call.createReply();
      }
    }
    if (reply.type() == QDBusMessage::InvalidMessage) {
      reply = call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                    QStringLiteral("no such method"));
    }
    connection.send(reply);
    return true;
  }

  QStringList SetCalls() const {
    QMutexLocker lock(&mutex_);
    return set_calls_;
  }

 private:
  static QVariant Engine(const QString& name) {
    const FakeEngine e{name, name == u"xkb:us::eng" ? QStringLiteral("English (US)")
                                                    : QStringLiteral("Long ") + name};
    return QVariant::fromValue(e);
  }
  static QVariant Engines() {
    QDBusArgument list;
    list.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const char* name : {"xkb:us::eng", "pinyin", "xkb:de::deu", "anthy"}) {
      list << QDBusVariant(Engine(QString::fromLatin1(name)));
    }
    // Something that is not an engine description is skipped.
    list << QDBusVariant(QStringLiteral("noise"));
    list.endArray();
    return QVariant::fromValue(list);
  }
  QString Global() const {
    QMutexLocker lock(&mutex_);
    return global_;
  }

  const bool old_daemon_;
  mutable QMutex mutex_;
  QString global_;
  QStringList set_calls_;
};

// Runs the stand-in daemon on its own thread, since the backend's calls
// block the thread that makes them and the daemon's objects answer on the
// thread they live in.
class FakeIbusHost {
 public:
  FakeIbusHost(bool old_daemon, const QString& global) {
    worker_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
    QMetaObject::invokeMethod(
        worker_,
        [this, old_daemon, global] {
          ibus_ = new FakeIbus(old_daemon, global);
          ibus_->setParent(worker_);
          server_ = new QDBusServer(QStringLiteral("unix:tmpdir=") + QDir::tempPath(), worker_);
          server_->setAnonymousAuthenticationAllowed(true);
          QObject::connect(server_, &QDBusServer::newConnection, worker_,
                           [this](const QDBusConnection& c) {
                             QDBusConnection connection = c;
                             connection.registerVirtualObject(kPath, ibus_);
                             connection.registerVirtualObject(kBusPath, ibus_);
                             connections_.append(connection.name());
                             connected_.storeRelease(1);
                           });
          address_ = server_->address();
        },
        Qt::BlockingQueuedConnection);
  }
  ~FakeIbusHost() {
    QMetaObject::invokeMethod(
        worker_,
        [this] {
          for (const QString& name : connections_) QDBusConnection::disconnectFromPeer(name);
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
  }
  FakeIbusHost(const FakeIbusHost&) = delete;
  FakeIbusHost& operator=(const FakeIbusHost&) = delete;

  QString Address() const { return address_; }
  bool Connected() const { return connected_.loadAcquire() != 0; }
  FakeIbus& Ibus() { return *ibus_; }

 private:
  QThread thread_;
  QObject* worker_ = new QObject;
  FakeIbus* ibus_ = nullptr;
  QDBusServer* server_ = nullptr;
  QString address_;
  QStringList connections_;
  QAtomicInt connected_;
};

using test::ScopedEnvironment;

class IbusInputMethodsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { qDBusRegisterMetaType<FakeEngine>(); }

  void ListsEnginesAndSwitchesTheGlobalOne_data() {
    QTest::addColumn<bool>("old_daemon");
    QTest::newRow("properties") << false;
    QTest::newRow("deprecated methods") << true;
  }
  void ListsEnginesAndSwitchesTheGlobalOne() {
    QFETCH(bool, old_daemon);
    FakeIbusHost host(old_daemon, QStringLiteral("xkb:us::eng"));
    QVERIFY(!host.Address().isEmpty());
    const QString name = QStringLiteral("peer-") + QString::number(old_daemon);
    {
      IbusInputMethods ibus(QDBusConnection::connectToPeer(host.Address(), name));
      QTRY_VERIFY_WITH_TIMEOUT(host.Connected(), 5000);

      QCOMPARE(ibus.CurrentLayout(), QStringLiteral("xkb:us::eng"));
      // The keyboard-layout engines are not listed, nor what is not an
      // engine description.
      const std::vector<InputMethodEntry> engines = ibus.InstalledLayouts();
      QCOMPARE(engines.size(), std::size_t{2});
      QCOMPARE(engines[0].id, QStringLiteral("pinyin"));
      QCOMPARE(engines[0].display_name, QStringLiteral("Long pinyin"));
      QVERIFY(engines[0].is_input_method);
      QCOMPARE(engines[1].id, QStringLiteral("anthy"));

      ibus.Activate(QStringLiteral("pinyin"));
      QCOMPARE(host.Ibus().SetCalls(), QStringList{"pinyin"});
      QCOMPARE(ibus.CurrentLayout(), QStringLiteral("pinyin"));

      // The whole rule over the real backend: the named one on entering a
      // field, the start-up engine again on leaving it.
      InputMethodSwitcher switcher(std::make_unique<IbusInputMethods>(QDBusConnection(name)));
      switcher.FocusEntered(QStringLiteral("long ANTHY"));
      switcher.FocusLeft(QStringLiteral("long ANTHY"));
      QCOMPARE(host.Ibus().SetCalls(), (QStringList{"pinyin", "anthy", "pinyin"}));
    }
    QDBusConnection::disconnectFromPeer(name);
  }

  // The way the program opens the daemon's bus, from its address.
  void OpensTheDaemonAtItsAddress() {
    FakeIbusHost host(false, QStringLiteral("anthy"));
    const ScopedEnvironment address("IBUS_ADDRESS", host.Address().toLocal8Bit().toStdString());
    const std::unique_ptr<InputMethodBackend> backend = OpenDesktopInputMethods();
    QVERIFY(dynamic_cast<IbusInputMethods*>(backend.get()) != nullptr);
    QCOMPARE(backend->CurrentLayout(), QStringLiteral("anthy"));
    QCOMPARE(backend->InstalledLayouts().size(), std::size_t{2});
  }

  // A daemon that takes the connection but never answers costs a timeout,
  // not the program.
  void StuckDaemonListsNothing() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray path = (dir.path() + QStringLiteral("/stuck")).toLocal8Bit();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(listener >= 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    QVERIFY(std::size_t(path.size()) < sizeof(where.sun_path));
    std::memcpy(where.sun_path, path.constData(), std::size_t(path.size()));
    QCOMPARE(::bind(listener, reinterpret_cast<const sockaddr*>(&where), sizeof(where)), 0);
    QCOMPARE(::listen(listener, 4), 0);
    {
      const ScopedEnvironment address("IBUS_ADDRESS", ("unix:path=" + path).toStdString());
      const std::unique_ptr<InputMethodBackend> backend = OpenDesktopInputMethods();
      QVERIFY(dynamic_cast<IbusInputMethods*>(backend.get()) == nullptr);
      QVERIFY(backend->InstalledLayouts().empty());
    }
    ::close(listener);
  }

  void NotEngineDescriptionsAreRejected() {
    QVERIFY(!EntryFromEngineDesc(QVariant()));
    QVERIFY(!EntryFromEngineDesc(QStringLiteral("IBusEngineDesc")));
    QVERIFY(!EntryFromEngineDesc(QVariant::fromValue(QDBusVariant(42))));
  }

  // No daemon, or one that is gone: nothing listed, nothing hangs.
  void UnreachableDaemonListsNothing() {
    const std::unique_ptr<InputMethodBackend> backend = [] {
      const ScopedEnvironment address("IBUS_ADDRESS", "unix:path=/nonexistent/cecalc-ibus-test");
      return OpenDesktopInputMethods();
    }();
    QVERIFY(backend);
    QCOMPARE(backend->CurrentLayout(), QString());
    QVERIFY(backend->InstalledLayouts().empty());
    backend->Activate(QStringLiteral("pinyin"));  // must simply do nothing
  }

  void AddressFilePath_data() {
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("wayland");
    QTest::addColumn<QString>("file");
    QTest::newRow("local") << ":0"
                           << ""
                           << "m-unix-0";
    QTest::newRow("screen") << ":1.0"
                            << ""
                            << "m-unix-1";
    QTest::newRow("remote host") << "box:12.3"
                                 << ""
                                 << "m-box-12";
    QTest::newRow("no display") << ""
                                << ""
                                << "m-unix-0";
    QTest::newRow("wayland") << ":0"
                             << "wayland-0"
                             << "m-unix-wayland-0";
  }
  void AddressFilePath() {
    QFETCH(QString, display);
    QFETCH(QString, wayland);
    QFETCH(QString, file);
    QCOMPARE(IbusAddressFilePath(QStringLiteral("/cfg"), QStringLiteral("m"), display, wayland),
             QStringLiteral("/cfg/ibus/bus/") + file);
  }

  void ParsesAddressFile() {
    const IbusAddressFile f = ParseIbusAddressFile(
        "# This file is created by ibus-daemon, please do not modify it.\n"
        "# IBUS_ADDRESS=unix:path=/commented\n"
        "IBUS_ADDRESS=unix:abstract=/home/u/.cache/ibus/dbus-x,guid=a1\n"
        "IBUS_DAEMON_PID=1234\n");
    QCOMPARE(f.address, QStringLiteral("unix:abstract=/home/u/.cache/ibus/dbus-x,guid=a1"));
    QCOMPARE(f.pid, qint64{1234});
    QCOMPARE(ParseIbusAddressFile("IBUS_DAEMON_PID=junk\n").pid, qint64{0});
    QCOMPARE(ParseIbusAddressFile("").address, QString());
  }

  // The address file is used only while the daemon it names is alive.
  void FindsAddressOfALiveDaemonOnly() {
    QTemporaryDir config;
    QVERIFY(config.isValid());
    const ScopedEnvironment config_home("XDG_CONFIG_HOME",
                                        config.path().toLocal8Bit().toStdString());
    const ScopedEnvironment display("DISPLAY", ":77");
    const ScopedEnvironment no_address("IBUS_ADDRESS", {});
    QVERIFY(QDir().mkpath(config.path() + QStringLiteral("/ibus/bus")));
    const QString path = IbusAddressFilePath(
        config.path(), QString::fromLatin1(QDBusConnection::localMachineId()), ":77", {});
    const auto write = [&](qint64 pid) {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write("IBUS_ADDRESS=unix:path=/x\nIBUS_DAEMON_PID=" + QByteArray::number(pid) + "\n");
    };
    QCOMPARE(FindIbusAddress(), QString());  // no file yet
    write(::getpid());
    QCOMPARE(FindIbusAddress(), QStringLiteral("unix:path=/x"));
    write(4'194'304);  // above any process id the kernel hands out
    QCOMPARE(FindIbusAddress(), QString());
    const ScopedEnvironment address("IBUS_ADDRESS", "unix:path=/from-environment");
    QCOMPARE(FindIbusAddress(), QStringLiteral("unix:path=/from-environment"));
  }
};

}  // namespace
}  // namespace cecalc

QTEST_GUILESS_MAIN(cecalc::IbusInputMethodsTest)
#include "ibus_input_methods_test.moc"
