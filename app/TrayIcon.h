// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The program's icon in the desktop's notification area: the connection state as its picture
// and tooltip, and a menu to open the window or quit. Qt speaks StatusNotifierItem over the
// session bus where the desktop hosts such items, and the XEmbed tray protocol elsewhere.

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include "app/StatusView.h"

namespace korvel::app {

class TrayIcon : public QObject {
  Q_OBJECT

 public:
  explicit TrayIcon(QObject* parent = nullptr);

  // Whether the desktop has a notification area now.
  static bool Available();

  void SetState(StatusViewState state);
  // A second line for the tooltip (the pause of sharing); empty for none.
  void SetNote(const QString& note);
  // Shows the icon; call it where the desktop has a notification area.
  void Show() { icon_.show(); }

  const QSystemTrayIcon& Icon() const { return icon_; }
  QMenu& Menu() { return menu_; }
  // The separator before "Quitter": more entries go before it.
  QAction* EndOfEntries() const { return end_of_entries_; }

 signals:
  void OpenRequested();
  void QuitRequested();

 private:
  QMenu menu_;
  QAction* open_ = nullptr;
  QAction* state_ = nullptr;
  QAction* end_of_entries_ = nullptr;
  QAction* quit_ = nullptr;
  QSystemTrayIcon icon_;
  QString state_text_;
  QString note_;

  void UpdateToolTip();
};

}  // namespace korvel::app
