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
#include "app/StatusView.h"
#include "app/SwitchButton.h"
#include "config/Options.h"
#include "device/UWebSocketOstrana.h"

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

class TForm2;
class TForm3;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(const GatewayEndpoint& gateway, QWidget* parent = nullptr);
  ~TForm1() override;

  TWebSocketClientOstrana& Client() { return *WSCC; }
  const TOptions& Options() const { return FOptions; }
  const std::string& DataDir() const { return FDataDir; }
  // The workspace window that "Ouvrir Korvel" shows; made after this window.
  void SetWorkspaceWindow(TForm3* form3);
  // The text viewer that shows an action's detail; made after this window.
  void SetTextViewer(TForm2* form2);

  // Handlers of the device client's events.
  void WSCAction(TWebSocketClientOstrana& sender, TActionType action_type,
                 const std::string& action_name, const std::string& action_detail);
  void WSCBeforeConnect(TWebSocketClientOstrana& sender);
  void WSCConnect(TWebSocketClientOstrana& sender);
  void WSCDisconnect(TWebSocketClientOstrana& sender, std::int32_t code);
  void WSCError(TWebSocketClientOstrana& sender, const std::string& error);
  void WSCException(TWebSocketClientOstrana& sender, const Exception& e);
  void WSCTimerReconnectNotify(TWebSocketClientOstrana& sender, std::int32_t seconds_remaining);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Start-up, in the order of its steps.
  void FormCreate();
  void FormShow();
  void FormDestroy();
  // Makes the widgets of each region (TForm1Layout.cpp).
  void BuildRegions();
  QWidget* BuildStatusTab();
  QWidget* BuildConfigTab();
  QWidget* BuildNotificationRows();
  void FillOverFlowMenu();

  void ConnectWSC();
  void UpdateStatusView(TStatusViewState state);
  void AddEchecConnLine(const std::string& line);

  // The account page and the workspace window (TForm1Account.cpp).
  void CreateAccountBrowser();
  void LoadAccountPage();
  // LoadAccountPage for the status view: a browser that cannot start leaves its reason in the
  // account panel and the window goes on.
  void ShowAccountPage();
  void SpeedButtonGoKorvelClick();

  // The configuration tab (TForm1Config.cpp).
  void LoadConfiguration();
  void btn_validConfClick();
  void BtnShowPasswdClick();
  void ApplySwitchRule(SwitchButton* main_switch, SwitchButton* sound_switch);

  // The recent actions and their notifications (TForm1Actions.cpp).
  void BuildActionsArea();
  void AddAction(const QString& action_name, const QString& action_detail);
  void ShowNotification(const QString& body, const QString& identifier, bool sound);
  void btn_trashClick();
  void ListViewActionItemClickEx(int item_index);

  // Navigation.
  void SpeedButtonGoConfigurationClick();
  void OverFlowButtonClick();
  void OverFlowMenuExit();
  void OverFlowMenu__ItemClick(QListWidgetItem* item);
  void OverFlowMenu_QuitItemClick();
  void OverFlowMenuChoose(QListWidgetItem* item);

  // Lives longer than the client, whose events and timers run on it.
  QtMainThread main_thread_;
  GatewayEndpoint gateway_;
  bool shown_ = false;

  std::unique_ptr<TWebSocketClientOstrana> WSCC;
  std::unique_ptr<DesktopNotifications> FNotificationC;
  TOptions FOptions;
  std::string FDataDir;
  Browser* ChromiumAccount = nullptr;
  // AutoReconnect as it was before a save that could not write conf.ini; the next save that
  // succeeds gives it back.
  std::optional<bool> FAutoReconnectBeforeSave;

  // Regions.
  QToolBar* ToolBar2 = nullptr;
  QToolButton* OverFlowButton = nullptr;
  QListWidget* OverFlowMenu = nullptr;
  QTabWidget* TabControl1 = nullptr;
  QWidget* tab_status = nullptr;
  QWidget* tab_config = nullptr;
  QWidget* tab_debug = nullptr;
  QWidget* TabItem1 = nullptr;

  // Status area.
  QScrollArea* ScrollBox3 = nullptr;
  QWidget* LayoutConnStatus = nullptr;
  QLabel* lbl_status = nullptr;
  QWidget* LayoutConnecting = nullptr;
  QLabel* Lbl_EchecConn = nullptr;
  ActivityIndicator* AniIndicator1 = nullptr;
  QLabel* Lbl_TimerReconnectNotify = nullptr;
  QWidget* LayoutGoConfiguration = nullptr;
  QPushButton* SpeedButtonGoConfiguration = nullptr;
  QWidget* LayoutGoKorvel = nullptr;
  QPushButton* SpeedButtonGoKorvel = nullptr;
  QWidget* LayoutConnectedInfos = nullptr;
  QLabel* Lbl_ConnectedInfos = nullptr;
  QWidget* LayoutAccount = nullptr;
  QWidget* PanelAccountInfo = nullptr;
  QLabel* AccountPageProblem = nullptr;
  bool account_page_problem_reported_ = false;
  TForm3* workspace_window_ = nullptr;
  TForm2* text_viewer_ = nullptr;
  QWidget* LayoutActions = nullptr;
  QToolBar* ToolBar1 = nullptr;
  QLabel* Label3 = nullptr;
  QToolButton* btn_trash = nullptr;
  QListWidget* ListViewAction = nullptr;

  // Configuration tab.
  QLineEdit* edt_login = nullptr;
  QLineEdit* edt_password = nullptr;
  QToolButton* BtnShowPasswd = nullptr;
  QLineEdit* edt_DeviceName = nullptr;
  QWidget* LayoutConfNotif = nullptr;
  SwitchButton* sw_NotificationOnConnected = nullptr;
  SwitchButton* sw_NotificationOnConnectedSound = nullptr;
  SwitchButton* sw_NotificationOnDisconnected = nullptr;
  SwitchButton* sw_NotificationOnDisconnectedSound = nullptr;
  SwitchButton* sw_NotificationOnSMSSend = nullptr;
  SwitchButton* sw_NotificationOnSMSSendSound = nullptr;
  QPushButton* btn_validConf = nullptr;
};

}  // namespace korvel::app
