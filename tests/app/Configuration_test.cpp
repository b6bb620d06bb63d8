// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The configuration tab: loading conf.ini into the controls, the switch rules, the password
// button, Enter leaving a field, saving, a save that cannot write, and the notification block
// as the session bus decides it.

#include <QAbstractButton>
#include <QDBusConnection>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <utility>
#include <vector>

#include "WindowFixture.h"
#include "app/DesktopNotifications.h"
#include "config/Settings.h"
#include "platform/DataDirectory.h"
#include "platform/DataProtection.h"

namespace korvel::test {
namespace {
namespace fs = std::filesystem;

using Configuration = WindowTest;

void WriteConfIni(const std::string& text) {
  ASSERT_TRUE(ForceDirectories(DataDirectory()));
  std::ofstream(SettingsFilePath(DataDirectory()), std::ios::binary) << text;
}

// The keys of each section of an INI text, in their order.
std::vector<std::pair<std::string, std::vector<std::string>>> SectionKeys(const std::string& ini) {
  std::vector<std::pair<std::string, std::vector<std::string>>> sections;
  std::istringstream lines(ini);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with('[') && line.ends_with(']'))
      sections.emplace_back(line.substr(1, line.size() - 2), std::vector<std::string>());
    else if (!sections.empty() && line.find('=') != std::string::npos)
      sections.back().second.push_back(line.substr(0, line.find('=')));
  }
  return sections;
}

std::string GuidIn(const std::string& ini) {
  std::smatch match;
  if (!std::regex_search(ini, match, std::regex("\nguid=([^\r\n]*)"))) return {};
  return match[1];
}

TEST_F(Configuration, LoadsTheFileIntoTheClientAndTheControls) {
  FakeNotificationService service;
  WriteConfIni(
      "[parametres]\r\nlogin=ann@example.com\r\npassword=ancien mot\r\n"
      "guid=0123456789ABCDEF0123456789ABCDEF\r\ndevicename=Bureau\r\n"
      "NotifOnConnect=0\r\nNotifOnConnectSound=1\r\nNotifOnDisconnect=yes\r\n"
      "NotifOnDisconnectSound=0x0\r\nNotifOnSMSSend=2\r\n"
      "[suppressions]\r\nKeepDeletedInTrash=0\r\n");
  MakeForm(Gateway(RefusedPort()));
  GatewayClient& client = form_->Client();
  EXPECT_EQ(client.Login(), "ann@example.com");
  EXPECT_EQ(client.Password(), "ancien mot");
  EXPECT_EQ(client.GUID(), "0123456789ABCDEF0123456789ABCDEF");
  EXPECT_EQ(client.DeviceName(), "Bureau");
  EXPECT_TRUE(client.AutoReconnect());
  EXPECT_EQ(client.ReconnectDelay(), 5000);
  EXPECT_FALSE(client.KeepDeletedInTrash());
  EXPECT_EQ(Find<QLineEdit>("edt_login")->text(), "ann@example.com");
  EXPECT_EQ(Find<QLineEdit>("edt_password")->text(), "ancien mot");
  EXPECT_EQ(Find<QLineEdit>("edt_DeviceName")->text(), "Bureau");

  const struct {
    const char* name;
    bool checked;
    bool enabled;
  } switches[] = {
      {"sw_NotificationOnConnected", false, true},
      {"sw_NotificationOnConnectedSound", true, false},  // shows on, but disabled
      {"sw_NotificationOnDisconnected", true, true},     // "yes" is no integer: on
      {"sw_NotificationOnDisconnectedSound", false, true},
      {"sw_NotificationOnSMSSend", true, true},
      {"sw_NotificationOnSMSSendSound", true, true},  // absent: on
      {"sw_KeepDeletedInTrash", false, true},
  };
  for (const auto& s : switches) {
    EXPECT_EQ(Find<QAbstractButton>(s.name)->isChecked(), s.checked) << s.name;
    EXPECT_EQ(Find<QAbstractButton>(s.name)->isEnabled(), s.enabled) << s.name;
  }
}

