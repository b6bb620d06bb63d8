// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The account page on the status tab, in the real embedded browser against the development
// account service: signed in on connection, rebuilt at each connection, its certificate
// trusted by its pin alone, no address in any log, and a browser that cannot start.

#include <unistd.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "AccountWebFixture.h"
#include "account/SignInAddresses.h"
#include "app/WorkspaceWindow.h"

namespace korvel::test {
namespace {

using AccountPage = AccountWebTest;

TEST_F(AccountPage, SignedInOnConnectionAndRebuiltWithTheCurrentCredentials) {
  ConnectWindow();
  app::Browser& browser = *AccountBrowser();
  EXPECT_TRUE(browser.Page()->profile()->isOffTheRecord());
  EXPECT_EQ(browser.MainFrameURL().toStdString(),
            account::AccountPageAddress((*gateway_)->ServiceDomain(), TestGateway::kLogin,
                                        TestGateway::kPassword, account::LocalToday()));
  EXPECT_TRUE(PageText(browser).contains("Connecté en tant que ann@example.com"));

  // Other credentials saved: the next connection builds the address from them.
  (*gateway_)->SetAccount("bob&co=1@example.com", "autre");
  Find<QLineEdit>("edt_login")->setText("bob&co=1@example.com");
  Find<QLineEdit>("edt_password")->setText("autre");
  Find<QPushButton>("btn_validConf")->click();
  ASSERT_TRUE(WaitUntil([&] { return PageText(browser).contains("bob&co=1@example.com"); }, 60000))
      << PageText(browser).toStdString();
  EXPECT_EQ(browser.MainFrameURL().toStdString(),
            account::AccountPageAddress((*gateway_)->ServiceDomain(), "bob&co=1@example.com",
                                        "autre", account::LocalToday()));
  EXPECT_TRUE(PageText(browser).contains("Connecté en tant que bob&co=1@example.com"));
}

TEST_F(AccountPage, CertificateTrustedByItsPinOnly) {
  const struct {
    TestGateway::Certificate certificate;
    bool loads;
  } cases[] = {
      {TestGateway::Certificate::kTrusted, true},
      // Another key: the pin does not name it.
      {TestGateway::Certificate::kUntrusted, false},
  };
  for (const auto& c : cases) {
    TestGateway gateway(c.certificate);
    UseAccountService(gateway, ServerPin());
    app::Browser browser;
    browser.CreateBrowser();
    std::optional<bool> loaded;
    QObject::connect(browser.Page(), &QWebEnginePage::loadFinished,
                     [&loaded](bool ok) { loaded = ok; });
    browser.LoadURL(
        QString::fromStdString("https://account-application." + gateway->ServiceDomain() + "/"));
    ASSERT_TRUE(WaitUntil([&] { return loaded.has_value(); }, 60000));
    EXPECT_EQ(*loaded, c.loads);
    EXPECT_EQ(browser.Page()->title() == "Korvel", c.loads)
        << browser.Page()->title().toStdString();
  }
}

// Everything written on standard error while it lives, the embedded browser's runtime included.
class StandardErrorCapture {
 public:
  StandardErrorCapture() {
    std::fflush(stderr);
    saved_ = ::dup(2);
    file_ =
        std::filesystem::temp_directory_path() / ("korvel-stderr-" + std::to_string(::getpid()));
    FILE* out = std::fopen(file_.c_str(), "w");
    ::dup2(::fileno(out), 2);
    std::fclose(out);
  }
  ~StandardErrorCapture() { Stop(); }
  std::string Stop() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      ::dup2(saved_, 2);
      ::close(saved_);
      saved_ = -1;
    }
    std::ifstream in(file_);
    std::stringstream text;
    text << in.rdbuf();
    std::error_code ignored;
    std::filesystem::remove(file_, ignored);
    return text.str();
  }

 private:
  int saved_ = -1;
  std::filesystem::path file_;
};

TEST_F(AccountPage, NoLogLineHoldsTheSignInAddress) {
  StandardErrorCapture capture;
  ConnectWindow();
  // A page that writes its address on the console, at every level.
  RunScript(*AccountBrowser(),
            "console.log(location.href); console.warn(location.href); "
            "console.error(location.href); throw new Error(location.href);");
  QTest::qWait(500);
  const std::string written = capture.Stop();
  EXPECT_EQ(written.find("autologin"), std::string::npos) << written;
}

TEST_F(AccountPage, BrowserThatCannotStartLeavesTheWindowWorking) {
  // The runtime's helper program missing: the browsers must not try to start Chromium.
  struct HelperMissing {
    explicit HelperMissing(const std::filesystem::path& path) {
      ::setenv("QTWEBENGINEPROCESS_PATH", path.c_str(), 1);
    }
    ~HelperMissing() { ::unsetenv("QTWEBENGINEPROCESS_PATH"); }
  } helper_missing(root_ / "absent" / "QtWebEngineProcess");
  WriteSettings(TestGateway::kLogin, TestGateway::kPassword);
  MakeForm(Gateway(gateway_->Port()));
  app::WorkspaceWindow window;
  form_->SetWorkspaceWindow(&window);
  ShowForm();
  const bool connected = WaitUntil([&] { return Text("lbl_status") == "Connecté"; });
  EXPECT_TRUE(connected) << Text("Lbl_EchecConn");
  EXPECT_EQ(AccountBrowser()->Page(), nullptr);
  EXPECT_TRUE(Shown("AccountPageProblem"));
  EXPECT_EQ(Text("AccountPageProblem"),
            "Le navigateur intégré ne peut pas démarrer : son programme QtWebEngineProcess est "
            "introuvable.");

  // The button: the standard error display, and the workspace window stays hidden.
  QString shown;
  DismissNextMessageBox(&shown);
  QTest::mouseClick(Find<QPushButton>("SpeedButtonGoKorvel"), Qt::LeftButton);
  EXPECT_TRUE(WaitUntil([&] { return !shown.isEmpty(); }));
  EXPECT_EQ(shown, Text("AccountPageProblem").c_str());
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.WebView()->Page(), nullptr);

  // The window still follows its client.
  auto device = (*gateway_)->WaitForDevice();
  ASSERT_NE(device, nullptr);
  device->Close(4000);
  EXPECT_TRUE(WaitUntil([&] { return Text("lbl_status") == "Non connecté"; }));
}

}  // namespace
}  // namespace korvel::test
