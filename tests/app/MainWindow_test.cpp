// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The main window on a private X server: its skeleton, the first start, the status view as the
// client's events drive it, and the overflow menu.

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsEffect>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>

#include "WindowFixture.h"
#include "app/ActivityIndicator.h"
#include "app/TextViewerWindow.h"
#include "platform/DataDirectory.h"

namespace korvel::test {
namespace {

// Opaque ARGB values, the alpha byte FF first, to compare with StatusColor(): sky blue when
// connected, cornflower blue during an attempt, firebrick when not connected. 0xFF87CEEB, for one,
// is alpha 255, red 135, green 206, blue 235.
constexpr unsigned kSkyBlue = 0xFF87CEEB;
constexpr unsigned kCornflowerBlue = 0xFF6495ED;
constexpr unsigned kFirebrick = 0xFFB22222;

using MainWindow = WindowTest;

// The texts from the top row down, so that one comparison covers the number, the order and the
// wording of the entries. An empty menu gives an empty list.
QStringList MenuEntries(QListWidget* menu) {
  QStringList entries;
  for (int row = 0; row < menu->count(); ++row) entries << menu->item(row)->text();
  return entries;
}

TEST_F(MainWindow, HasEveryRegionWithItsNameTextAndSize) {
  // The window is made but not shown until the end of this test, so nearly all the checks read
  // what the construction alone sets.
  MakeForm(Gateway(RefusedPort()));
  EXPECT_EQ(form_->windowTitle(), "Korvel Device");
  EXPECT_EQ(form_->size(), QSize(563, 809));

  EXPECT_EQ(Find<QToolBar>("ToolBar2")->height(), 46);
  EXPECT_EQ(Find<QToolButton>("OverFlowButton")->size(), QSize(46, 46));
  auto* tabs = Find<QTabWidget>("TabControl1");
  // The two hidden tabs are pages of the tab control that its tab bar does not hold: no key,
  // click or screen reader can reach them.
  ASSERT_EQ(tabs->count(), 3);
  // Two parallel arrays: 0 to 2 are also the indexes in the tab control, 3 and 4 are the pages
  // outside its tab bar. A page added or moved must change both arrays and the loop bounds.
  const char* names[] = {"tab_status", "tab_config", "tab_activity", "tab_debug", "TabItem1"};
  const char* texts[] = {"Mon compte", "Configuration", "Activité", "DEBUG", "DEBUG2"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(tabs->widget(i)->objectName(), names[i]);
    EXPECT_EQ(tabs->tabText(i), texts[i]);
    EXPECT_TRUE(tabs->isTabVisible(i)) << names[i];
  }
  for (int i = 3; i < 5; ++i) {
    // findChild walks the object tree, so it finds a page that has no tab and for which indexOf
    // gives -1. With no tab to carry its text, the page has it as its window title.
    auto* page = tabs->findChild<QWidget*>(QString::fromLatin1(names[i]));
    ASSERT_NE(page, nullptr) << names[i];
    EXPECT_EQ(page->windowTitle(), texts[i]);
    EXPECT_EQ(tabs->indexOf(page), -1) << names[i];
    // isVisibleTo asks whether the page would show if the window did. isVisible would be false for
    // every widget here, the window not being shown yet, and would prove nothing.
    EXPECT_FALSE(page->isVisibleTo(form_.get())) << names[i];
  }
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(tabs->tabIcon(i).isNull()) << i;
  EXPECT_EQ(tabs->currentWidget()->objectName(), "tab_status");

  // A width of 0 skips the width check: {"LayoutConnStatus", 0, 57} checks the height alone,
  // {"SpeedButtonGoKorvel", 220, 42} checks both.
  const struct {
    const char* name;
    int width;  // 0: any
    int height;
  } sizes[] = {
      {"LayoutConnStatus", 0, 57},         {"LayoutConnecting", 0, 184},
      {"LayoutGoConfiguration", 0, 64},    {"LayoutGoKorvel", 0, 64},
      {"LayoutActions", 0, 169},           {"AniIndicator1", 0, 50},
      {"Lbl_TimerReconnectNotify", 0, 48}, {"SpeedButtonGoConfiguration", 245, 48},
      {"SpeedButtonGoKorvel", 220, 42},    {"btn_validConf", 156, 48},
      {"BtnShowPasswd", 28, 28},
  };
  for (const auto& s : sizes) {
    QWidget* widget = Find<QWidget>(s.name);
    ASSERT_NE(widget, nullptr);
    // Equal minimum and maximum mean a fixed height, which holds before any layout has run;
    // height() could still change when the window shows. For the width only the maximum is
    // checked.
    EXPECT_EQ(widget->maximumHeight(), s.height) << s.name;
    EXPECT_EQ(widget->minimumHeight(), s.height) << s.name;
    if (s.width != 0) {
      EXPECT_EQ(widget->maximumWidth(), s.width) << s.name;
    }
  }

  for (const char* name : {"ScrollBox3", "ScrollBox1", "ScrollBox2"})
    EXPECT_NE(Find<QScrollArea>(name), nullptr);
  for (const char* name : {"LayoutConnectedInfos", "LayoutAccount", "PanelAccountInfo",
                           "LayoutConfNotif", "Image1", "Image3", "Image4", "Image5"})
    EXPECT_NE(Find<QWidget>(name), nullptr);

  // The two empty texts count too: the labels for errors and for the countdown exist from the
  // start and hold nothing until an event fills them.
  const std::pair<const char*, const char*> label_texts[] = {
      {"lbl_status", "Non connecté"},
      {"Lbl_EchecConn", ""},
      {"Lbl_TimerReconnectNotify", ""},
      {"Label9", "Ouvrir Korvel"},
      {"Label5", "Informations de connexion"},
      {"Label1", "Identifiant"},
      {"Label2", "Mot de passe"},
      {"Label4", "Nom du périphérique"},
      {"Label6", "Notifications"},
      {"Label7", "Connexion au service"},
      {"Label11", "Déconnexion du service"},
      {"Label8", "Envoi d'un SMS"},
      {"Label10", "Enregistrer"},
  };
  for (const auto& [name, text] : label_texts) EXPECT_EQ(Text(name), text) << name;
  EXPECT_EQ(Find<QPushButton>("SpeedButtonGoConfiguration")->text(), "Voir la configuration");

  const std::pair<const char*, const char*> prompts[] = {
      {"edt_login", "< Saisissez votre identifiant >"},
      {"edt_password", "< Saisissez votre mot de passe >"},
      {"edt_DeviceName", "< Choisissez un nom pour ce périphérique >"},
  };
  for (const auto& [name, prompt] : prompts)
    EXPECT_EQ(Find<QLineEdit>(name)->placeholderText(), prompt) << name;
  EXPECT_EQ(Find<QLineEdit>("edt_password")->echoMode(), QLineEdit::Password);

  auto* menu = Find<QListWidget>("OverFlowMenu");
  EXPECT_TRUE(menu->isHidden());
  EXPECT_EQ(MenuEntries(menu),
            QStringList({"Mon compte", "Configuration", "Activité", "Se déconnecter"}));
  // The second 4 is the number of entries, the first a fixed 4 pixels on top: rows of 30 pixels
  // would give 4 + 4 * 30 = 124. An entry added to the menu changes this line as well as the list
  // above.
  EXPECT_EQ(menu->height(), 4 + 4 * menu->item(0)->sizeHint().height());
  EXPECT_NE(menu->graphicsEffect(), nullptr);
  EXPECT_EQ(menu->graphicsEffect()->objectName(), "ShadowEffect1");

  // The tab bar gets its real height from the layout, so it is measured only once the window
  // shows.
  ShowForm();
  EXPECT_EQ(tabs->tabBar()->height(), 49);
}

TEST_F(MainWindow, FirstStartMakesTheDataDirectoryAndEndsNotConnected) {
  const std::string data_dir = DataDirectory();
  // Without this the check after MakeForm would prove nothing: a directory left from before would
  // pass for one the window made.
  ASSERT_FALSE(std::filesystem::exists(data_dir));
  MakeForm(Gateway(RefusedPort()));
  EXPECT_TRUE(std::filesystem::is_directory(data_dir));
  EXPECT_EQ(form_->DataDir(), data_dir);
  for (const char* edit : {"edt_login", "edt_password", "edt_DeviceName"})
    EXPECT_TRUE(Find<QLineEdit>(edit)->text().isEmpty()) << edit;
  for (const char* name : {"sw_NotificationOnConnected", "sw_NotificationOnConnectedSound",
                           "sw_NotificationOnDisconnected", "sw_NotificationOnDisconnectedSound",
                           "sw_NotificationOnSMSSend", "sw_NotificationOnSMSSendSound"}) {
    EXPECT_TRUE(Find<QAbstractButton>(name)->isChecked()) << name;
    // The notification block is disabled here (no notification service); the row rule is not.
    EXPECT_TRUE(Find<QAbstractButton>(name)->isEnabledTo(Find<QWidget>("LayoutConfNotif"))) << name;
  }
  // Nothing connects before the window shows.
  EXPECT_EQ(Text("lbl_status"), "Non connecté");
  EXPECT_EQ(form_->Client().CurrentConnectionState(), ConnectionState::Undefined);

  // The status text is the same before and after this call. The error line and the configuration
  // button are what tell that the start was handled, with the empty login and password of a first
  // start.
  ShowForm();
  EXPECT_EQ(Text("lbl_status"), "Non connecté");
  EXPECT_EQ(StatusColor(), kFirebrick);
  EXPECT_EQ(Text("Lbl_EchecConn"), "Erreur : Informations de connexion invalide");
  EXPECT_TRUE(Shown("SpeedButtonGoConfiguration"));
  EXPECT_FALSE(Shown("SpeedButtonGoKorvel"));
  // The client refuses without an attempt and arms no retry: no countdown follows.
  QTest::qWait(1500);
  // An absence can only be checked after a wait: an armed retry would have had time to write its
  // countdown here.
  EXPECT_EQ(Text("Lbl_TimerReconnectNotify"), "");
  EXPECT_EQ(Text("lbl_status"), "Non connecté");
}

// What each view shows, driven through the window's handlers of the client's events.
TEST_F(MainWindow, StatusViewFollowsTheClientsEvents) {
  // The handlers are called directly, so the order of the events is fixed and no gateway takes
  // part. Each step starts from the view the previous one left: the steps can't be reordered
  // freely.
  MakeForm(Gateway(RefusedPort()));
  ShowForm();
  GatewayClient& client = form_->Client();
  auto* indicator = Find<app::ActivityIndicator>("AniIndicator1");

  form_->ShowConnecting(client);
  EXPECT_EQ(Text("lbl_status"), "Connexion en cours...");
  EXPECT_EQ(StatusColor(), kCornflowerBlue);
  EXPECT_EQ(Text("Lbl_EchecConn"), "");
  EXPECT_TRUE(Shown("AniIndicator1"));
  // Checked apart from its visibility: a hidden indicator could still be running.
  EXPECT_TRUE(indicator->Running());
  EXPECT_TRUE(Shown("LayoutConnecting"));
  for (const char* hidden :
       {"LayoutGoConfiguration", "LayoutGoKorvel", "LayoutConnectedInfos", "LayoutAccount"})
    EXPECT_FALSE(Shown(hidden)) << hidden;

  // Error lines accumulate, joined with CR LF; an orderly close and code 0 add none.
  form_->ShowError(client, "Connection refused");
  form_->ShowException(client, Exception("La connexion s'est fermée proprement."));
  form_->ShowDisconnected(client, 0);
  form_->ShowException(client, EWSCException("stream truncated"));
  form_->ShowDisconnected(client, 1006);
  // Five calls, three lines. ShowError gives "Erreur :", the EWSCException gives "Erreur fatale"
  // with its class name, and 1006 gives the code. The orderly close and code 0 leave no empty line
  // between them.
  EXPECT_EQ(Text("Lbl_EchecConn"),
            "Erreur : Connection refused\r\n"
            "Erreur fatale [EWSCException] : stream truncated\r\n"
            "Déconnexion code n° 1006");
  EXPECT_EQ(Text("lbl_status"), "Non connecté");
  EXPECT_EQ(StatusColor(), kFirebrick);
  EXPECT_FALSE(Shown("AniIndicator1"));
  EXPECT_FALSE(indicator->Running());
  // This block stays after a failed attempt. What sets the view apart from the connecting one is
  // the stopped, hidden indicator and the way to the configuration.
  EXPECT_TRUE(Shown("LayoutConnecting"));
  EXPECT_TRUE(Shown("LayoutGoConfiguration"));
  EXPECT_FALSE(Shown("LayoutGoKorvel"));

  form_->ShowCountdown(client, 4);
  EXPECT_EQ(Text("Lbl_TimerReconnectNotify"), "Tentative de reconnexion dans 4 secondes...");
  form_->ShowCountdown(client, 1);
  // The wording has no singular: 1 also gives "secondes".
  EXPECT_EQ(Text("Lbl_TimerReconnectNotify"), "Tentative de reconnexion dans 1 secondes...");
  // The countdown changes its own label only; the status stays as the disconnection left it.
  EXPECT_EQ(Text("lbl_status"), "Non connecté");

  // The next attempt empties the lines and the countdown.
  form_->ShowConnecting(client);
  EXPECT_EQ(Text("Lbl_EchecConn"), "");
  EXPECT_EQ(Text("Lbl_TimerReconnectNotify"), "");

  form_->ShowConnected(client);
  EXPECT_EQ(Text("lbl_status"), "Connecté");
  EXPECT_EQ(StatusColor(), kSkyBlue);
  EXPECT_EQ(Text("Lbl_ConnectedInfos"),
            "Vous pouvez accéder aux documents de cet ordinateur depuis votre compte Korvel.");
  for (const char* shown : {"LayoutGoKorvel", "LayoutConnectedInfos", "LayoutAccount"})
    EXPECT_TRUE(Shown(shown)) << shown;
  for (const char* hidden : {"LayoutConnecting", "LayoutGoConfiguration"})
    EXPECT_FALSE(Shown(hidden)) << hidden;
  QLabel* infos = Find<QLabel>("Lbl_ConnectedInfos");
  // The height follows the wrapped text, which depends on the font, so it is computed rather than
  // written as a number. In a viewport 540 wide the text wraps at 520; if it then needs 34 pixels,
  // the block is 44 high.
  EXPECT_EQ(Find<QWidget>("LayoutConnectedInfos")->height(),
            infos->heightForWidth(Find<QScrollArea>("ScrollBox3")->viewport()->width() - 20) + 10);

  form_->ShowDisconnected(client, 1000);
  EXPECT_EQ(Text("lbl_status"), "Non connecté");
  // Unlike code 0, code 1000 does give a line. It stands alone because the attempt before had
  // emptied the earlier ones.
  EXPECT_EQ(Text("Lbl_EchecConn"), "Déconnexion code n° 1000");
  EXPECT_EQ(Text("Lbl_ConnectedInfos"), "");
  for (const char* hidden : {"LayoutGoKorvel", "LayoutConnectedInfos", "LayoutAccount"})
    EXPECT_FALSE(Shown(hidden)) << hidden;
  EXPECT_TRUE(Shown("LayoutGoConfiguration"));
}

TEST_F(MainWindow, GoConfigurationAndTheOverflowMenuNavigate) {
  MakeForm(Gateway(RefusedPort()));
  ShowForm();
  auto* tabs = Find<QTabWidget>("TabControl1");
  auto* menu = Find<QListWidget>("OverFlowMenu");
  auto* button = Find<QToolButton>("OverFlowButton");

  QTest::mouseClick(Find<QPushButton>("SpeedButtonGoConfiguration"), Qt::LeftButton);
  EXPECT_EQ(tabs->currentWidget()->objectName(), "tab_config");

  // On the configuration tab the menu opens on "Configuration", flush with the right end.
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(menu->isVisible());
  // The menu opens on the row of the current tab, here row 1, not on the first row or on the last
  // choice.
  EXPECT_EQ(menu->currentItem()->text(), "Configuration");
  auto* toolbar = Find<QToolBar>("ToolBar2");
  // Integer division: a toolbar 563 wide gives a menu of 187, from x 376 to 562. QRect::right() is
  // the last pixel inside, 562, hence the + 1 below.
  EXPECT_EQ(menu->width(), toolbar->width() / 3);
  EXPECT_EQ(menu->geometry().right() + 1, toolbar->width());
  EXPECT_EQ(menu->y(), toolbar->height());
  // The focus may arrive only after the menu shows, so it is waited for rather than read at once.
  EXPECT_TRUE(WaitUntil([&] { return menu->hasFocus(); }, 5000));

  // A click elsewhere closes it.
  QTest::mouseClick(Find<QWidget>("Label5"), Qt::LeftButton);
  EXPECT_TRUE(menu->isHidden());

  // The button toggles it.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(menu->isVisible());
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(menu->isHidden());

  // Choosing "Mon compte" closes it and shows the status tab.
  QTest::mouseClick(button, Qt::LeftButton);
  // visualItemRect gives viewport coordinates, so the click goes to menu->viewport() and not to
  // the menu itself. The menu must be open by then for the rectangle to be that of the row on
  // screen.
  const QRect first = menu->visualItemRect(menu->item(0));
  QTest::mouseClick(menu->viewport(), Qt::LeftButton, {}, first.center());
  EXPECT_TRUE(menu->isHidden());
  EXPECT_EQ(tabs->currentWidget()->objectName(), "tab_status");

  // With the keyboard: open, move down, Enter; Escape closes.
  QTest::mouseClick(button, Qt::LeftButton);
  // The starting row decides what the keys choose: from row 0, Down goes to row 1 and Return takes
  // "Configuration".
  EXPECT_EQ(menu->currentItem()->text(), "Mon compte");
  ASSERT_TRUE(WaitUntil([&] { return menu->hasFocus(); }, 5000));
  QTest::keyClick(menu, Qt::Key_Down);
  QTest::keyClick(menu, Qt::Key_Return);
  EXPECT_TRUE(menu->isHidden());
  EXPECT_EQ(tabs->currentWidget()->objectName(), "tab_config");
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return menu->hasFocus(); }, 5000));
  QTest::keyClick(menu, Qt::Key_Escape);
  EXPECT_TRUE(menu->isHidden());
}

