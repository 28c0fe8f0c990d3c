#include "ui/ibus_input_methods.h"

#include <signal.h>
#include <sys/types.h>

#include <cerrno>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QStringList>

namespace cecalc {

namespace {

// QStringLiteral builds these texts at compile time: making the strings
// allocates nothing and cannot throw.
// NOLINTBEGIN(cert-err58-cpp)
const QString kService = QStringLiteral("org.freedesktop.IBus");
const QString kPath = QStringLiteral("/org/freedesktop/IBus");
const QString kInterface = QStringLiteral("org.freedesktop.IBus");
const QString kConnectionName = QStringLiteral("cecalc-ibus");

// Engines named so are IBus's wrappers of plain keyboard layouts.
const QString kKeyboardLayoutPrefix = QStringLiteral("xkb:");
// NOLINTEND(cert-err58-cpp)

// The fields of a serialised engine description: its class name, a
// dictionary of attachments, then name and long name (later fields follow
// but are not needed).
constexpr int kClassField = 0;
constexpr int kNameField = 2;
constexpr int kLongNameField = 3;

// Replies nest values in variants to any depth; this takes them off.
QVariant Unwrap(QVariant value) {
  while (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
    value = value.value<QDBusVariant>().variant();
  }
  return value;
}

// Backend of a desktop without an input-method service: nothing installed,
// so the switcher never switches.
class NoInputMethods : public InputMethodBackend {
 public:
  QString CurrentLayout() override { return {}; }
  std::vector<InputMethodEntry> InstalledLayouts() override { return {}; }
  void Activate(const QString&) override {}
};

}  // namespace

std::optional<InputMethodEntry> EntryFromEngineDesc(const QVariant& value) {
  const QVariant unwrapped = Unwrap(value);
  if (unwrapped.metaType() != QMetaType::fromType<QDBusArgument>()) return std::nullopt;
  const QDBusArgument arg = unwrapped.value<QDBusArgument>();
  if (arg.currentType() != QDBusArgument::StructureType) return std::nullopt;

  // Read field by field without assuming the full signature, which has grown
  // over IBus's versions; non-string fields are kept as empty strings so the
  // positions stay right.
  QStringList fields;
  arg.beginStructure();
  while (!arg.atEnd() && fields.size() <= kLongNameField) {
    const QVariant field = arg.asVariant();
    fields.append(field.metaType() == QMetaType::fromType<QString>() ? field.toString()
                                                                     : QString());
  }
  arg.endStructure();

  if (fields.size() <= kLongNameField || fields[kClassField] != u"IBusEngineDesc" ||
      fields[kNameField].isEmpty()) {
    return std::nullopt;
  }
  const QString& name = fields[kNameField];
  return InputMethodEntry{.id = name,
                          .display_name = fields[kLongNameField],
                          .is_input_method = !name.startsWith(kKeyboardLayoutPrefix)};
}

IbusInputMethods::IbusInputMethods(QDBusConnection bus) : bus_(std::move(bus)) {}

IbusInputMethods::~IbusInputMethods() = default;

QVariant IbusInputMethods::Read(const QString& property, const QString& old_method) {
  QDBusMessage get = QDBusMessage::createMethodCall(
      kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << kInterface << property;
  QDBusMessage reply = bus_.call(get, QDBus::Block, kCallTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    // A daemon that did not answer or went away would only do so again; any
    // other error means it does not know the property yet.
    static const QStringList gone = {QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
                                     QStringLiteral("org.freedesktop.DBus.Error.Timeout"),
                                     QStringLiteral("org.freedesktop.DBus.Error.Disconnected")};
    if (reply.type() != QDBusMessage::ReplyMessage && gone.contains(reply.errorName())) {
      return {};
    }
    reply = bus_.call(QDBusMessage::createMethodCall(kService, kPath, kInterface, old_method),
                      QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  }
  return Unwrap(reply.arguments().constFirst());
}

QString IbusInputMethods::CurrentLayout() {
  const std::optional<InputMethodEntry> engine =
      EntryFromEngineDesc(Read(QStringLiteral("GlobalEngine"), QStringLiteral("GetGlobalEngine")));
  return engine ? engine->id : QString();
}

std::vector<InputMethodEntry> IbusInputMethods::InstalledLayouts() {
  std::vector<InputMethodEntry> entries;
  const QVariant engines = Read(QStringLiteral("Engines"), QStringLiteral("ListEngines"));
  if (engines.metaType() != QMetaType::fromType<QDBusArgument>()) return entries;
  const QDBusArgument arg = engines.value<QDBusArgument>();
  if (arg.currentType() != QDBusArgument::ArrayType) return entries;
  arg.beginArray();
  while (!arg.atEnd()) {
    std::optional<InputMethodEntry> entry = EntryFromEngineDesc(arg.asVariant());
    if (entry && entry->is_input_method) entries.push_back(std::move(*entry));
  }
  arg.endArray();
  return entries;
}

void IbusInputMethods::Activate(const QString& id) {
  QDBusMessage set = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                    QStringLiteral("SetGlobalEngine"));
  set << id;
  // Waits for the answer (briefly) so that the engine is in force before the
  // next key reaches the field; a refusal changes nothing.
  bus_.call(set, QDBus::Block, kCallTimeoutMs);
}

QString IbusAddressFilePath(const QString& config_dir, const QString& machine_id,
                            const QString& x_display, const QString& wayland_display) {
  QString host = QStringLiteral("unix");
  QString number = QStringLiteral("0");
  if (!wayland_display.isEmpty()) {
    number = wayland_display;
  } else {
    // [host]:number[.screen]
    const qsizetype colon = x_display.indexOf(u':');
    if (colon > 0) host = x_display.left(colon);
    if (colon >= 0) {
      const qsizetype dot = x_display.indexOf(u'.', colon + 1);
      number = x_display.mid(colon + 1, dot < 0 ? -1 : dot - colon - 1);
    }
  }
  return config_dir + QStringLiteral("/ibus/bus/") + machine_id + u'-' + host + u'-' + number;
}

IbusAddressFile ParseIbusAddressFile(const QByteArray& content) {
  IbusAddressFile file;
  for (const QByteArray& raw : content.split('\n')) {
    const QByteArray line = raw.trimmed();
    if (line.startsWith('#')) continue;
    if (line.startsWith("IBUS_ADDRESS=")) {
      file.address = QString::fromUtf8(line.mid(13));
    } else if (line.startsWith("IBUS_DAEMON_PID=")) {
      bool ok = false;
      const qint64 pid = line.mid(16).toLongLong(&ok);
      file.pid = ok && pid > 0 ? pid : 0;
    }
  }
  return file;
}

QString FindIbusAddress() {
  QString from_environment = qEnvironmentVariable("IBUS_ADDRESS");
  if (!from_environment.isEmpty()) return from_environment;

  const bool wayland = QGuiApplication::platformName() == u"wayland";
  const QString path = IbusAddressFilePath(
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
      QString::fromLatin1(QDBusConnection::localMachineId()), qEnvironmentVariable("DISPLAY"),
      wayland ? qEnvironmentVariable("WAYLAND_DISPLAY") : QString());
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const IbusAddressFile recorded = ParseIbusAddressFile(file.read(qint64{64} * 1024));
  // A file left behind by a daemon that has ended would have the connection
  // attempt wait for an answer that never comes.
  if (recorded.pid > 0 && ::kill(static_cast<pid_t>(recorded.pid), 0) != 0 && errno == ESRCH) {
    return {};
  }
  return recorded.address;
}

std::unique_ptr<InputMethodBackend> OpenDesktopInputMethods() {
  const QString address = FindIbusAddress();
  if (address.isEmpty()) return std::make_unique<NoInputMethods>();
  // Qt's own way onto a bus waits without limit for the bus to greet it, so
  // a daemon that hangs would hang the program. The connection is opened as
  // a plain one instead and the greeting sent like any call, with the usual
  // short timeout.
  QDBusConnection bus = QDBusConnection::connectToPeer(address, kConnectionName);
  if (bus.isConnected()) {
    const QDBusMessage hello = bus.call(
        QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("Hello")),
        QDBus::Block, IbusInputMethods::kCallTimeoutMs);
    if (hello.type() == QDBusMessage::ReplyMessage) return std::make_unique<IbusInputMethods>(bus);
  }
  QDBusConnection::disconnectFromPeer(kConnectionName);
  return std::make_unique<NoInputMethods>();
}

}  // namespace cecalc
