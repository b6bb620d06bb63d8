// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Suspending sharing for a while: the block of the status view that says until when, with the
// button that suspends it (for 15 minutes, an hour, or until resumed) or resumes it, and the
// same entries for the notification area's menu. The pause lives in the device client's
// sharing rules (files/SharingRules.h), never in a file: a new start shares.

#include <QAction>
#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <optional>

#include "files/SharingRules.h"

class QLabel;
class QPushButton;

namespace korvel::app {

class SharingPause : public QWidget {
  Q_OBJECT

 public:
  explicit SharingPause(QWidget* parent = nullptr);

  // The rules to pause, from now until Detach().
  void Attach(files::SharingRules& rules);
  void Detach();

  // Suspends sharing for `duration`, or until resumed when nothing; Resume() ends it.
  void PauseFor(std::optional<std::chrono::milliseconds> duration);
  void Resume();

  // "Partage suspendu jusqu'à 15:30" while sharing is suspended, empty otherwise.
  QString Note() const;

  // Puts the entries in a menu of the notification area, before `before`.
  void AddTo(QMenu& menu, QAction* before);

 signals:
  // The pause began, ended or was ended: Note() changed.
  void Changed(const QString& note);

 private:
  void Update();

  files::SharingRules* rules_ = nullptr;
  QLabel* note_label_ = nullptr;
  QPushButton* pause_button_ = nullptr;
  QPushButton* resume_button_ = nullptr;
  QMenu durations_;
  QAction* tray_pause_ = nullptr;
  QAction* tray_resume_ = nullptr;
  // Looks again at the end of the pause, and now and then before it: the end is a time of day,
  // which a sleep of the computer or a change of its clock may bring nearer.
  QTimer end_timer_;
};

}  // namespace korvel::app