// A click as a user's pointer makes it: xdotool moves the X server's pointer and presses
// through XTEST, so the press reaches the window's own object first, then the widget under it.
void PointerClick(QWidget* widget, QPoint at) {
  // xdotool takes screen coordinates, while `at` is relative to the widget. The widget must be on
  // screen and uncovered at that point, or another one gets the press.
  const QPoint screen = widget->mapToGlobal(at);
  QProcess xdotool;
  // Runs "xdotool mousemove X Y click 1", button 1 being the left one. The arguments go as a list,
  // without a shell.
  xdotool.start(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QString::number(screen.x()),
                 QString::number(screen.y()), QStringLiteral("click"), QStringLiteral("1")});
  // A failed ASSERT leaves this function only, and the calling test goes on; the callers therefore
  // check the effect of each click themselves.
  ASSERT_TRUE(WaitUntil([&] { return xdotool.state() == QProcess::NotRunning; }, 10000));
  ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
  // The X server hands the events over after xdotool ends.
  QTest::qWait(150);
}

TEST_F(MainWindow, TheMenuWorksWithTheUsersPointer) {
  MakeForm(Gateway(RefusedPort()));
  ShowForm();
  auto* tabs = Find<QTabWidget>("TabControl1");
  auto* menu = Find<QListWidget>("OverFlowMenu");
  auto* button = Find<QToolButton>("OverFlowButton");
  const QPoint button_centre = button->rect().center();
  // Computed at each call, since the rows have their place on screen only while the menu is open.
  const auto entry = [&](int row) { return menu->visualItemRect(menu->item(row)).center(); };

  // The button toggles the menu.
  PointerClick(button, button_centre);
  ASSERT_TRUE(menu->isVisible());
  // Two rules meet on this press: one outside the menu closes it, and the button toggles it. Were
  // both to act, the menu would close and open again at once.
  PointerClick(button, button_centre);
  EXPECT_TRUE(menu->isHidden());

  // Each entry does what it says, and closes the menu.
  PointerClick(button, button_centre);
  ASSERT_TRUE(menu->isVisible());
  // Rows 0 to 2 lead to the tabs of the same index. Row 3 closes the window and so must come last
  // in this test.
  PointerClick(menu->viewport(), entry(1));
  EXPECT_TRUE(menu->isHidden());
  EXPECT_EQ(tabs->currentWidget()->objectName(), "tab_config");
  PointerClick(button, button_centre);
  ASSERT_TRUE(menu->isVisible());
  PointerClick(menu->viewport(), entry(0));
  EXPECT_TRUE(menu->isHidden());
  EXPECT_EQ(tabs->currentWidget()->objectName(), "tab_status");

  // A press elsewhere closes it and does what it does there.
  PointerClick(button, button_centre);
  ASSERT_TRUE(menu->isVisible());
  auto* go_configuration = Find<QPushButton>("SpeedButtonGoConfiguration");
  // One press has two effects: the menu closes, and the button still gets its click. The button is
  // on the status tab, which is why the choice of row 0 comes before.
  PointerClick(go_configuration, go_configuration->rect().center());
  EXPECT_TRUE(menu->isHidden());
  EXPECT_EQ(tabs->currentWidget()->objectName(), "tab_config");

  PointerClick(button, button_centre);
  ASSERT_TRUE(menu->isVisible());
  PointerClick(menu->viewport(), entry(2));
  EXPECT_TRUE(menu->isHidden());
  EXPECT_EQ(tabs->currentWidget()->objectName(), "tab_activity");

  PointerClick(button, button_centre);
  ASSERT_TRUE(menu->isVisible());
  PointerClick(menu->viewport(), entry(3));
  // The window closes in answer to events from the X server, so this is waited for, unlike in the
  // next test, where the click is delivered directly.
  EXPECT_TRUE(WaitUntil([&] { return !form_->isVisible(); }, 5000));
}