TEST_F(Configuration, MainSwitchesEnableTheirSoundSwitchAndKeepItsState) {
  FakeNotificationService service;
  MakeForm(Gateway(RefusedPort()));
  ShowForm();
  Find<QTabWidget>("TabControl1")->setCurrentIndex(1);
  const std::pair<const char*, const char*> rows[] = {
      {"sw_NotificationOnConnected", "sw_NotificationOnConnectedSound"},
      {"sw_NotificationOnDisconnected", "sw_NotificationOnDisconnectedSound"},
      {"sw_NotificationOnSMSSend", "sw_NotificationOnSMSSendSound"},
  };
  for (const auto& [main_name, sound_name] : rows) {
    auto* main_switch = Find<QAbstractButton>(main_name);
    auto* sound_switch = Find<QAbstractButton>(sound_name);
    QTest::mouseClick(sound_switch, Qt::LeftButton);
    EXPECT_FALSE(sound_switch->isChecked()) << sound_name;
    QTest::mouseClick(main_switch, Qt::LeftButton);
    EXPECT_FALSE(main_switch->isChecked()) << main_name;
    EXPECT_FALSE(sound_switch->isEnabled()) << sound_name;
    // The keyboard works the switch as well.
    main_switch->setFocus();
    QTest::keyClick(main_switch, Qt::Key_Space);
    EXPECT_TRUE(main_switch->isChecked()) << main_name;
    EXPECT_TRUE(sound_switch->isEnabled()) << sound_name;
    EXPECT_FALSE(sound_switch->isChecked()) << sound_name;
  }
}

TEST_F(Configuration, PasswordButtonAndEnterKey) {
  MakeForm(Gateway(RefusedPort()));
  ShowForm();
  Find<QTabWidget>("TabControl1")->setCurrentIndex(1);
  auto* password = Find<QLineEdit>("edt_password");
  auto* show = Find<QToolButton>("BtnShowPasswd");
  EXPECT_EQ(show->parentWidget(), password);
  QTest::mouseClick(show, Qt::LeftButton);
  EXPECT_TRUE(show->isChecked());
  EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
  QTest::mouseClick(show, Qt::LeftButton);
  EXPECT_FALSE(show->isChecked());
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);

  auto* login = Find<QLineEdit>("edt_login");
  form_->activateWindow();
  login->setFocus();
  ASSERT_TRUE(WaitUntil([&] { return login->hasFocus(); }, 5000));
  QTest::keyClick(login, Qt::Key_Return);
  EXPECT_TRUE(password->hasFocus());
}

