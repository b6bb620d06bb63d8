// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/WindowActivation.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace korvel::app {
namespace {

constexpr qsizetype kLongestToken = 256;

}  // namespace

bool IsActivationToken(const QString& token) {
  if (token.isEmpty() || token.size() > kLongestToken) return false;
  for (const QChar c : token) {
    if (c.unicode() <= 0x20 || c.unicode() >= 0x7F) return false;
  }
  return true;
}

void BringForward(QWidget& window, const QString& activation_token,
                  std::function<void()> not_brought) {
  if (QGuiApplication::platformName() == QLatin1String("wayland") &&
      IsActivationToken(activation_token)) {
    // Qt 6.4's Wayland plugin hands this variable's token to the compositor when a window asks
    // for the focus, and removes it once used.
    qputenv("XDG_ACTIVATION_TOKEN", activation_token.toUtf8());
  }
  window.showNormal();
  window.raise();
  window.activateWindow();
  QPointer<QWidget> watched(&window);
  QTimer::singleShot(kActivationWaitMs, &window, [watched, not_brought = std::move(not_brought)] {
    if (watched != nullptr && !watched->isActiveWindow() && not_brought) not_brought();
  });
}

}  // namespace korvel::app
