/*
 * Runs the main window from start-up to teardown. Construction builds the widgets, creates the
 * client and binds its events, but the connection starts only when the window is first shown.
 * Client events then reach the WSC handlers, which add an error line where there is one and pass
 * the new state to UpdateStatusView, which copies the matching look onto the widgets. The overflow
 * menu switches tabs or quits, and relies on an application-wide event filter while it is open. At
 * teardown the client goes first, since its handlers use the widgets and the account browser.
 */
#include "app/TForm1.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include "app/StyleBook.h"
#include "platform/DataDirectory.h"

namespace korvel::app {

TForm1::TForm1(const GatewayEndpoint& gateway, QWidget* parent)
    : QWidget(parent), gateway_(gateway) {
  // The regions come first: FormCreate already uses the tabs, the menu and the labels, which are
  // null until they are built.
  BuildRegions();
  FormCreate();
}

TForm1::~TForm1() {
  // The window can be destroyed while the menu is open, with the filter still installed. Removing
  // a filter that is not installed does nothing.
  qApp->removeEventFilter(this);
  FormDestroy();
}

void TForm1::FormCreate() {
  ApplyStyleBook(*this, "StyleBookWin10Modern");
  CreateAccountBrowser();
  setWindowTitle(QApplication::applicationName());
  FDataDir = DataDirectory();
  // A directory that cannot be made leaves the defaults; a save then reports the failure.
  ForceDirectories(FDataDir);

  OverFlowMenu->hide();
  // Hiding a tab, unlike removing it, leaves the indexes of the others unchanged, and the menu
  // rows refer to tabs by index.
  TabControl1->setTabVisible(TabControl1->indexOf(tab_debug), false);
  TabControl1->setTabVisible(TabControl1->indexOf(TabItem1), false);
  FillOverFlowMenu();

  FNotificationC = std::make_unique<DesktopNotifications>();

  // The handlers below capture this window, so the client must not outlive it; FormDestroy sees to
  // that. They are all bound before FormShow activates the client, so the first attempt already
  // reports to them.
  WSCC = std::make_unique<TWebSocketClientOstrana>(main_thread_, gateway_.host, gateway_.port,
                                                   gateway_.origin);
  WSCC->OnAction = [this](TWebSocketClientOstrana& sender, TActionType type,
                          const std::string& name,
                          const std::string& detail) { WSCAction(sender, type, name, detail); };
  WSCC->OnBeforeConnect = [this](TWebSocketClientOstrana& sender) { WSCBeforeConnect(sender); };
  WSCC->OnConnect = [this](TWebSocketClientOstrana& sender) { WSCConnect(sender); };
  WSCC->OnDisconnect = [this](TWebSocketClientOstrana& sender, std::int32_t code) {
    WSCDisconnect(sender, code);
  };
  WSCC->OnError = [this](TWebSocketClientOstrana& sender, const std::string& error) {
    WSCError(sender, error);
  };
  WSCC->OnException = [this](TWebSocketClientOstrana& sender, const Exception& e) {
    WSCException(sender, e);
  };
  // The window keeps no trace of the log or of the messages: OnLog, OnMessage and the sent
  // message events stay unbound.
  WSCC->SetAutoReconnect(true);
  WSCC->SetTimerReconnect(gateway_.reconnect_delay_ms);
  WSCC->OnTimerReconnectNotify = [this](TWebSocketClientOstrana& sender, std::int32_t seconds) {
    WSCTimerReconnectNotify(sender, seconds);
  };

  LoadConfiguration();

  LayoutConfNotif->setEnabled(FNotificationC->Available());

  Lbl_TimerReconnectNotify->clear();
  Lbl_EchecConn->clear();
  TabControl1->setCurrentWidget(tab_status);

  // The height is the sum of the rows' size hints plus 4 pixels, so the menu must be filled by
  // now: three rows of 30 give 94.
  int menu_height = 4;
  for (int row = 0; row < OverFlowMenu->count(); ++row)
    menu_height += OverFlowMenu->item(row)->sizeHint().height();
  OverFlowMenu->setFixedHeight(menu_height);
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Qt sends a show event each time the window reappears. The flag limits FormShow to the first,
  // so hiding and showing the window does not activate the client again.
  if (shown_) return;
  shown_ = true;
  FormShow();
}

void TForm1::FormShow() {
  ConnectWSC();
}

void TForm1::FormDestroy() {
  // The client's own destruction ends the connection.
  WSCC.reset();
  // Deleted only after the client, because WSCConnect reaches this browser through
  // ShowAccountPage. Deleting a child object also detaches it from its parent, so the panel does
  // not delete it again.
  delete ChromiumAccount;
  ChromiumAccount = nullptr;
  FNotificationC.reset();
}

void TForm1::ConnectWSC() {
  WSCC->SetActive(true);
}

// ---- Status view ----

void TForm1::UpdateStatusView(TStatusViewState state) {
  const StatusViewLook look = StatusViewFor(state);
  LayoutGoKorvel->setVisible(look.go_korvel_visible);

  Lbl_ConnectedInfos->clear();
  if (state == TStatusViewState::vsConnected) {
    Lbl_ConnectedInfos->setText(QString::fromStdString(look.connected_infos));
    // The wrapped text's height depends on its width, so the area is sized from the visible width
    // less 20, but at least 100: a viewport of 400 gives 380, one of 90 gives 100.
    const int width = qMax(ScrollBox3->viewport()->width() - 20, 100);
    LayoutConnectedInfos->setFixedHeight(Lbl_ConnectedInfos->heightForWidth(width) + 10);
  }
  LayoutConnectedInfos->setVisible(look.connected_infos_visible);
  LayoutConnecting->setVisible(look.connecting_visible);
  LayoutAccount->setVisible(look.account_visible);
  AniIndicator1->setVisible(look.indicator_running);
  AniIndicator1->SetRunning(look.indicator_running);
  LayoutGoConfiguration->setVisible(look.go_configuration_visible);

  lbl_status->setText(QString::fromStdString(look.status_text));
  // Works on a copy of the label's palette, so that only the text colour changes.
  QPalette colors = lbl_status->palette();
  colors.setColor(QPalette::WindowText, QColor::fromRgba(look.status_color));
  lbl_status->setPalette(colors);
  if (look.clears_messages) {
    Lbl_EchecConn->clear();
    Lbl_TimerReconnectNotify->clear();
  }
  // Runs on every successful connection, a reconnection included, so the account page is loaded
  // afresh each time.
  if (state == TStatusViewState::vsConnected) ShowAccountPage();
  // Applies the new visibility and heights now instead of waiting for the posted layout request.
  ScrollBox3->widget()->layout()->activate();
}

void TForm1::AddEchecConnLine(const std::string& line) {
  // The label itself holds the accumulated text, so clearing it is all it takes to start over.
  std::string text = Lbl_EchecConn->text().toStdString();
  AddErrorLine(text, line);
  Lbl_EchecConn->setText(QString::fromStdString(text));
}

void TForm1::WSCBeforeConnect(TWebSocketClientOstrana&) {
  Lbl_EchecConn->clear();
  UpdateStatusView(TStatusViewState::vsConnecting);
}

void TForm1::WSCConnect(TWebSocketClientOstrana&) {
  UpdateStatusView(TStatusViewState::vsConnected);
}

void TForm1::WSCDisconnect(TWebSocketClientOstrana&, std::int32_t code) {
  const std::string line = DisconnectLine(code);
  // Lines add up until the next attempt clears them: an error followed by a disconnection leaves
  // both, one below the other.
  if (!line.empty()) AddEchecConnLine(line);
  UpdateStatusView(TStatusViewState::vsNotConnected);
}

void TForm1::WSCError(TWebSocketClientOstrana&, const std::string& error) {
  AddEchecConnLine(ErrorLine(error));
  UpdateStatusView(TStatusViewState::vsNotConnected);
}

void TForm1::WSCException(TWebSocketClientOstrana&, const Exception& e) {
  const std::string line = ExceptionLine(e.ClassName(), e.Message());
  if (!line.empty()) AddEchecConnLine(line);
  UpdateStatusView(TStatusViewState::vsNotConnected);
}

void TForm1::WSCTimerReconnectNotify(TWebSocketClientOstrana&, std::int32_t seconds_remaining) {
  Lbl_TimerReconnectNotify->setText(QString::fromStdString(CountdownText(seconds_remaining)));
}

// ---- Navigation ----

void TForm1::SpeedButtonGoConfigurationClick() {
  TabControl1->setCurrentWidget(tab_config);
}

void TForm1::OverFlowButtonClick() {
  if (OverFlowMenu->isHidden()) {
    // Measured at each opening, since the toolbar may have been resized. The menu takes a third of
    // its width, right-aligned below it: a toolbar 600 wide gives a menu 200 wide at x = 400.
    OverFlowMenu->setFixedWidth(ToolBar2->width() / 3);
    OverFlowMenu->move(ToolBar2->width() - OverFlowMenu->width(),
                       ToolBar2->y() + ToolBar2->height());
  }
  OverFlowMenu->setVisible(OverFlowMenu->isHidden());
  if (OverFlowMenu->isHidden()) return;
  OverFlowMenu->raise();
  for (int row = 0; row < OverFlowMenu->count(); ++row) {
    // Each row stores its tab's index under UserRole, so the row of the current tab is
    // preselected. The quit row stores a negative number.
    if (OverFlowMenu->item(row)->data(Qt::UserRole).toInt() == TabControl1->currentIndex())
      OverFlowMenu->setCurrentRow(row);
  }
  OverFlowMenu->style()->unpolish(OverFlowMenu);
  OverFlowMenu->style()->polish(OverFlowMenu);
  OverFlowMenu->doItemsLayout();
  OverFlowMenu->raise();
  // The menu needs the focus: eventFilter handles its keys and closes it when the focus leaves.
  OverFlowMenu->setFocus(Qt::PopupFocusReason);
  // A click anywhere else closes the menu, also on controls that take no focus.
  qApp->installEventFilter(this);
}

void TForm1::OverFlowMenuExit() {
  // The filter goes before the menu is hidden, because hiding a focused widget moves the focus
  // away and that event would otherwise pass through eventFilter during the close.
  qApp->removeEventFilter(this);
  OverFlowMenu->hide();
}

void TForm1::OverFlowMenu__ItemClick(QListWidgetItem* item) {
  OverFlowMenuExit();
  TabControl1->setCurrentIndex(item->data(Qt::UserRole).toInt());
}

void TForm1::OverFlowMenu_QuitItemClick() {
  OverFlowMenuExit();
  // Ends the connection explicitly, since closing a window does not by itself destroy it, and
  // FormDestroy runs only on destruction.
  WSCC->SetActive(false);
  close();
}

void TForm1::OverFlowMenuChoose(QListWidgetItem* item) {
  // The keyboard path passes currentItem(), which is null when no row is current.
  if (item == nullptr) return;
  if (item->data(Qt::UserRole).toInt() < 0)
    OverFlowMenu_QuitItemClick();
  else
    OverFlowMenu__ItemClick(item);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == OverFlowMenu) {
    if (event->type() == QEvent::FocusOut && OverFlowMenu->isVisible()) {
      OverFlowMenuExit();
    } else if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Escape) {
        OverFlowMenuExit();
        OverFlowButton->setFocus();
        // Returning true consumes the key, so the list does not handle it as well.
        return true;
      }
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        OverFlowMenuChoose(OverFlowMenu->currentItem());
        return true;
      }
    }
    return QWidget::eventFilter(watched, event);
  }
  if (event->type() == QEvent::MouseButtonPress && OverFlowMenu->isVisible()) {
    auto* target = qobject_cast<QWidget*>(watched);
    const bool inside =
        target != nullptr &&
        (target == OverFlowMenu || OverFlowMenu->isAncestorOf(target) || target == OverFlowButton);
    if (!inside) OverFlowMenuExit();
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace korvel::app
