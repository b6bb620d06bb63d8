// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The windows driven from the keyboard with real key presses (xdotool through the X server):
// Enter and Return press buttons, a choice in the overflow menu leaves the focus on the tab bar,
// the recent actions move at the first arrow key, Escape and Ctrl+W close the secondary
// windows, and the web view shows when it has the focus.

#include <QAbstractButton>
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <filesystem>

#include "AccountWebFixture.h"
#include "WindowFixture.h"
#include "app/TextViewerWindow.h"
#include "app/WorkspaceWindow.h"
#include "config/Settings.h"
#include "platform/DataDirectory.h"

namespace korvel::test {
namespace {

using Keyboard = WindowTest;

// Gives `window` the input focus and waits until it has it.
bool Activate(QWidget& window) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    window.activateWindow();
    if (QTest::qWaitForWindowActive(&window, 1000)) return true;
  }
  return false;
}

TEST_F(Keyboard, EnterAndReturnPressTheFocusedButtonAsSpaceDoes) {
  // With a notification service every switch is enabled.
  FakeNotificationService service;
  ASSERT_TRUE(service.Owned());
  MakeForm(Gateway(RefusedPort()));
  ShowForm();
  auto* tabs = Find<QTabWidget>("TabControl1");
  // "Ouvrir Korvel" shows while connected; its block alone is shown here, without a page.
  Find<QWidget>("LayoutGoKorvel")->show();

  const struct {
    const char* button;
    const char* tab;
    const char* key;
  } cases[] = {
      {"OverFlowButton", "tab_status", "Return"},
      {"SpeedButtonGoKorvel", "tab_status", "KP_Enter"},
      {"btn_trash", "tab_status", "Return"},
      {"SpeedButtonGoConfiguration", "tab_status", "KP_Enter"},
      {"BtnShowPasswd", "tab_config", "Return"},
      {"sw_NotificationOnConnected", "tab_config", "KP_Enter"},
      {"btn_validConf", "tab_config", "Return"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    tabs->setCurrentWidget(Find<QWidget>(c.tab));
    auto* button = Find<QAbstractButton>(c.button);
    ASSERT_TRUE(button->isVisible());
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button->hasFocus());
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    PressKeys({QString::fromLatin1(c.key)});
    EXPECT_TRUE(WaitUntil([&] { return clicked.count() == 1; }, 5000)) << clicked.count();
  }
  // What the presses did, as Space would have: the save wrote conf.ini and went back to the
  // status tab, the switch turned off.
  EXPECT_TRUE(std::filesystem::exists(SettingsFilePath(DataDirectory())));
  EXPECT_FALSE(Find<QAbstractButton>("sw_NotificationOnConnected")->isChecked());
  EXPECT_EQ(tabs->currentWidget()->objectName(), "tab_status");
}

TEST_F(Keyboard, AChoiceInTheMenuLeavesTheFocusOnTheTabBar) {
  MakeForm(Gateway(RefusedPort()));
  ShowForm();
  auto* tabs = Find<QTabWidget>("TabControl1");
  auto* menu = Find<QListWidget>("OverFlowMenu");
  auto* button = Find<QToolButton>("OverFlowButton");

  button->setFocus(Qt::TabFocusReason);
  PressKeys({"Return"});
  ASSERT_TRUE(menu->isVisible());
  ASSERT_TRUE(WaitUntil([&] { return menu->hasFocus(); }, 5000));
  PressKeys({"Down", "Return"});
  EXPECT_TRUE(menu->isHidden());
  EXPECT_EQ(tabs->currentWidget()->objectName(), "tab_config");
  EXPECT_EQ(QApplication::focusWidget(), tabs->tabBar());
  // A stray Space there saves nothing.
  PressKeys({"space"});
  EXPECT_FALSE(std::filesystem::exists(SettingsFilePath(DataDirectory())));

  // The same with the pointer's choice.
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return menu->hasFocus(); }, 5000));
  QTest::mouseClick(menu->viewport(), Qt::LeftButton, {},
                    menu->visualItemRect(menu->item(0)).center());
  EXPECT_EQ(tabs->currentWidget()->objectName(), "tab_status");
  EXPECT_EQ(QApplication::focusWidget(), tabs->tabBar());
}

