// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The main window: it owns the device client and shows the connection status ("Mon compte")
// and the settings ("Configuration"). The client's events reach it on the GUI thread.

#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "app/ActivityIndicator.h"
#include "app/Browser.h"
#include "app/DesktopNotifications.h"
#include "app/GatewayEndpoint.h"
#include "app/QtMainThread.h"
#include "app/SharingBlock.h"
#include "app/SharingPause.h"
#include "app/StatusView.h"
#include "app/SwitchButton.h"
#include "app/TrayIcon.h"
#include "config/Settings.h"
#include "device/GatewayClient.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QToolBar;
class QToolButton;

namespace korvel::app {

class ActivityTab;
class NetworkBlock;
class TextViewerWindow;
class WorkspaceWindow;

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindow(const GatewayEndpoint& gateway, QWidget* parent = nullptr);
  ~MainWindow() override;

  GatewayClient& Client() { return *client_; }
  const Settings& CurrentSettings() const { return settings_; }
  const std::string& DataDir() const { return data_dir_; }
  // The workspace window that "Ouvrir Korvel" shows; made after this window.
  void SetWorkspaceWindow(WorkspaceWindow* window);
  // The text viewer that shows an action's detail; made after this window.
  void SetTextViewer(TextViewerWindow* viewer);

  // The window in front, also when it waits in the notification area.
  void ShowAndRaise();
  // The window in front for another start of the program, with its launcher's activation token
  // (empty: none); where the desktop does not let it come forward, a notice says that the
  // program runs.
  void ShowForAnotherStart(const QString& activation_token);
  // Starts connecting without showing the window, when the settings keep the program in the
  // notification area and the desktop has one; otherwise shows the window. True when hidden.
  bool StartHidden();
  // Whether closing the window leaves the program running in the notification area.
  bool KeepsRunningInTray() const;
  TrayIcon& Tray() { return *tray_; }

  // Handlers of the device client's events.
  void ShowAction(GatewayClient& sender, ActionType action_type, const std::string& action_name,
                  const std::string& action_detail);
  void ShowConnecting(GatewayClient& sender);
  void ShowConnected(GatewayClient& sender);
  void ShowDisconnected(GatewayClient& sender, std::int32_t code);
  void ShowError(GatewayClient& sender, const std::string& error);
  void ShowException(GatewayClient& sender, const Exception& e);
  void ShowCountdown(GatewayClient& sender, std::int32_t seconds_remaining);
  // What the activity journal must tell: in the recent actions and on the "Activité" tab.
  void ShowJournalNotice(GatewayClient& sender, const std::string& text);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Start-up, in the order of its steps.
  void SetUp();
  void StartFirstConnection();
  void TearDown();
  // Makes the widgets of each region (MainWindowLayout.cpp).
  void BuildRegions();
  QWidget* BuildStatusTab();
  QWidget* BuildConfigTab();
  QWidget* BuildNotificationRows();
  QWidget* BuildDeletionBlock();
  QWidget* BuildDesktopBlock();
  void FillMenu();

  void Connect();
  void UpdateStatusView(StatusViewState state);
  // The pill of the status line gives up its side room where the window is too narrow for it.
  void FitStatusLine();
  void AddFailureLine(const std::string& line);

  // The account page and the workspace window (MainWindowAccount.cpp).
  void CreateAccountBrowser();
  void LoadAccountPage();
  // LoadAccountPage for the status view: a browser that cannot start leaves its reason in the
  // account panel and the window goes on.
  void ShowAccountPage();
  void OpenWorkspace();

  // The configuration tab (MainWindowConfig.cpp).
  void LoadConfiguration();
  void SaveConfiguration();
  void TogglePasswordVisibility();
  void ApplySwitchRule(SwitchButton* main_switch, SwitchButton* sound_switch);

  // The recent actions and their notifications (MainWindowActions.cpp).
  void BuildActionsArea();
  void AddAction(const QString& action_name, const QString& action_detail);
  void ShowNotification(const QString& body, const QString& identifier, bool sound);
  void ClearActions();
  void ShowActionDetail(int item_index);

  // The notification area and the start with the session (MainWindowDesktop.cpp).
  void SetUpTray();
  void LoadDesktopSettings();
  // Whether the desktop has a notification area: the tray switch is usable or says why not.
  void UpdateTrayAvailability();
  void ChangeKeepInTray(bool on);
  void ChangeStartAtLogin(bool on);
  // Saves the two desktop settings; false, with the reason in `problem`, when conf.ini cannot
  // take them.
  bool SaveDesktopSettingsOrSayWhy(const Settings& next, QLabel* problem);
  void HideToTray();
  // Gives the memory back once the program has settled, if it still waits in the tray then.
  void GiveBackIdleMemoryLater();
  void Quit();

