// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A notification service of the test's own on the test's session bus: it owns the service's
// name while it runs, answers Notify as a desktop's service does (a new id, or the id it is
// asked to replace) and keeps every notice it received.

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariantMap>
#include <mutex>
#include <vector>

namespace korvel::test {

struct ReceivedNotice {
  QString app_name;
  uint replaces_id = 0;
  QString app_icon;
  QString summary;
  QString body;
  QStringList actions;
  QVariantMap hints;
  int expire_timeout = 0;
  uint id = 0;  // the id the service answered
};

class NotificationServer : public QDBusVirtualObject {
 public:
  // Starts the service at once.
  NotificationServer();
  ~NotificationServer() override;

  // Owns the name and serves calls; false when another owns the name.
  bool Start();
  // Leaves the bus: the name is released and the connection closed.
  void Stop();

  std::vector<ReceivedNotice> Notices() const;
  // Runs the event loop until `count` notices have come or `timeout_ms` passed.
  bool WaitForNotices(std::size_t count, int timeout_ms = 20000) const;

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
  QString introspect(const QString& path) const override;

 private:
  QString connection_name_;
  bool running_ = false;
  mutable std::mutex mutex_;
  std::vector<ReceivedNotice> notices_;
  uint last_id_ = 0;
};

}  // namespace korvel::test
