// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/ColorScheme.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace korvel::app {
namespace {

// Portals wrap the value in one variant (ReadOne, SettingChanged) or two (Read).
constexpr int kMostWrappings = 4;

}  // namespace

std::optional<ColorScheme> SchemeFromPortalValue(const QVariant& value, ColorScheme no_preference) {
  QVariant inner = value;
  for (int depth = 0;
       depth < kMostWrappings && inner.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
    inner = inner.value<QDBusVariant>().variant();
  if (inner.metaType() != QMetaType::fromType<uint>()) return std::nullopt;
  switch (inner.toUInt()) {
    case 0:
      return no_preference;
    case 1:
      return ColorScheme::kDark;
    case 2:
      return ColorScheme::kLight;
    default:
      return std::nullopt;
  }
}

ColorScheme SchemeFromPalette(const QPalette& palette) {
  return palette.color(QPalette::Window).lightness() <
                 palette.color(QPalette::WindowText).lightness()
             ? ColorScheme::kDark
             : ColorScheme::kLight;
}

DesktopColorScheme::DesktopColorScheme(ColorScheme fallback, const QDBusConnection& bus,
                                       QObject* parent)
    : QObject(parent), bus_(bus), fallback_(fallback), current_(fallback) {
  if (!bus_.isConnected()) return;
  // Listening first: a change while the question is on its way is not missed. Only the
  // portal's owner is heard. The slot's signature names QDBusVariant, which Qt registers at its
  // first use only: without it the connection fails.
  qRegisterMetaType<QDBusVariant>();
  bus_.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
               QString::fromLatin1(kInterface), QStringLiteral("SettingChanged"), this,
               SLOT(OnSettingChanged(QString, QString, QDBusVariant)));
  asked_.start();
  Ask("ReadOne", kAnswerTimeoutMs);
}

void DesktopColorScheme::Ask(const char* method, int timeout_ms) {
  asking_ = true;
  QDBusMessage question =
      QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                     QString::fromLatin1(kInterface), QString::fromLatin1(method));
  question << QString::fromLatin1(kNamespace) << QString::fromLatin1(kKey);
  // A portal that is not running is not started for this question: it would take longer than
  // the answer may.
  question.setAutoStartService(false);
  auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(question, timeout_ms), this);
  const bool first_method = qstrcmp(method, "ReadOne") == 0;
  connect(call, &QDBusPendingCallWatcher::finished, this, [this, first_method](auto* finished) {
    Answered(finished, first_method, kAnswerTimeoutMs - static_cast<int>(asked_.elapsed()));
  });
}

void DesktopColorScheme::Answered(QDBusPendingCallWatcher* call, bool first_method,
                                  int timeout_left_ms) {
  call->deleteLater();
  const QDBusPendingReply<QDBusVariant> reply = *call;
  if (reply.isError()) {
    // A portal before version 2 has only Read.
    if (first_method && reply.error().type() == QDBusError::UnknownMethod && timeout_left_ms > 0) {
      Ask("Read", timeout_left_ms);
      return;
    }
    asking_ = false;
    return;
  }
  asking_ = false;
  if (told_since_asked_) return;
  if (const auto scheme = SchemeFromPortalValue(reply.argumentAt(0), fallback_)) Take(*scheme);
}

void DesktopColorScheme::OnSettingChanged(const QString& name_space, const QString& key,
                                          const QDBusVariant& value) {
  if (name_space != QLatin1String(kNamespace) || key != QLatin1String(kKey)) return;
  const auto scheme = SchemeFromPortalValue(QVariant::fromValue(value), fallback_);
  if (!scheme) return;
  told_since_asked_ = true;
  Take(*scheme);
}

void DesktopColorScheme::Take(ColorScheme scheme) {
  if (scheme == current_) return;
  current_ = scheme;
  emit Changed(scheme);
}

}  // namespace korvel::app
