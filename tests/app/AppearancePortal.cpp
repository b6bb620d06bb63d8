// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppearancePortal.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QTimer>
#include <atomic>

#include "AppEnvironment.h"
#include "app/ColorScheme.h"

namespace korvel::test {
namespace {

using app::DesktopColorScheme;

// Plays the settings portal on the test bus. Each instance opens a connection of its own, named by
// a running count ("appearance-portal-1", then "-2"), exports itself there as a virtual object and
// claims the portal's service name. Calls arrive in handleMessage, which counts them, builds a
// reply and sends it now, later or not at all as `answer_` says; Announce sends its signals over
// the same connection, so they come from the owner of the name.
QString UniqueConnectionName() {
  static std::atomic<int> count{0};
  return QStringLiteral("appearance-portal-%1").arg(++count);
}

// `value` as a D-Bus variant: its own type, not a variant of a variant, unless it is one.
QVariant AsVariant(const QVariant& value) {
  // QDBusVariant makes Qt send the value as D-Bus type "v"; a bare QVariant(1u) would go out as a
  // plain uint32.
  return QVariant::fromValue(QDBusVariant(value));
}

}  // namespace

AppearancePortal::AppearancePortal(QVariant value, Answer answer, int delay_ms)
    : connection_name_(UniqueConnectionName()),
      value_(std::move(value)),
      answer_(answer),
      delay_ms_(delay_ms) {
  QDBusConnection bus = QDBusConnection::connectToBus(
      QString::fromStdString(CurrentAppDisplay().bus_address), connection_name_);
  // The object is registered before the name, so a client that sees the name finds the object
  // behind it. The chain stops at the first failure and leaves `running_` false.
  running_ = bus.isConnected() &&
             bus.registerVirtualObject(QString::fromLatin1(DesktopColorScheme::kPath), this) &&
             bus.registerService(QString::fromLatin1(DesktopColorScheme::kService));
}

AppearancePortal::~AppearancePortal() {
  // Looks up the existing connection by its name; it opens no new one.
  QDBusConnection bus(connection_name_);
  bus.unregisterService(QString::fromLatin1(DesktopColorScheme::kService));
  bus.unregisterObject(QString::fromLatin1(DesktopColorScheme::kPath));
  QDBusConnection::disconnectFromBus(connection_name_);
}

void AppearancePortal::Announce(const QVariant& value, const QString& name_space,
                                const QString& key) {
  QDBusMessage signal = QDBusMessage::createSignal(
      QString::fromLatin1(DesktopColorScheme::kPath),
      QString::fromLatin1(DesktopColorScheme::kInterface), QStringLiteral("SettingChanged"));
  signal << name_space << key << AsVariant(value);
  QDBusConnection(connection_name_).send(signal);
}

bool AppearancePortal::handleMessage(const QDBusMessage& message,
                                     const QDBusConnection& connection) {
  // Returning false tells Qt that the call was not handled here; such calls are not counted.
  if (message.interface() != QLatin1String(DesktopColorScheme::kInterface)) return false;
  const bool read_one = message.member() == QLatin1String("ReadOne");
  if (!read_one && message.member() != QLatin1String("Read")) return false;
  // Counted before the answer is chosen, so refused and unanswered questions count as well:
  // ReadOne refused by an old portal and then Read make two.
  ++questions_;
  QDBusMessage reply;
  const QList<QVariant> args = message.arguments();
  if (read_one && answer_ == Answer::kOldPortal) {
    reply = message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("No ReadOne"));
  } else if (args.size() != 2 || args[0] != QLatin1String(DesktopColorScheme::kNamespace) ||
             args[1] != QLatin1String(DesktopColorScheme::kKey)) {
    reply = message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                     QStringLiteral("Requested setting not found"));
  } else {
    // Read wraps the value once more than ReadOne, as portals do.
    reply = message.createReply(read_one ? AsVariant(value_) : AsVariant(AsVariant(value_)));
  }
  // True without a reply claims the call, so Qt sends no error of its own and the caller is left
  // to its timeout.
  if (answer_ == Answer::kSilent) return true;
  if (answer_ == Answer::kSlow) {
    // The lambda copies the name and the reply instead of using `this`, as the portal may be
    // destroyed before the timer fires; the name then leads to no open connection and nothing is
    // sent.
    const QString name = connection_name_;
    QTimer::singleShot(delay_ms_, [name, reply] { QDBusConnection(name).send(reply); });
    return true;
  }
  connection.send(reply);
  return true;
}

QString AppearancePortal::introspect(const QString&) const {
  // Only describes the interface to clients that introspect it; handleMessage decides what is
  // answered.
  return QStringLiteral(
      "<interface name=\"org.freedesktop.portal.Settings\">"
      "<method name=\"Read\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
      "<arg type=\"v\" direction=\"out\"/></method>"
      "<method name=\"ReadOne\"><arg type=\"s\" direction=\"in\"/>"
      "<arg type=\"s\" direction=\"in\"/><arg type=\"v\" direction=\"out\"/></method>"
      "<signal name=\"SettingChanged\"><arg type=\"s\"/><arg type=\"s\"/><arg type=\"v\"/>"
      "</signal></interface>");
}

}  // namespace korvel::test
