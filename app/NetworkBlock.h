// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The "Réseau" block of the configuration tab: how the gateway and the embedded browsers are
// reached. Three choices, the system's proxy, none, or a proxy of the user's, whose fields
// (type, address, port, user, password) show for that choice only.

#include <QWidget>
#include <optional>

#include "config/NetworkSettings.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace korvel::app {

class NetworkBlock : public QWidget {
  Q_OBJECT

 public:
  explicit NetworkBlock(QWidget* parent = nullptr);

  // Puts `settings` in the controls.
  void Load(const NetworkSettings& settings);
  // The settings the controls hold (the user and password as typed, the manual proxy kept
  // whatever the choice); nothing when the manual proxy lacks its address or a port from 1 to
  // 65535: the block then says what is missing and the field takes the focus.
  std::optional<NetworkSettings> Entered();

 private:
  void ShowManualFields();
  void Say(const QString& problem, QWidget* field);

  QButtonGroup* choices_ = nullptr;
  QRadioButton* system_ = nullptr;
  QRadioButton* none_ = nullptr;
  QRadioButton* manual_ = nullptr;
  QWidget* manual_fields_ = nullptr;
  QComboBox* type_ = nullptr;
  QLineEdit* host_ = nullptr;
  QLineEdit* port_ = nullptr;
  QLineEdit* user_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLabel* problem_ = nullptr;
};

}  // namespace korvel::app