TEST_F(Keyboard, RecentActionsMoveAtTheFirstArrowKey) {
  MakeForm(Gateway(RefusedPort()));
  ShowForm();
  auto* list = Find<QListWidget>("ListViewAction");
  auto* bin = Find<QToolButton>("btn_trash");
  auto* tabs = Find<QTabWidget>("TabControl1");
  // Once with the list as the start fills it, once after the bin emptied it, once filled while
  // another tab showed.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    if (round == 2) tabs->setCurrentWidget(Find<QWidget>("tab_config"));
    for (const char* name : {"Un", "Deux", "Trois"})
      form_->ShowAction(form_->Client(), ActionType::RemoteDeletion, name, "");
    tabs->setCurrentWidget(Find<QWidget>("tab_status"));
    bin->setFocus(Qt::TabFocusReason);
    PressKeys({"Tab"});
    ASSERT_TRUE(list->hasFocus());
    // The focus shows on an entry at once: the first.
    EXPECT_EQ(list->currentRow(), 0);
    PressKeys({"Down"});
    EXPECT_EQ(list->currentRow(), 1);
    PressKeys({"Down"});
    EXPECT_EQ(list->currentRow(), 2);
    PressKeys({"Up"});
    EXPECT_EQ(list->currentRow(), 1);
    bin->setFocus(Qt::TabFocusReason);
    PressKeys({"Return"});
    ASSERT_EQ(list->count(), 0);
  }
}

TEST_F(Keyboard, EscapeAndCtrlWCloseTheTextViewer) {
  MakeForm(Gateway(RefusedPort()));
  ShowForm();
  app::TextViewerWindow viewer;
  for (const char* key : {"Escape", "ctrl+w"}) {
    SCOPED_TRACE(key);
    viewer.ShowText(QStringLiteral("Disconnect Code : 1006"));
    ASSERT_TRUE(Activate(viewer));
    PressKeys({QString::fromLatin1(key)});
    EXPECT_TRUE(WaitUntil([&] { return viewer.isHidden(); }, 5000));
  }
  // The main window keeps its own ways: Escape does not close it.
  ASSERT_TRUE(Activate(*form_));
  PressKeys({"Escape"});
  EXPECT_TRUE(form_->isVisible());
}

class KeyboardOnPages : public AccountWebTest {
 protected:
  void TearDown() override {
    workspace_.reset();
    AccountWebTest::TearDown();
  }

  std::unique_ptr<app::WorkspaceWindow> workspace_;
};

// Whether the frame around `browser` shows, in the colour of the focus.
bool FrameShows(app::Browser& browser) {
  const QImage picture = browser.grab().toImage();
  const QColor focus = browser.palette().color(QPalette::Highlight);
  return QColor(picture.pixel(0, picture.height() / 2)) == focus &&
         QColor(picture.pixel(picture.width() / 2, 0)) == focus;
}

TEST_F(KeyboardOnPages, TheWebViewShowsTheFocusAndTheWorkspaceClosesByKey) {
  ConnectWindow();
  workspace_ = std::make_unique<app::WorkspaceWindow>();
  form_->SetWorkspaceWindow(workspace_.get());
  app::Browser& account = *AccountBrowser();

  // From "Ouvrir Korvel", Tab goes into the account page, which then shows a frame.
  auto* open = Find<QPushButton>("SpeedButtonGoKorvel");
  open->setFocus(Qt::TabFocusReason);
  EXPECT_FALSE(account.PageFocused());
  EXPECT_FALSE(FrameShows(account));
  PressKeys({"Tab"});
  EXPECT_TRUE(WaitUntil([&] { return account.PageFocused(); }, 5000));
  EXPECT_TRUE(FrameShows(account));
  PressKeys({"shift+Tab"});
  EXPECT_TRUE(WaitUntil([&] { return open->hasFocus(); }, 5000));
  EXPECT_FALSE(account.PageFocused());

  // "Ouvrir Korvel" by Return; the workspace closes by Escape and by Ctrl+W, also while its page
  // has the focus.
  for (const char* key : {"Escape", "ctrl+w"}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(Activate(*form_));
    open->setFocus(Qt::TabFocusReason);
    PressKeys({"Return"});
    ASSERT_TRUE(WaitUntil([&] { return workspace_->isVisible(); }, 5000));
    ASSERT_TRUE(
        WaitUntil([&] { return workspace_->windowTitle() == "Espace de travail Korvel"; }, 60000));
    ASSERT_TRUE(Activate(*workspace_));
    workspace_->WebView()->findChild<QWebEngineView*>()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(WaitUntil([&] { return workspace_->WebView()->PageFocused(); }, 5000));
    PressKeys({QString::fromLatin1(key)});
    EXPECT_TRUE(WaitUntil([&] { return workspace_->isHidden(); }, 5000));
  }
}

}  // namespace
}  // namespace korvel::test
