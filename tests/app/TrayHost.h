// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A notification area of the test's own on the test's session bus: it owns the
// StatusNotifierWatcher name that desktops with a tray own, says that a host shows the items,
// and keeps the services of the items that registered. It answers on a thread of its own, so
// that the program under test may ask it while its own thread waits for the answer.

#include <QDBusVirtualObject>
#include <QStringList>
#include <QThread>
#include <mutex>

namespace korvel::test {

class TrayHost : public QDBusVirtualObject {
 public:
  // Owns the name at once; Running() says whether it could.
  TrayHost();
  ~TrayHost() override;

  bool Running() const { return running_; }
  // The services of the items registered so far.
  QStringList Items() const;

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
  QString introspect(const QString& path) const override;

 private:
  QThread thread_;
  QString connection_name_;
  bool running_ = false;
  mutable std::mutex mutex_;
  QStringList items_;
};

}  // namespace korvel::test