TEST_F(Configuration, SaveWritesANewIdentifierAndReconnects) {
  FakeNotificationService service;
  MakeForm(Gateway(RefusedPort()));
  ShowForm();
  auto* tabs = Find<QTabWidget>("TabControl1");
  tabs->setCurrentIndex(1);
  Find<QLineEdit>("edt_login")->setText("bob@example.com");
  Find<QLineEdit>("edt_password")->setText("mot de passe secret");
  Find<QLineEdit>("edt_DeviceName")->setText("Portable");
  QTest::mouseClick(Find<QAbstractButton>("sw_NotificationOnConnected"), Qt::LeftButton);
  // Without conf.ini, remote deletions go to the trash.
  auto* keep_deleted = Find<QAbstractButton>("sw_KeepDeletedInTrash");
  EXPECT_TRUE(keep_deleted->isChecked());
  EXPECT_TRUE(form_->Client().KeepDeletedInTrash());
  QTest::mouseClick(keep_deleted, Qt::LeftButton);
  EXPECT_FALSE(keep_deleted->isChecked());

  QTest::mouseClick(Find<QPushButton>("btn_validConf"), Qt::LeftButton);
  const std::string first = ConfIni();
  const std::string guid = GuidIn(first);
  EXPECT_TRUE(std::regex_match(guid, std::regex("[0-9A-F]{32}"))) << guid;
  EXPECT_NE(first.find("login=bob@example.com"), std::string::npos);
  EXPECT_NE(first.find("devicename=Portable"), std::string::npos);
  EXPECT_NE(first.find("NotifOnConnect=0"), std::string::npos);
  EXPECT_NE(first.find("NotifOnConnectSound=1"), std::string::npos);
  EXPECT_NE(first.find("KeepDeletedInTrash=0"), std::string::npos);
  // The deletion setting, the desktop's and what is shared have sections of their own:
  // "parametres" keeps its ten keys.
  const std::vector<std::pair<std::string, std::vector<std::string>>> sections = {
      {"parametres",
       {"login", "password", "guid", "devicename", "NotifOnConnect", "NotifOnConnectSound",
        "NotifOnDisconnect", "NotifOnDisconnectSound", "NotifOnSMSSend", "NotifOnSMSSendSound"}},
      {"suppressions", {"KeepDeletedInTrash"}},
      {"bureau", {"KeepInTray", "StartAtLogin"}},
      {"activite", {"KeepDays", "MaxEntries"}},
      {"partage",
       {"Documents", "Pictures", "Music", "Videos", "Downloads", "WholeDisk", "ProtectSecrets",
        "ProtectedFolders"}},
  };
  EXPECT_EQ(SectionKeys(first), sections) << first;
  // Never in the clear.
  EXPECT_EQ(first.find("mot de passe secret"), std::string::npos);
  EXPECT_NE(first.find(std::string("password=") + kProtectedPasswordMarker), std::string::npos);

  GatewayClient& client = form_->Client();
  EXPECT_EQ(form_->CurrentSettings().device_guid, guid);
  EXPECT_FALSE(form_->CurrentSettings().notify_on_connect);
  EXPECT_FALSE(form_->CurrentSettings().keep_deleted_in_trash);
  EXPECT_FALSE(client.KeepDeletedInTrash());
  EXPECT_EQ(client.Login(), "bob@example.com");
  EXPECT_EQ(client.Password(), "mot de passe secret");
  EXPECT_EQ(client.GUID(), guid);
  EXPECT_EQ(client.DeviceName(), "Portable");
  EXPECT_TRUE(client.AutoReconnect());
  EXPECT_EQ(tabs->currentWidget()->objectName(), "tab_status");
  // A new attempt started with the new values: it goes to the (refusing) gateway.
  EXPECT_EQ(client.CurrentConnectionState(), ConnectionState::Connecting);
  EXPECT_EQ(Text("lbl_status"), "Connexion en cours...");
  EXPECT_TRUE(WaitUntil([&] { return Text("lbl_status") == "Non connecté"; }));
  EXPECT_NE(Text("Lbl_EchecConn").find("Erreur fatale ["), std::string::npos);

  tabs->setCurrentIndex(1);
  QTest::mouseClick(Find<QPushButton>("btn_validConf"), Qt::LeftButton);
  const std::string second = GuidIn(ConfIni());
  EXPECT_TRUE(std::regex_match(second, std::regex("[0-9A-F]{32}"))) << second;
  EXPECT_NE(second, guid);
  EXPECT_EQ(LoadSettings(DataDirectory()).password, "mot de passe secret");
}

