// The input-method backend for desktops that run IBus.
//
// IBus keeps its own message bus, whose address the daemon writes to a file
// per display (or passes in IBUS_ADDRESS). IBus knows every installed engine:
// the "xkb:" engines, one for each keyboard layout the system has (some
// hundreds), and the input methods, which are the ones listed here under
// their long names. The user's own choice of engines is kept by the desktop's
// settings, not by the daemon, so it is not consulted. Activating an engine
// sets IBus's global engine, which is what its panel does when the user picks
// one; the default layout, whatever engine is in force at start-up, is
// activated the same way.
//
// Every call has a short timeout; a daemon that is gone, stuck or speaks an
// unexpected dialect leaves an empty list and switches nothing.
#pragma once

#include <optional>

#include <QByteArray>
#include <QDBusConnection>
#include <QString>
#include <QVariant>

#include "ui/input_methods.h"

namespace cecalc {

class IbusInputMethods : public InputMethodBackend {
 public:
  static constexpr int kCallTimeoutMs = 500;

  explicit IbusInputMethods(QDBusConnection bus);
  ~IbusInputMethods() override;
  IbusInputMethods(const IbusInputMethods&) = delete;
  IbusInputMethods& operator=(const IbusInputMethods&) = delete;

  QString CurrentLayout() override;
  // The installed input methods; keyboard-layout engines are left out.
  std::vector<InputMethodEntry> InstalledLayouts() override;
  void Activate(const QString& id) override;

 private:
  // The value of one of IBus's properties, through the deprecated method of
  // the same meaning where the daemon predates the property.
  QVariant Read(const QString& property, const QString& old_method);

  QDBusConnection bus_;
};

// Where the daemon for this display writes its address:
// <config dir>/ibus/bus/<machine id>-<host>-<display number>, with host
// "unix" for a local display; under Wayland the display name stands for the
// number.
QString IbusAddressFilePath(const QString& config_dir, const QString& machine_id,
                            const QString& x_display, const QString& wayland_display);

// The address and daemon process id recorded in an address file.
struct IbusAddressFile {
  QString address;
  qint64 pid = 0;
};
IbusAddressFile ParseIbusAddressFile(const QByteArray& content);

// The address of a running daemon, or empty: IBUS_ADDRESS if set, else the
// address file of this display if the process recorded there still exists.
QString FindIbusAddress();

// One engine description as IBus sends it (a variant holding a serialised
// IBusEngineDesc structure); nothing if it is not one.
std::optional<InputMethodEntry> EntryFromEngineDesc(const QVariant& value);

}  // namespace cecalc
