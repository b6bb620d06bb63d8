// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "NotificationServer.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <atomic>

#include "AppEnvironment.h"
#include "app/DesktopNotifications.h"

namespace korvel::test {
namespace {

using app::DesktopNotifications;

// Qt hands back the existing connection when a name is already in use, so each call needs its own:
// the first gives "notification-server-1", the next "notification-server-2".
QString UniqueConnectionName() {
  static std::atomic<int> count{0};
  return QStringLiteral("notification-server-%1").arg(++count);
}

}  // namespace

NotificationServer::NotificationServer() {
  Start();
}

NotificationServer::~NotificationServer() {
  Stop();
}

bool NotificationServer::Start() {
  if (running_) return true;
  // A fresh connection each time: the service comes back under a new owner, as a restarted
  // desktop service does.
  connection_name_ = UniqueConnectionName();
  QDBusConnection bus = QDBusConnection::connectToBus(
      QString::fromStdString(CurrentAppDisplay().bus_address), connection_name_);
  // The object is registered before the name, so a client that sees the name appear already finds
  // the object behind it. A failed step skips those after it.
  running_ =
      bus.isConnected() &&
      bus.registerVirtualObject(QString::fromLatin1(DesktopNotifications::kObjectPath), this) &&
      bus.registerService(QString::fromLatin1(DesktopNotifications::kServiceName));
  if (!running_) QDBusConnection::disconnectFromBus(connection_name_);
  return running_;
}

// Does nothing when already stopped, so the destructor may follow an explicit call. The notices
// and the last id are kept across a restart.
void NotificationServer::Stop() {
  if (!running_) return;
  running_ = false;
  QDBusConnection bus(connection_name_);
  bus.unregisterService(QString::fromLatin1(DesktopNotifications::kServiceName));
  bus.unregisterObject(QString::fromLatin1(DesktopNotifications::kObjectPath));
  QDBusConnection::disconnectFromBus(connection_name_);
}

std::vector<ReceivedNotice> NotificationServer::Notices() const {
  std::lock_guard lock(mutex_);
  return notices_;
}

// Counts notices since construction: with one received before a restart, waiting for the next
// means a count of 2.
bool NotificationServer::WaitForNotices(std::size_t count, int timeout_ms) const {
  return WaitUntil([&] { return Notices().size() >= count; }, timeout_ms);
}

bool NotificationServer::handleMessage(const QDBusMessage& message,
                                       const QDBusConnection& connection) {
  // The signature check is what makes the unchecked indexing of args[0] to args[7] below valid.
  if (message.interface() != QLatin1String(DesktopNotifications::kInterface) ||
      message.member() != QLatin1String("Notify") || message.signature() != "susssasa{sv}i")
    return false;
  const QList<QVariant> args = message.arguments();
  ReceivedNotice notice;
  notice.app_name = args[0].toString();
  notice.replaces_id = args[1].toUInt();
  notice.app_icon = args[2].toString();
  notice.summary = args[3].toString();
  notice.body = args[4].toString();
  notice.actions = args[5].toStringList();
  // A map arrives still marshalled as a QDBusArgument, so it needs qdbus_cast where the other
  // arguments convert directly.
  notice.hints = qdbus_cast<QVariantMap>(args[6]);
  notice.expire_timeout = args[7].toInt();
  {
    std::lock_guard lock(mutex_);
    // A first new notice gets 1; one replacing 1 is answered 1 and leaves the counter alone, so
    // the next new one gets 2. A replaced notice stays in the list.
    notice.id = notice.replaces_id != 0 ? notice.replaces_id : ++last_id_;
    notices_.push_back(notice);
  }
  // Replies once the notice is stored, so a client holding the id can count on Notices() having
  // it.
  connection.send(message.createReply(QVariant::fromValue(notice.id)));
  return true;
}

// The argument types must match the signature handleMessage accepts.
QString NotificationServer::introspect(const QString&) const {
  return QStringLiteral(
      "<interface name=\"org.freedesktop.Notifications\">"
      "<method name=\"Notify\">"
      "<arg type=\"s\" direction=\"in\"/><arg type=\"u\" direction=\"in\"/>"
      "<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
      "<arg type=\"s\" direction=\"in\"/><arg type=\"as\" direction=\"in\"/>"
      "<arg type=\"a{sv}\" direction=\"in\"/><arg type=\"i\" direction=\"in\"/>"
      "<arg type=\"u\" direction=\"out\"/></method></interface>");
}

}  // namespace korvel::test
