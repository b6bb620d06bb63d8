// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The configuration tab: the settings of conf.ini shown in the controls, and saved from them.

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <cstdio>

#include "app/BrowserProxy.h"
#include "app/MainWindow.h"
#include "app/NetworkBlock.h"
#include "config/PasswordProblem.h"

namespace korvel::app {

void MainWindow::LoadConfiguration() {
  const SettingsLoad load = LoadSettingsReporting(data_dir_);
  settings_ = load.options;
  password_problem_.clear();
  if (load.password_failure != UnprotectFailure::kNone) {
    // The reason comes from the settings layer, which the agent shares, and stays French.
    const std::string reason = PasswordProblem(load.password_failure, DataProtectionKeyPath(),
                                               "dans l'onglet Configuration");
    password_problem_ = tr("Le mot de passe enregistré ne peut pas être déchiffré : %1")
                            .arg(QString::fromStdString(reason))
                            .toStdString();
  }
  client_->SetLogin(settings_.login);
  client_->SetPassword(settings_.password);
  client_->SetGUID(settings_.device_guid);
  client_->SetDeviceName(settings_.device_name);
  client_->SetKeepDeletedInTrash(settings_.keep_deleted_in_trash);
  client_->SetSharing(settings_.sharing);
  client_->SetNetworkSettings(settings_.network);
  ApplyBrowserProxy(settings_.network);
  network_block_->Load(settings_.network);
  // What conf.ini says that cannot be used goes to the log, as the agent's does.
  for (const std::string& warning : load.warnings)
    std::fprintf(stderr, "korvel-device : %s\n", warning.c_str());
  for (const std::string& problem : ProtectedFolderProblems(settings_.sharing))
    std::fprintf(stderr, "korvel-device : %s\n", problem.c_str());

  login_edit_->setText(QString::fromStdString(client_->Login()));
  password_edit_->setText(QString::fromStdString(client_->Password()));
  device_name_edit_->setText(QString::fromStdString(client_->DeviceName()));

  const struct {
    SwitchButton* main_switch;
    bool main_on;
    SwitchButton* sound_switch;
    bool sound_on;
  } rows[] = {
      {notify_connected_switch_, settings_.notify_on_connect, notify_connected_sound_switch_,
       settings_.notify_on_connect_sound},
      {notify_disconnected_switch_, settings_.notify_on_disconnect,
       notify_disconnected_sound_switch_, settings_.notify_on_disconnect_sound},
      {notify_sms_switch_, settings_.notify_on_sms_send, notify_sms_sound_switch_,
       settings_.notify_on_sms_send_sound},
  };
  for (const auto& row : rows) {
    row.main_switch->setChecked(row.main_on);
    row.sound_switch->setChecked(row.sound_on);
    ApplySwitchRule(row.main_switch, row.sound_switch);
  }
  keep_deleted_switch_->setChecked(settings_.keep_deleted_in_trash);
  sharing_block_->Show(settings_.sharing);
  LoadDesktopSettings();
}

void MainWindow::ApplySwitchRule(SwitchButton* main_switch, SwitchButton* sound_switch) {
  sound_switch->setEnabled(main_switch->isChecked());
}

void MainWindow::TogglePasswordVisibility() {
  password_edit_->setEchoMode(show_password_button_->isChecked() ? QLineEdit::Normal
                                                                 : QLineEdit::Password);
}

void MainWindow::SaveConfiguration() {
  // A manual proxy without its address or port is said in its block, and nothing changes.
  const std::optional<NetworkSettings> network = network_block_->Entered();
  if (!network) return;
  // A save that failed left reconnection off: the value to give back is the one from before it.
  if (!auto_reconnect_before_save_) auto_reconnect_before_save_ = client_->AutoReconnect();
  client_->SetAutoReconnect(false);
  // With reconnection off, the disconnection that follows arms no countdown.
  client_->SetActive(false);

  Settings next = settings_;
  next.login = login_edit_->text().toStdString();
  next.password = password_edit_->text().toStdString();
  next.device_name = device_name_edit_->text().toStdString();
  // A disabled sound switch counts with the state it shows.
  next.notify_on_connect = notify_connected_switch_->isChecked();
  next.notify_on_connect_sound = notify_connected_sound_switch_->isChecked();
  next.notify_on_disconnect = notify_disconnected_switch_->isChecked();
  next.notify_on_disconnect_sound = notify_disconnected_sound_switch_->isChecked();
  next.notify_on_sms_send = notify_sms_switch_->isChecked();
  next.notify_on_sms_send_sound = notify_sms_sound_switch_->isChecked();
  next.keep_deleted_in_trash = keep_deleted_switch_->isChecked();
  next.sharing = sharing_block_->Chosen();
  next.network = *network;
  try {
    // Makes the new device identifier, then writes the file.
    SaveSettings(data_dir_, next);
    settings_ = next;
  } catch (const Exception& e) {
    // Once a new identifier was made, the settings in force are the ones entered, even though
    // the file could not take them. The client keeps its former values and stays inactive
    // until the next save.
    if (next.device_guid != settings_.device_guid) settings_ = next;
    // The status view says why the device stays offline, after the message box is gone.
    AddFailureLine(tr("Reconnexion suspendue : la configuration n'a pas pu être enregistrée "
                      "(%1). Enregistrez-la de nouveau pour vous reconnecter.")
                       .arg(QString::fromStdString(e.Message()))
                       .toStdString());
    QMessageBox::critical(this, QApplication::applicationName(),
                          QString::fromStdString(e.Message()));
    return;
  }

  client_->SetLogin(settings_.login);
  client_->SetPassword(settings_.password);
  client_->SetGUID(settings_.device_guid);
  client_->SetDeviceName(settings_.device_name);
  client_->SetKeepDeletedInTrash(settings_.keep_deleted_in_trash);
  client_->SetSharing(settings_.sharing);
  client_->SetNetworkSettings(settings_.network);
  ApplyBrowserProxy(settings_.network);
  password_problem_.clear();
  tabs_->setCurrentWidget(status_tab_);
  // Not on the bin, where the next Space would empty the recent actions.
  tabs_->tabBar()->setFocus(Qt::OtherFocusReason);
  client_->SetAutoReconnect(*auto_reconnect_before_save_);
  auto_reconnect_before_save_.reset();
  Connect();
}

}  // namespace korvel::app
