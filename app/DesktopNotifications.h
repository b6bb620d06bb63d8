// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The desktop notification centre: the freedesktop notification service on the session bus.
// Notices go out without waiting for the service; a notice named like an earlier one replaces
// it on screen.

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <optional>

#include "app/ApplicationId.h"

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

namespace korvel::app {

// One notice as the window hands it over.
struct DesktopNotification {
  QString name;  // notices of the same name replace each other
  QString body;
  bool sound = false;
};

class DesktopNotifications : public QObject {
 public:
  // The service on the bus.
  static constexpr char kServiceName[] = "org.freedesktop.Notifications";
  static constexpr char kObjectPath[] = "/org/freedesktop/Notifications";
  static constexpr char kInterface[] = "org.freedesktop.Notifications";
  // The themed icon of the program and the sound of a notice that sounds.
  static constexpr const char* kIconName = kApplicationId;
  static constexpr char kSoundName[] = "message-new-instant";

  explicit DesktopNotifications(const QDBusConnection& bus = QDBusConnection::sessionBus());
  ~DesktopNotifications() override;

  // Whether notifications can be made: a session bus is reachable and the service runs on it
  // or can be started by it. Asks the bus and waits for its answers.
  bool Available() const;

  // Hands the notice to the service and returns at once. False when there is no bus to hand it
  // to; a service that is missing or fails shows nothing and is not waited for.
  bool Show(const DesktopNotification& notification);

  // The arguments of the service's Notify call for `notification`.
  static QList<QVariant> NotifyArguments(const DesktopNotification& notification, uint replaces_id);

 private:
  // What the service knows of the notices of one name.
  struct Named {
    uint id = 0;                              // the service's id of the one on screen, 0 for none
    bool waiting = false;                     // a Notify has not been answered yet
    std::optional<DesktopNotification> next;  // the newest notice handed in meanwhile
  };

  void Send(const DesktopNotification& notification);
  void Answered(QDBusPendingCallWatcher* call, const QString& name, quint64 owner_generation);
  void OwnerChanged();

  QDBusConnection bus_;
  QDBusServiceWatcher* owner_watcher_ = nullptr;
  // Counts the service's changes of owner: ids of an earlier owner mean nothing to the next.
  quint64 owner_generation_ = 0;
  QHash<QString, Named> named_;
};

}  // namespace korvel::app
