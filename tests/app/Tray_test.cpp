// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The notification area and the start with the session, as the user meets them: a desktop with
// a notification area (a StatusNotifierWatcher on the session bus) or without one.
//
// Qt asks the session bus once per process whether it has a notification area: each test runs
// in a process of its own.

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QWebEnginePage>
#include <filesystem>
#include <fstream>

#include "AccountWebFixture.h"
#include "TrayHost.h"
#include "app/ApplicationId.h"
#include "app/SwitchButton.h"
#include "config/Settings.h"
#include "platform/Autostart.h"
#include "platform/DataDirectory.h"
#include "support/FileText.h"

namespace korvel::test {
namespace {
namespace fs = std::filesystem;

QAction* TrayAction(app::MainWindow& form, const char* name) {
  return form.Tray().Menu().findChild<QAction*>(QString::fromLatin1(name));
}

class TrayWindow : public AccountWebTest {
 protected:
  void SetUp() override {
    AccountWebTest::SetUp();
    host_ = std::make_unique<TrayHost>();
    ASSERT_TRUE(host_->Running());
  }
  void TearDown() override {
    AccountWebTest::TearDown();
    host_.reset();
  }

  bool PageSignedIn() const {
    return AccountBrowser()->Page() != nullptr &&
           AccountBrowser()->Page()->title() == "Mon compte Korvel";
  }

  std::unique_ptr<TrayHost> host_;
};

TEST_F(TrayWindow, ClosingKeepsTheDeviceConnectedInTheTrayWithoutItsBrowser) {
  ConnectWindow();
  auto* keep = Find<app::SwitchButton>("sw_KeepInTray");
  ASSERT_TRUE(keep->isEnabled());
  EXPECT_FALSE(Shown("LabelKeepInTrayProblem"));
  EXPECT_TRUE(QGuiApplication::quitOnLastWindowClosed()) << "off by default: closing ends";

  // The icon shows the state, and its menu what the user can do.
  ASSERT_TRUE(WaitUntil([&] { return !host_->Items().isEmpty(); }));
  EXPECT_TRUE(form_->Tray().Icon().isVisible());
  EXPECT_EQ(form_->Tray().Icon().toolTip(), "Korvel Device : Connecté");
  EXPECT_EQ(TrayAction(*form_, "TrayOpen")->text(), "Ouvrir Korvel Device");
  EXPECT_EQ(TrayAction(*form_, "TrayState")->text(), "Connecté");
  EXPECT_FALSE(TrayAction(*form_, "TrayState")->isEnabled());
  EXPECT_EQ(TrayAction(*form_, "TrayQuit")->text(), "Quitter");

  // On at once, in its own section; the device is not disconnected for it.
  keep->click();
  EXPECT_NE(ConfIni().find("[bureau]"), std::string::npos);
  EXPECT_EQ(LoadSettings(DataDirectory()).keep_in_tray, true);
  EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());

  EXPECT_FALSE(form_->close()) << "closing only hides the window";
  EXPECT_TRUE(form_->isHidden());
  EXPECT_EQ(AccountBrowser()->Page(), nullptr) << "the account page is released";
  EXPECT_EQ(Text("lbl_status"), "Connecté");

  // Opened again from the tray, the account page comes back signed in.
  TrayAction(*form_, "TrayOpen")->trigger();
  EXPECT_TRUE(form_->isVisible());
  ASSERT_TRUE(WaitUntil([&] { return PageSignedIn(); }, 60000));

  TrayAction(*form_, "TrayQuit")->trigger();
  EXPECT_TRUE(form_->isHidden()) << "Quitter closes the window for good";
}

TEST_F(TrayWindow, StartedHiddenItConnectsWithoutWindowNorPage) {
  WriteSettings(TestGateway::kLogin, TestGateway::kPassword);
  Settings options = LoadSettings(DataDirectory());
  options.keep_in_tray = true;
  SaveDesktopSettings(DataDirectory(), options);
  MakeForm(Gateway(gateway_->Port()));

  EXPECT_TRUE(form_->StartHidden());
  ASSERT_TRUE(WaitUntil([&] { return Text("lbl_status") == "Connecté"; }));
  EXPECT_EQ(form_->Tray().Icon().toolTip(), "Korvel Device : Connecté");
  EXPECT_TRUE(form_->isHidden());
  EXPECT_EQ(AccountBrowser()->Page(), nullptr);

  // What a second start of the program asks for.
  form_->ShowAndRaise();
  ASSERT_TRUE(WaitUntil([&] { return PageSignedIn(); }, 60000));
}

class DesktopWindow : public WindowTest {};

TEST_F(DesktopWindow, WithoutNotificationAreaTheSwitchSaysWhyAndClosingEnds) {
  // Kept on in the file from a desktop that had one.
  WriteSettings("ann@example.com", "secret");
  Settings options = LoadSettings(DataDirectory());
  options.keep_in_tray = true;
  SaveDesktopSettings(DataDirectory(), options);
  MakeForm(Gateway(RefusedPort()));

  EXPECT_FALSE(form_->StartHidden()) << "--hidden shows the window";
  EXPECT_TRUE(form_->isVisible());
  auto* keep = Find<app::SwitchButton>("sw_KeepInTray");
  EXPECT_FALSE(keep->isEnabled());
  EXPECT_TRUE(keep->isChecked());
  EXPECT_FALSE(Find<QLabel>("LabelKeepInTrayProblem")->isHidden());
  EXPECT_EQ(Text("LabelKeepInTrayProblem"),
            "Ce bureau n'a pas de zone de notification : fermer la fenêtre arrête Korvel Device.");
  EXPECT_TRUE(QGuiApplication::quitOnLastWindowClosed());
  EXPECT_TRUE(form_->close());
}

TEST_F(DesktopWindow, StartAtLoginWritesTheEntryRemovesItAndSaysWhyItCannot) {
  MakeForm(Gateway(RefusedPort()));
  ShowForm();
  auto* start = Find<app::SwitchButton>("sw_StartAtLogin");
  const std::string entry = AutostartEntryPath(app::kApplicationId);
  EXPECT_FALSE(start->isChecked());

  start->click();
  ASSERT_TRUE(fs::exists(entry));
  EXPECT_NE(ReadFile(entry).find("\nExec=" + QCoreApplication::applicationFilePath().toStdString() +
                                 " --hidden\n"),
            std::string::npos)
      << ReadFile(entry);
  EXPECT_TRUE(LoadSettings(DataDirectory()).start_at_login);
  start->click();
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(LoadSettings(DataDirectory()).start_at_login);

  // No folder can be made where a file stands: the switch goes back and says why.
  fs::remove_all(fs::path(entry).parent_path());
  std::ofstream(fs::path(entry).parent_path()) << "";
  start->click();
  EXPECT_FALSE(start->isChecked());
  EXPECT_FALSE(LoadSettings(DataDirectory()).start_at_login);
  EXPECT_EQ(
      Text("LabelStartAtLoginProblem"),
      "Korvel Device n'a pas pu être ajouté aux programmes lancés à l'ouverture de session (" +
          entry + " : Un élément du chemin n'est pas un répertoire).");
  EXPECT_FALSE(Find<QLabel>("LabelStartAtLoginProblem")->isHidden());
}

}  // namespace
}  // namespace korvel::test
