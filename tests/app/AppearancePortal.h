// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A desktop portal of the test's own on the test's session bus, for the appearance setting
// only: it owns the portal's name while it runs and answers Read and ReadOne of
// "org.freedesktop.appearance" "color-scheme" as the test tells it to, in time, late, never or
// with what is no scheme, and announces changes with SettingChanged. Nothing else can make a
// portal misbehave: xdg-desktop-portal needs a desktop behind it.

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QVariant>

namespace korvel::test {

class AppearancePortal : public QDBusVirtualObject {
 public:
  enum class Answer {
    kValue,      // ReadOne answers the value in one variant, Read in two
    kOldPortal,  // no ReadOne (a portal before version 2): Read alone answers
    kSlow,       // the answer comes after `delay_ms`
    kSilent,     // no answer at all
  };

  // Owns the portal's name at once; Running() says whether it could.
  explicit AppearancePortal(QVariant value, Answer answer = Answer::kValue, int delay_ms = 0);
  ~AppearancePortal() override;

  bool Running() const { return running_; }
  // How many questions came.
  int Questions() const { return questions_; }

  // Sends SettingChanged(namespace, key, value) from the portal's connection.
  void Announce(const QVariant& value,
                const QString& name_space = QStringLiteral("org.freedesktop.appearance"),
                const QString& key = QStringLiteral("color-scheme"));

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
  QString introspect(const QString& path) const override;

 private:
  QString connection_name_;
  QVariant value_;
  Answer answer_;
  int delay_ms_;
  bool running_ = false;
  int questions_ = 0;
};

}  // namespace korvel::test
