// The configuration tab: the settings of conf.ini shown in the controls, and saved from them.

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>
#include <QToolButton>

#include "app/TForm1.h"

namespace korvel::app {

void TForm1::LoadConfiguration() {
  FOptions = LoadOptions(FDataDir);
  WSCC->SetLogin(FOptions.ConnectionIdent);
  WSCC->SetPassword(FOptions.ConnectionPass);
  WSCC->SetGUID(FOptions.DeviceGUID);
  WSCC->SetDeviceName(FOptions.DeviceName);

  edt_login->setText(QString::fromStdString(WSCC->Login()));
  edt_password->setText(QString::fromStdString(WSCC->Password()));
  edt_DeviceName->setText(QString::fromStdString(WSCC->DeviceName()));

  const struct {
    SwitchButton* main_switch;
    bool main_on;
    SwitchButton* sound_switch;
    bool sound_on;
  } rows[] = {
      {sw_NotificationOnConnected, FOptions.NotifOnConnect, sw_NotificationOnConnectedSound,
       FOptions.NotifOnConnectSound},
      {sw_NotificationOnDisconnected, FOptions.NotifOnDisconnect,
       sw_NotificationOnDisconnectedSound, FOptions.NotifOnDisconnectSound},
      {sw_NotificationOnSMSSend, FOptions.NotifOnSMSSend, sw_NotificationOnSMSSendSound,
       FOptions.NotifOnSMSSendSound},
  };
  for (const auto& row : rows) {
    row.main_switch->setChecked(row.main_on);
    row.sound_switch->setChecked(row.sound_on);
    ApplySwitchRule(row.main_switch, row.sound_switch);
  }
}

void TForm1::ApplySwitchRule(SwitchButton* main_switch, SwitchButton* sound_switch) {
  sound_switch->setEnabled(main_switch->isChecked());
}

void TForm1::BtnShowPasswdClick() {
  edt_password->setEchoMode(BtnShowPasswd->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

void TForm1::btn_validConfClick() {
  // A save that failed left reconnection off: the value to give back is the one from before it.
  if (!FAutoReconnectBeforeSave) FAutoReconnectBeforeSave = WSCC->AutoReconnect();
  WSCC->SetAutoReconnect(false);
  // With reconnection off, the disconnection that follows arms no countdown.
  WSCC->SetActive(false);

  TOptions next = FOptions;
  next.ConnectionIdent = edt_login->text().toStdString();
  next.ConnectionPass = edt_password->text().toStdString();
  next.DeviceName = edt_DeviceName->text().toStdString();
  // A disabled sound switch counts with the state it shows.
  next.NotifOnConnect = sw_NotificationOnConnected->isChecked();
  next.NotifOnConnectSound = sw_NotificationOnConnectedSound->isChecked();
  next.NotifOnDisconnect = sw_NotificationOnDisconnected->isChecked();
  next.NotifOnDisconnectSound = sw_NotificationOnDisconnectedSound->isChecked();
  next.NotifOnSMSSend = sw_NotificationOnSMSSend->isChecked();
  next.NotifOnSMSSendSound = sw_NotificationOnSMSSendSound->isChecked();
  try {
    // Makes the new device identifier, then writes the file.
    SaveOptions(FDataDir, next);
    FOptions = next;
  } catch (const Exception& e) {
    // Once a new identifier was made, the settings in force are the ones entered, even though
    // the file could not take them. The client keeps its former values and stays inactive
    // until the next save.
    if (next.DeviceGUID != FOptions.DeviceGUID) FOptions = next;
    QMessageBox::critical(this, QApplication::applicationName(),
                          QString::fromStdString(e.Message()));
    return;
  }

  WSCC->SetLogin(FOptions.ConnectionIdent);
  WSCC->SetPassword(FOptions.ConnectionPass);
  WSCC->SetGUID(FOptions.DeviceGUID);
  WSCC->SetDeviceName(FOptions.DeviceName);
  TabControl1->setCurrentWidget(tab_status);
  WSCC->SetAutoReconnect(*FAutoReconnectBeforeSave);
  FAutoReconnectBeforeSave.reset();
  ConnectWSC();
}

}  // namespace korvel::app
