// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The desktop's colour scheme, light or dark: what the freedesktop portal's appearance setting
// says (GNOME, KDE Plasma and the others answer through xdg-desktop-portal), followed while
// the program runs; without an answer, what the palette of Qt's platform theme suggests.

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QPalette>
#include <QVariant>
#include <optional>

class QDBusPendingCallWatcher;
class QDBusVariant;

namespace korvel::app {

enum class ColorScheme { kLight, kDark };

// The scheme that the portal's value of "color-scheme" names (a uint32, in as many variants as
// the portal wraps it in): 1 prefers dark, 2 prefers light, 0 prefers neither, which leaves
// `no_preference`. Nothing for what is no such value.
std::optional<ColorScheme> SchemeFromPortalValue(const QVariant& value, ColorScheme no_preference);

// What `palette` suggests: dark when its windows are darker than their text.
ColorScheme SchemeFromPalette(const QPalette& palette);

// The scheme of the desktop, as the portal on `bus` tells it.
class DesktopColorScheme : public QObject {
  Q_OBJECT

 public:
  // The portal on the session bus.
  static constexpr char kService[] = "org.freedesktop.portal.Desktop";
  static constexpr char kPath[] = "/org/freedesktop/portal/desktop";
  static constexpr char kInterface[] = "org.freedesktop.portal.Settings";
  static constexpr char kNamespace[] = "org.freedesktop.appearance";
  static constexpr char kKey[] = "color-scheme";
  // How long the first answer may take; a later one is not waited for nor taken.
  static constexpr int kAnswerTimeoutMs = 1000;

  // Asks the portal at once, without waiting; `fallback` holds until it answers, and when it
  // does not answer, answers late, prefers nothing or answers what is no scheme.
  explicit DesktopColorScheme(ColorScheme fallback,
                              const QDBusConnection& bus = QDBusConnection::sessionBus(),
                              QObject* parent = nullptr);

  ColorScheme Current() const { return current_; }
  // Whether the first question is still waiting for its answer.
  bool Asking() const { return asking_; }

 signals:
  // The scheme changed: the portal's first answer, or the desktop's setting later.
  void Changed(korvel::app::ColorScheme scheme);

 private slots:
  void OnSettingChanged(const QString& name_space, const QString& key, const QDBusVariant& value);

 private:
  // Asks with `method` ("ReadOne", or "Read" of portals before version 2).
  void Ask(const char* method, int timeout_ms);
  void Answered(QDBusPendingCallWatcher* call, bool first_method, int timeout_left_ms);
  void Take(ColorScheme scheme);

  QDBusConnection bus_;
  ColorScheme fallback_;
  ColorScheme current_;
  bool asking_ = false;
  // The desktop said its setting since the question was asked: the answer is older news.
  bool told_since_asked_ = false;
  QElapsedTimer asked_;
};

}  // namespace korvel::app
