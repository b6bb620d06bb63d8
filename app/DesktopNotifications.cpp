#include "app/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QStringList>

namespace korvel::app {

bool DesktopNotifications::Available() const {
  const QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusConnectionInterface* daemon = bus.interface();
  if (daemon == nullptr) return false;
  const QString name = QString::fromLatin1(kServiceName);
  if (daemon->isServiceRegistered(name).value()) return true;
  // Many desktops start their notification daemon on first use.
  const QDBusReply<QStringList> activatable = daemon->call(QStringLiteral("ListActivatableNames"));
  return activatable.isValid() && activatable.value().contains(name);
}

}  // namespace korvel::app
