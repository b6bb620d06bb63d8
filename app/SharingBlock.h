// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The "Partage" block of the configuration tab: how each library is shared, whether the whole
// disk is read, the protection of sensitive data and the user's own protected folders. It
// shows settings and gives back what the user chose; the tab saves them with the rest.

#include <QWidget>

#include "config/SharingSettings.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace korvel::app {

class SwitchButton;

class SharingBlock : public QWidget {
  Q_OBJECT

 public:
  explicit SharingBlock(QWidget* parent = nullptr);

  void Show(const SharingSettings& settings);
  // The settings as the controls show them.
  SharingSettings Chosen() const;

 private:
  void AddFolder(const QString& folder);
  void BrowseForFolder();

  QComboBox* documents_ = nullptr;
  QComboBox* pictures_ = nullptr;
  QComboBox* music_ = nullptr;
  QComboBox* videos_ = nullptr;
  QComboBox* downloads_ = nullptr;
  SwitchButton* whole_disk_ = nullptr;
  SwitchButton* protect_secrets_ = nullptr;
  QListWidget* folders_ = nullptr;
  QLineEdit* folder_edit_ = nullptr;
  QPushButton* add_button_ = nullptr;
  QPushButton* browse_button_ = nullptr;
  QPushButton* remove_button_ = nullptr;
  QLabel* folder_problem_ = nullptr;
};

}  // namespace korvel::app
