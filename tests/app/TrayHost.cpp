// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TrayHost.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include "AppEnvironment.h"

namespace korvel::test {
namespace {

// Puts a small StatusNotifierWatcher on the bus named by the test's environment, through a private
// named connection. Calls to the object path reach handleMessage(), which records registrations
// and answers property reads from the same list. That list is filled on the worker thread and read
// by tests through Items(), so mutex_ guards it.
constexpr char kService[] = "org.kde.StatusNotifierWatcher";
constexpr char kPath[] = "/StatusNotifierWatcher";
constexpr char kConnection[] = "korvel-test-tray-host";

}  // namespace

TrayHost::TrayHost() {
  thread_.start();
  // QtDBus delivers calls in the thread the object lives in, so the move comes before
  // registration.
  moveToThread(&thread_);
  connection_name_ = QString::fromLatin1(kConnection);
  QDBusConnection bus = QDBusConnection::connectToBus(
      QString::fromStdString(CurrentAppDisplay().bus_address), connection_name_);
  // The object goes up before the name, so a client that sees the name finds something answering.
  running_ = bus.isConnected() && bus.registerVirtualObject(QString::fromLatin1(kPath), this) &&
             bus.registerService(QString::fromLatin1(kService));
}

// Undoes the constructor in reverse; the thread must have finished before thread_ is destroyed.
TrayHost::~TrayHost() {
  QDBusConnection bus(connection_name_);
  bus.unregisterService(QString::fromLatin1(kService));
  bus.unregisterObject(QString::fromLatin1(kPath));
  QDBusConnection::disconnectFromBus(connection_name_);
  thread_.quit();
  thread_.wait();
}

QStringList TrayHost::Items() const {
  std::lock_guard lock(mutex_);
  return items_;
}

bool TrayHost::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
  const QString member = message.member();
  const QList<QVariant> args = message.arguments();
  if (member == QLatin1String("RegisterStatusNotifierItem") && args.size() == 1) {
    // Qt names its item by a service of its own; a bare object path means the sender's.
    QString item = args[0].toString();
    // For example, "/StatusNotifierItem" sent by ":1.7" is stored as ":1.7/StatusNotifierItem".
    if (item.startsWith(QLatin1Char('/'))) item = message.service() + item;
    {
      // Released before the reply, so a caller that has its answer is already listed.
      std::lock_guard lock(mutex_);
      items_.append(item);
    }
    connection.send(message.createReply());
    return true;
  }
  if (member == QLatin1String("RegisterStatusNotifierHost")) {
    connection.send(message.createReply());
    return true;
  }
  if (member == QLatin1String("Get") && args.size() == 2) {
    const QString name = args[1].toString();
    QVariant value;
    if (name == QLatin1String("IsStatusNotifierHostRegistered"))
      value = true;
    else if (name == QLatin1String("ProtocolVersion"))
      value = 0;
    else if (name == QLatin1String("RegisteredStatusNotifierItems"))
      value = Items();
    else
      return false;
    // Get returns a D-Bus variant; unwrapped, the reply would carry the bare type, such as "b"
    // instead of "v".
    connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
    return true;
  }
  // False leaves the call unhandled, and QtDBus answers it with an error.
  return false;
}

QString TrayHost::introspect(const QString&) const {
  return QStringLiteral(
      "<interface name=\"org.kde.StatusNotifierWatcher\">"
      "<method name=\"RegisterStatusNotifierItem\"><arg type=\"s\" direction=\"in\"/></method>"
      "<method name=\"RegisterStatusNotifierHost\"><arg type=\"s\" direction=\"in\"/></method>"
      "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
      "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
      "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
      "</interface>");
}

}  // namespace korvel::test
