// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/MainWindow.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include "app/Accessibility.h"
#include "app/ActivityTab.h"
#include "app/KeyboardRules.h"
#include "app/SchemeStyle.h"
#include "app/StyleSheets.h"
#include "journal/ActivityDatabase.h"
#include "platform/DataDirectory.h"

namespace korvel::app {

MainWindow::MainWindow(const GatewayEndpoint& gateway, QWidget* parent)
    : QWidget(parent), gateway_(gateway) {
  // Before the widgets: a screen reader asks for their interfaces as soon as they are made.
  InstallAccessibleInterfaces();
  InstallKeyboardRules();
  BuildRegions();
  SetUp();
}

MainWindow::~MainWindow() {
  qApp->removeEventFilter(this);
  TearDown();
}

void MainWindow::SetUp() {
  ApplyStyleSheet(*this, MainWindowStyleSheet());
  CreateAccountBrowser();
  setWindowTitle(QApplication::applicationName());
  data_dir_ = DataDirectory();
  // A directory that cannot be made leaves the defaults; a save then reports the failure.
  ForceDirectories(data_dir_);

  menu_->hide();
  // Hidden for good: out of the tab bar, where neither the keyboard nor a screen reader can
  // reach them; the pages stay in the tab control with their texts.
  for (QWidget* page : {debug_tab_, debug2_tab_}) {
    page->setWindowTitle(tabs_->tabText(tabs_->indexOf(page)));
    tabs_->removeTab(tabs_->indexOf(page));
    page->hide();
  }
  FillMenu();

  notifications_ = std::make_unique<DesktopNotifications>();

  client_ =
      std::make_unique<GatewayClient>(main_thread_, gateway_.host, gateway_.port, gateway_.origin);
  sharing_pause_->Attach(client_->Sharing());
  client_->OnAction = [this](GatewayClient& sender, ActionType type, const std::string& name,
                             const std::string& detail) { ShowAction(sender, type, name, detail); };
  client_->OnBeforeConnect = [this](GatewayClient& sender) { ShowConnecting(sender); };
  client_->OnConnect = [this](GatewayClient& sender) { ShowConnected(sender); };
  client_->OnDisconnect = [this](GatewayClient& sender, std::int32_t code) {
    ShowDisconnected(sender, code);
  };
  client_->OnError = [this](GatewayClient& sender, const std::string& error) {
    ShowError(sender, error);
  };
  client_->OnException = [this](GatewayClient& sender, const Exception& e) {
    ShowException(sender, e);
  };
  // The window keeps no trace of the log or of the messages: OnLog, OnMessage and the sent
  // message events stay unbound.
  client_->SetAutoReconnect(true);
  client_->SetReconnectDelay(gateway_.reconnect_delay_ms);
  client_->OnReconnectCountdown = [this](GatewayClient& sender, std::int32_t seconds) {
    ShowCountdown(sender, seconds);
  };

  SetUpTray();
  LoadConfiguration();
  client_->OnJournalNotice = [this](GatewayClient& sender, const std::string& text) {
    ShowJournalNotice(sender, text);
  };
  client_->KeepActivityJournal(data_dir_, settings_.activity);
  activity_tab_->SetJournal(journal::JournalPath(data_dir_));

  notifications_block_->setEnabled(notifications_->Available());

  countdown_label_->clear();
  failure_label_->clear();
  tabs_->setCurrentWidget(status_tab_);

  int menu_height = 4;
  for (int row = 0; row < menu_->count(); ++row)
    menu_height += menu_->item(row)->sizeHint().height();
  menu_->setFixedHeight(menu_height);
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  const bool back_from_tray = in_tray_;
  in_tray_ = false;
  if (!started_) {
    started_ = true;
    StartFirstConnection();
  } else if (back_from_tray && status_state_ == StatusViewState::Connected) {
    // The page was released in the notification area: it loads afresh, signed in.
    ShowAccountPage();
  }
}

void MainWindow::StartFirstConnection() {
  Connect();
}

void MainWindow::TearDown() {
  // The client's own destruction ends the connection.
  sharing_pause_->Detach();
  client_.reset();
  delete account_browser_;
  account_browser_ = nullptr;
  notifications_.reset();
}

void MainWindow::Connect() {
  client_->SetActive(true);
}

// ---- Status view ----

void MainWindow::UpdateStatusView(StatusViewState state) {
  const StatusViewLook look = StatusViewFor(state);
  status_state_ = state;
  tray_->SetState(state);
  open_workspace_block_->setVisible(look.go_korvel_visible);

  connected_infos_label_->clear();
  if (state == StatusViewState::Connected) {
    connected_infos_label_->setText(QString::fromStdString(look.connected_infos));
    const int width = qMax(status_scroll_->viewport()->width() - 20, 100);
    connected_infos_block_->setFixedHeight(connected_infos_label_->heightForWidth(width) + 10);
  }
  connected_infos_block_->setVisible(look.connected_infos_visible);
  connecting_block_->setVisible(look.connecting_visible);
  account_block_->setVisible(look.account_visible);
  activity_indicator_->setVisible(look.indicator_running);
  activity_indicator_->SetRunning(look.indicator_running);
  go_configuration_block_->setVisible(look.go_configuration_visible);

  status_label_->setText(QString::fromStdString(look.status_text));
  QPalette colors = status_label_->palette();
  colors.setColor(QPalette::WindowText, QColor::fromRgba(look.status_color));
  status_label_->setPalette(colors);
  SetStyleProperty(*status_label_, "statusState", StatusStateName(state));
  FitStatusLine();
  // A screen reader hears each change of connection, not each attempt of a reconnection.
  if (state != StatusViewState::Connecting && state != announced_state_) {
    announced_state_ = state;
    Announce(*status_block_);
  }
  if (look.clears_messages) {
    failure_label_->clear();
    countdown_label_->clear();
  }
  if (state == StatusViewState::Connected && !in_tray_) ShowAccountPage();
  status_scroll_->widget()->layout()->activate();
}

void MainWindow::AddFailureLine(const std::string& line) {
  std::string text = failure_label_->text().toStdString();
  AddErrorLine(text, line);
  failure_label_->setText(QString::fromStdString(text));
}

void MainWindow::ShowConnecting(GatewayClient&) {
  failure_label_->clear();
  UpdateStatusView(StatusViewState::Connecting);
  if (!password_problem_.empty()) AddFailureLine(password_problem_);
}

void MainWindow::ShowConnected(GatewayClient&) {
  UpdateStatusView(StatusViewState::Connected);
}

void MainWindow::ShowDisconnected(GatewayClient&, std::int32_t code) {
  const std::string line = DisconnectLine(code);
  if (!line.empty()) AddFailureLine(line);
  UpdateStatusView(StatusViewState::NotConnected);
}

void MainWindow::ShowError(GatewayClient&, const std::string& error) {
  AddFailureLine(ErrorLine(error));
  UpdateStatusView(StatusViewState::NotConnected);
}

void MainWindow::ShowException(GatewayClient&, const Exception& e) {
  const std::string line = ExceptionLine(e.ClassName(), e.Message());
  if (!line.empty()) AddFailureLine(line);
  UpdateStatusView(StatusViewState::NotConnected);
}

void MainWindow::ShowCountdown(GatewayClient&, std::int32_t seconds_remaining) {
  countdown_label_->setText(QString::fromStdString(CountdownText(seconds_remaining)));
}

void MainWindow::ShowJournalNotice(GatewayClient&, const std::string& text) {
  // The journal's texts come from the core, which the agent shares, and stay French.
  const QString notice = QString::fromStdString(text);
  AddAction(notice, QString());
  activity_tab_->ShowNotice(notice);
}

// ---- Navigation ----

void MainWindow::ShowConfiguration() {
  tabs_->setCurrentWidget(config_tab_);
}

void MainWindow::ToggleMenu() {
  if (menu_->isHidden()) {
    menu_->setFixedWidth(top_bar_->width() / 3);
    menu_->move(top_bar_->width() - menu_->width(), top_bar_->y() + top_bar_->height());
  }
  menu_->setVisible(menu_->isHidden());
  if (menu_->isHidden()) return;
  menu_->raise();
  for (int row = 0; row < menu_->count(); ++row) {
    if (menu_->item(row)->data(Qt::UserRole).toInt() == tabs_->currentIndex())
      menu_->setCurrentRow(row);
  }
  menu_->style()->unpolish(menu_);
  menu_->style()->polish(menu_);
  menu_->doItemsLayout();
  menu_->raise();
  menu_->setFocus(Qt::PopupFocusReason);
  // A click anywhere else closes the menu, also on controls that take no focus.
  qApp->installEventFilter(this);
}

void MainWindow::CloseMenu() {
  qApp->removeEventFilter(this);
  menu_->hide();
}

void MainWindow::ShowMenuTab(QListWidgetItem* item) {
  CloseMenu();
  tabs_->setCurrentIndex(item->data(Qt::UserRole).toInt());
  // As after a save: not on a control of the page, where the next Space would act.
  tabs_->tabBar()->setFocus(Qt::OtherFocusReason);
}

void MainWindow::DisconnectAndClose() {
  CloseMenu();
  client_->SetActive(false);
  Quit();
}

void MainWindow::ChooseMenuEntry(QListWidgetItem* item) {
  if (item == nullptr) return;
  if (item->data(Qt::UserRole).toInt() < 0)
    DisconnectAndClose();
  else
    ShowMenuTab(item);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == menu_) {
    if (event->type() == QEvent::FocusOut && menu_->isVisible()) {
      CloseMenu();
    } else if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Escape) {
        CloseMenu();
        menu_button_->setFocus();
        return true;
      }
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        ChooseMenuEntry(menu_->currentItem());
        return true;
      }
    }
    return QWidget::eventFilter(watched, event);
  }
  if (event->type() == QEvent::MouseButtonPress && menu_->isVisible()) {
    // A pointer's press reaches the window's own object before the widget under it: where the
    // press is decides, not which object sees it first.
    const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
    const auto under = [&at](const QWidget* widget) {
      return widget->isVisible() && widget->rect().contains(widget->mapFromGlobal(at));
    };
    if (!under(menu_) && !under(menu_button_)) CloseMenu();
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace korvel::app