TEST_F(MainWindow, SeDeconnecterClosesTheWindowEvenWhenNotConnected) {
  MakeForm(Gateway(RefusedPort()));
  ShowForm();
  QTest::mouseClick(Find<QToolButton>("OverFlowButton"), Qt::LeftButton);
  auto* menu = Find<QListWidget>("OverFlowMenu");
  // Taken from the end, so the test still finds the entry if others are put before it.
  const QRect quit = menu->visualItemRect(menu->item(menu->count() - 1));
  QTest::mouseClick(menu->viewport(), Qt::LeftButton, {}, quit.center());
  EXPECT_TRUE(menu->isHidden());
  // No wait is needed: QTest delivers the click within the call, and the window is closed by its
  // return. The form object outlives the closing, so its client can still be asked.
  EXPECT_FALSE(form_->isVisible());
  EXPECT_FALSE(form_->Client().Active());
}

}  // namespace
}  // namespace korvel::test

namespace korvel::test {
namespace {

// The viewer is made alone, without a main window. Its caption is fixed: showing a text must not
// change it.
TEST_F(AppTest, TextViewerKeepsItsCaptionAndShowsOnlyTheLastText) {
  app::TextViewerWindow viewer;
  EXPECT_EQ(viewer.windowTitle(), "Form2");
  EXPECT_EQ(viewer.size(), QSize(640, 480));
  EXPECT_TRUE(viewer.text_->isReadOnly());
  EXPECT_EQ(viewer.text_->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(viewer.text_->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  // Closing this window must not count as closing the last one, which would make Qt end the
  // application.
  EXPECT_FALSE(viewer.testAttribute(Qt::WA_QuitOnClose));

  viewer.ShowText(QStringLiteral("Disconnect Code : 1006"));
  // The second text replaces the first instead of following it, and its CR LF is one line break.
  viewer.ShowText(QStringLiteral("Error : une\r\ndeux"));
  EXPECT_TRUE(viewer.isVisible());
  EXPECT_EQ(viewer.windowTitle(), "Form2");
  EXPECT_EQ(viewer.text_->toPlainText(), "Error : une\ndeux");
  // Two blocks for two lines: had CR and LF each made a break, there would be three, the middle
  // one empty.
  EXPECT_EQ(viewer.text_->document()->blockCount(), 2);
}

}  // namespace
}  // namespace korvel::test
