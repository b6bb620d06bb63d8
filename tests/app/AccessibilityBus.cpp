// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AccessibilityBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

#include "AppEnvironment.h"

namespace korvel::test {
namespace {

constexpr char kLauncher[] = "/usr/libexec/at-spi-bus-launcher";
constexpr char kService[] = "org.a11y.Bus";

// Sets a property of org.a11y.Status, as a desktop's settings do when a screen reader starts.
bool SetStatus(const char* property, bool on) {
  QDBusMessage set = QDBusMessage::createMethodCall(
      QString::fromLatin1(kService), QStringLiteral("/org/a11y/bus"),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
  set << QStringLiteral("org.a11y.Status") << QString::fromLatin1(property)
      << QVariant::fromValue(QDBusVariant(on));
  return QDBusConnection::sessionBus().call(set, QDBus::Block, 5000).type() ==
         QDBusMessage::ReplyMessage;
}

}  // namespace

AccessibilityBus::AccessibilityBus() {
  // Its setting stays in memory: the test leaves no dconf database behind.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
  launcher_.setProcessEnvironment(environment);
  launcher_.setStandardOutputFile(QProcess::nullDevice());
  launcher_.setStandardErrorFile(QProcess::nullDevice());
  launcher_.start(QString::fromLatin1(kLauncher), {QStringLiteral("--launch-immediately")});
  if (!launcher_.waitForStarted(5000)) return;
  QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
  if (!WaitUntil([&] { return bus->isServiceRegistered(QString::fromLatin1(kService)).value(); },
                 10000))
    return;
  running_ = SetStatus("IsEnabled", true) && SetStatus("ScreenReaderEnabled", true);
}

AccessibilityBus::~AccessibilityBus() {
  if (launcher_.state() == QProcess::NotRunning) return;
  // The launcher ends the accessibility bus, and the registry with it.
  launcher_.terminate();
  if (!launcher_.waitForFinished(5000)) launcher_.kill();
  launcher_.waitForFinished(5000);
}

}  // namespace korvel::test