TEST_F(Configuration, FailedSaveShowsTheErrorAndTheProgramGoesOn) {
  // The data directory cannot exist: a file stands where its parent folder should be.
  fs::create_directories(root_ / "config");
  std::ofstream(root_ / "config" / "Ostrana") << "not a folder";
  MakeForm(Gateway(RefusedPort()));
  ShowForm();
  auto* tabs = Find<QTabWidget>("TabControl1");
  tabs->setCurrentIndex(1);
  Find<QLineEdit>("edt_login")->setText("ann@example.com");
  Find<QLineEdit>("edt_password")->setText("mot de passe");
  QTest::mouseClick(Find<QAbstractButton>("sw_KeepDeletedInTrash"), Qt::LeftButton);

  QString message;
  DismissNextMessageBox(&message);
  QTest::mouseClick(Find<QPushButton>("btn_validConf"), Qt::LeftButton);
  EXPECT_EQ(message.toStdString(), "Impossible d'écrire dans " + SettingsFilePath(DataDirectory()));
  EXPECT_EQ(tabs->currentWidget()->objectName(), "tab_config");
  // The status view says why the device stays offline.
  QTest::qWait(200);
  EXPECT_NE(Text("Lbl_EchecConn")
                .find("Reconnexion suspendue : la configuration n'a pas pu être enregistrée "
                      "(Impossible d'écrire dans " +
                      SettingsFilePath(DataDirectory()) + ")."),
            std::string::npos)
      << Text("Lbl_EchecConn");
  // The settings in force are the ones entered; the client keeps its former values, inactive
  // and without automatic reconnection until the next save.
  EXPECT_EQ(form_->CurrentSettings().login, "ann@example.com");
  GatewayClient& client = form_->Client();
  EXPECT_EQ(client.Login(), "");
  EXPECT_TRUE(client.KeepDeletedInTrash());
  EXPECT_FALSE(client.Active());
  EXPECT_FALSE(client.AutoReconnect());

  // The window goes on: once the folder can be made, the next save works.
  fs::remove(root_ / "config" / "Ostrana");
  ASSERT_TRUE(ForceDirectories(DataDirectory()));
  QTest::mouseClick(Find<QPushButton>("btn_validConf"), Qt::LeftButton);
  EXPECT_EQ(client.Login(), "ann@example.com");
  EXPECT_FALSE(client.KeepDeletedInTrash());
  EXPECT_TRUE(client.AutoReconnect());
  EXPECT_EQ(tabs->currentWidget()->objectName(), "tab_status");
  // The window's focus goes to the tabs, never to the bin of the recent actions.
  EXPECT_EQ(form_->focusWidget(), tabs->tabBar());
}

// A stored password whose key is gone: each attempt says why, and what to do, until a save.
TEST_F(Configuration, APasswordThatCannotBeDecryptedSaysWhyInTheStatusView) {
  ASSERT_TRUE(ForceDirectories(DataDirectory()));
  Settings options;
  options.login = "ann@example.com";
  options.password = "mot de passe";
  SaveSettings(DataDirectory(), options);
  ASSERT_TRUE(fs::remove(DataProtectionKeyPath()));

  MakeForm(Gateway(RefusedPort()));
  ShowForm();
  // The reason names the key file (and, with a session bus, the keyring) and what to do.
  const std::string why = "Le mot de passe enregistré ne peut pas être déchiffré : ";
  ASSERT_TRUE(WaitUntil([&] { return Text("Lbl_EchecConn").find(why) != std::string::npos; }))
      << Text("Lbl_EchecConn");
  EXPECT_NE(Text("Lbl_EchecConn").find(DataProtectionKeyPath()), std::string::npos);
  EXPECT_NE(Text("Lbl_EchecConn")
                .find("nregistrez à nouveau le mot de passe dans l'onglet Configuration."),
            std::string::npos)
      << Text("Lbl_EchecConn");
  EXPECT_NE(Text("Lbl_EchecConn").find("Informations de connexion invalide"), std::string::npos);

  // Saved again, the password is the one entered and the reason goes.
  Find<QLineEdit>("edt_password")->setText("mot de passe");
  QTest::mouseClick(Find<QPushButton>("btn_validConf"), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return Text("lbl_status") != "Connexion en cours..."; }));
  EXPECT_EQ(Text("Lbl_EchecConn").find(why), std::string::npos) << Text("Lbl_EchecConn");
}

TEST_F(Configuration, NotificationBlockFollowsTheNotificationService) {
  MakeForm(Gateway(RefusedPort()));
  EXPECT_FALSE(Find<QWidget>("LayoutConfNotif")->isEnabled());
  // The deletion setting has nothing to do with notifications.
  EXPECT_TRUE(Find<QWidget>("sw_KeepDeletedInTrash")->isEnabled());
  {
    FakeNotificationService service;
    ASSERT_TRUE(service.Owned());
    MakeForm(Gateway(RefusedPort()));
    EXPECT_TRUE(Find<QWidget>("LayoutConfNotif")->isEnabled());
  }
  EXPECT_TRUE(WaitUntil([] { return !app::DesktopNotifications().Available(); }, 5000));
}

}  // namespace
}  // namespace korvel::test