  // Navigation.
  void ShowConfiguration();
  void ToggleMenu();
  void CloseMenu();
  void ShowMenuTab(QListWidgetItem* item);
  void DisconnectAndClose();
  void ChooseMenuEntry(QListWidgetItem* item);

  // Lives longer than the client, whose events and timers run on it.
  QtMainThread main_thread_;
  GatewayEndpoint gateway_;
  bool started_ = false;
  // Hidden in the notification area: the browsers are released until the window shows again.
  bool in_tray_ = false;
  // Closing ends the program even where it would stay in the notification area.
  bool quitting_ = false;
  StatusViewState status_state_ = StatusViewState::NotConnected;
  // The last state read out to a screen reader.
  std::optional<StatusViewState> announced_state_;

  std::unique_ptr<GatewayClient> client_;
  std::unique_ptr<DesktopNotifications> notifications_;
  Settings settings_;
  // Why the stored password could not be decrypted at load: said at every attempt until a save.
  std::string password_problem_;
  std::string data_dir_;
  Browser* account_browser_ = nullptr;
  // AutoReconnect as it was before a save that could not write conf.ini; the next save that
  // succeeds gives it back.
  std::optional<bool> auto_reconnect_before_save_;

  // Regions.
  QToolBar* top_bar_ = nullptr;
  QToolButton* menu_button_ = nullptr;
  QListWidget* menu_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QWidget* status_tab_ = nullptr;
  QWidget* config_tab_ = nullptr;
  ActivityTab* activity_tab_ = nullptr;
  QWidget* debug_tab_ = nullptr;
  QWidget* debug2_tab_ = nullptr;

  // Status area.
  QScrollArea* status_scroll_ = nullptr;
  QWidget* status_block_ = nullptr;
  QLabel* status_label_ = nullptr;
  QWidget* connecting_block_ = nullptr;
  QLabel* failure_label_ = nullptr;
  ActivityIndicator* activity_indicator_ = nullptr;
  QLabel* countdown_label_ = nullptr;
  QWidget* go_configuration_block_ = nullptr;
  QPushButton* go_configuration_button_ = nullptr;
  QWidget* open_workspace_block_ = nullptr;
  QPushButton* open_workspace_button_ = nullptr;
  QWidget* connected_infos_block_ = nullptr;
  QLabel* connected_infos_label_ = nullptr;
  QWidget* account_block_ = nullptr;
  QWidget* account_panel_ = nullptr;
  QLabel* account_page_problem_ = nullptr;
  bool account_page_problem_reported_ = false;
  WorkspaceWindow* workspace_window_ = nullptr;
  TextViewerWindow* text_viewer_ = nullptr;
  QWidget* actions_block_ = nullptr;
  QToolBar* actions_bar_ = nullptr;
  QLabel* actions_title_ = nullptr;
  QToolButton* clear_actions_button_ = nullptr;
  QListWidget* actions_list_ = nullptr;
  // The pause of sharing and what it says (app/SharingPause.h).
  SharingPause* sharing_pause_ = nullptr;

  // Configuration tab.
  QLineEdit* login_edit_ = nullptr;
  QLineEdit* password_edit_ = nullptr;
  QToolButton* show_password_button_ = nullptr;
  QLineEdit* device_name_edit_ = nullptr;
  QWidget* notifications_block_ = nullptr;
  SwitchButton* notify_connected_switch_ = nullptr;
  SwitchButton* notify_connected_sound_switch_ = nullptr;
  SwitchButton* notify_disconnected_switch_ = nullptr;
  SwitchButton* notify_disconnected_sound_switch_ = nullptr;
  SwitchButton* notify_sms_switch_ = nullptr;
  SwitchButton* notify_sms_sound_switch_ = nullptr;
  SwitchButton* keep_deleted_switch_ = nullptr;
  SharingBlock* sharing_block_ = nullptr;
  SwitchButton* keep_in_tray_switch_ = nullptr;
  SwitchButton* start_at_login_switch_ = nullptr;
  NetworkBlock* network_block_ = nullptr;
  // Why each desktop switch cannot be used or did not take; hidden while there is nothing to say.
  QLabel* tray_problem_label_ = nullptr;
  QLabel* start_at_login_problem_label_ = nullptr;
  std::unique_ptr<TrayIcon> tray_;
  QPushButton* save_button_ = nullptr;
};

}  // namespace korvel::app
