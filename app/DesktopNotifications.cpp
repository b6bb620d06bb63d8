// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/DesktopNotifications.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QIcon>
#include <QImage>
#include <QStringList>

namespace korvel::app {
namespace {

// A service that does not answer within this time is given up for that notice.
constexpr int kNotifyTimeoutMs = 5000;
// Let the service decide how long a notice stays.
constexpr int kServerDefaultExpiry = -1;
constexpr int kImageSide = 48;

// The program's logo as the "image-data" hint wants it: (width, height, row stride, has alpha,
// bits per sample, channels, RGBA bytes). The logo lives in the program's resources, so the
// notice carries its pixels rather than the path of a file.
QVariant LogoImageData() {
  static const QImage logo = QIcon(QStringLiteral(":/icons/logo.svg"))
                                 .pixmap(kImageSide, kImageSide)
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGBA8888);
  if (logo.isNull()) return {};
  QDBusArgument image;
  image.beginStructure();
  image << logo.width() << logo.height() << static_cast<int>(logo.bytesPerLine()) << true << 8 << 4
        << QByteArray(reinterpret_cast<const char*>(logo.constBits()),
                      static_cast<qsizetype>(logo.sizeInBytes()));
  image.endStructure();
  return QVariant::fromValue(image);
}

}  // namespace

DesktopNotifications::DesktopNotifications(const QDBusConnection& bus) : bus_(bus) {
  if (!bus_.isConnected()) return;
  owner_watcher_ = new QDBusServiceWatcher(QString::fromLatin1(kServiceName), bus_,
                                           QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(owner_watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this] { OwnerChanged(); });
}

DesktopNotifications::~DesktopNotifications() = default;

bool DesktopNotifications::Available() const {
  if (!bus_.isConnected()) return false;
  QDBusConnectionInterface* daemon = bus_.interface();
  if (daemon == nullptr) return false;
  const QString name = QString::fromLatin1(kServiceName);
  if (daemon->isServiceRegistered(name).value()) return true;
  // Many desktops start their notification daemon on first use.
  const QDBusReply<QStringList> activatable = daemon->call(QStringLiteral("ListActivatableNames"));
  return activatable.isValid() && activatable.value().contains(name);
}

QList<QVariant> DesktopNotifications::NotifyArguments(const DesktopNotification& notification,
                                                      uint replaces_id) {
  QVariantMap hints;
  if (notification.sound)
    hints.insert(QStringLiteral("sound-name"), QString::fromLatin1(kSoundName));
  else
    hints.insert(QStringLiteral("suppress-sound"), true);
  // The desktop entry names the program in the notification centre's settings and history.
  hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(kApplicationId));
  const QVariant image = LogoImageData();
  if (image.isValid()) hints.insert(QStringLiteral("image-data"), image);
  // The notice has no title of its own; servers show the summary as the title and many show an
  // empty one badly, so the program's name takes that place, as desktops do for untitled
  // notices of an application.
  const QString summary = QCoreApplication::applicationName().isEmpty()
                              ? notification.body
                              : QCoreApplication::applicationName();
  return {QCoreApplication::applicationName(),
          replaces_id,
          QString::fromLatin1(kIconName),
          summary,
          notification.body,
          QStringList(),
          hints,
          kServerDefaultExpiry};
}

bool DesktopNotifications::Show(const DesktopNotification& notification) {
  if (!bus_.isConnected()) return false;
  Named& named = named_[notification.name];
  if (named.waiting) {
    // The answer to the previous notice brings the id this one must replace.
    named.next = notification;
    return true;
  }
  Send(notification);
  return true;
}

void DesktopNotifications::Send(const DesktopNotification& notification) {
  Named& named = named_[notification.name];
  QDBusMessage call = QDBusMessage::createMethodCall(
      QString::fromLatin1(kServiceName), QString::fromLatin1(kObjectPath),
      QString::fromLatin1(kInterface), QStringLiteral("Notify"));
  call.setArguments(NotifyArguments(notification, named.id));
  named.waiting = true;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kNotifyTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, name = notification.name, generation = owner_generation_](
              QDBusPendingCallWatcher* answered) { Answered(answered, name, generation); });
}

void DesktopNotifications::Answered(QDBusPendingCallWatcher* call, const QString& name,
                                    quint64 owner_generation) {
  call->deleteLater();
  Named& named = named_[name];
  named.waiting = false;
  const QDBusPendingReply<uint> reply = *call;
  // A failed call leaves nothing on screen to replace; a service gone since knows no ids.
  named.id = reply.isValid() && owner_generation == owner_generation_ ? reply.value() : 0;
  if (named.next) {
    const DesktopNotification next = *named.next;
    named.next.reset();
    Send(next);
  }
}

void DesktopNotifications::OwnerChanged() {
  ++owner_generation_;
  for (Named& named : named_) named.id = 0;
}

}  // namespace korvel::app
