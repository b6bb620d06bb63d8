// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The workspace window WorkspaceWindow and the "Ouvrir Korvel" button, in the real embedded browser
// against the development account service.

#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>

#include "AccountWebFixture.h"
#include "account/SignInAddresses.h"
#include "app/WorkspaceWindow.h"

namespace korvel::test {
namespace {

class Workspace : public AccountWebTest {
 protected:
  void SetUp() override {
    AccountWebTest::SetUp();
    workspace_ = std::make_unique<app::WorkspaceWindow>();
  }
  void TearDown() override {
    workspace_.reset();
    AccountWebTest::TearDown();
  }

  void ClickGoKorvel() {
    QTest::mouseClick(Find<QPushButton>("SpeedButtonGoKorvel"), Qt::LeftButton);
  }
  // Waits until the workspace browser's main frame shows `address` (as a browser writes it: a
  // second "#" encoded) and its page is loaded.
  bool ShowsLoaded(const QString& address) {
    const QString encoded = QUrl(address).toString(QUrl::FullyEncoded);
    return WaitUntil(
        [&] {
          return workspace_->LoadedURL() == encoded && workspace_->WebView()->Page() &&
                 RunScript(*workspace_->WebView(), "document.readyState").toString() == "complete";
        },
        60000);
  }
  std::string WorkspaceAddress() const {
    return account::WorkspaceAddress((*gateway_)->ServiceDomain(), TestGateway::kLogin,
                                     TestGateway::kPassword, account::LocalToday());
  }

  std::unique_ptr<app::WorkspaceWindow> workspace_;
};

TEST_F(Workspace, ButtonLoadsOnceAndKeepsAWorkspacePage) {
  EXPECT_EQ(workspace_->windowTitle(), "Form3");
  EXPECT_EQ(workspace_->size(), QSize(640, 480));
  EXPECT_FALSE(workspace_->isVisible());
  EXPECT_EQ(workspace_->LoadedURL(), "");
  ConnectWindow();
  form_->SetWorkspaceWindow(workspace_.get());

  // First click: the browser object is made, the signed-in address loaded, the window shown.
  EXPECT_EQ(workspace_->WebView()->Page(), nullptr);
  ClickGoKorvel();
  EXPECT_TRUE(workspace_->isVisible());
  EXPECT_EQ(workspace_->URL().toStdString(), WorkspaceAddress());
  ASSERT_TRUE(ShowsLoaded(workspace_->URL()));
  EXPECT_TRUE(WaitUntil([&] { return workspace_->windowTitle() == "Espace de travail Korvel"; }));
  EXPECT_TRUE(PageText(*workspace_->WebView()).contains("Connecté en tant que ann@example.com"));

  // Closed, then the button again on a workspace page: the same page comes back, not reloaded.
  RunScript(*workspace_->WebView(), "window.kept = 42");
  workspace_->close();
  EXPECT_FALSE(workspace_->isVisible());
  ClickGoKorvel();
  EXPECT_TRUE(workspace_->isVisible());
  QTest::qWait(500);
  EXPECT_EQ(RunScript(*workspace_->WebView(), "window.kept").toInt(), 42);

  // A page of another host: the button replaces it with a fresh workspace address.
  const QString elsewhere = QString::fromStdString(Address("account-application", "?page=2"));
  workspace_->WebView()->LoadURL(elsewhere);
  ASSERT_TRUE(ShowsLoaded(elsewhere));
  ClickGoKorvel();
  EXPECT_TRUE(ShowsLoaded(QString::fromStdString(WorkspaceAddress())));
}

TEST_F(Workspace, BareRootOfAnyHostSendsTheWindowBackToTheWorkspace) {
  ConnectWindow();
  form_->SetWorkspaceWindow(workspace_.get());
  ClickGoKorvel();
  ASSERT_TRUE(ShowsLoaded(workspace_->URL()));
  const QString stored = workspace_->URL();

  for (const char* host : {"account-application", "www"}) {
    SCOPED_TRACE(host);
    workspace_->show();
    workspace_->WebView()->LoadURL(QString::fromStdString(Address(host)));
    EXPECT_TRUE(WaitUntil([&] { return !workspace_->isVisible(); }, 60000));
    // The stored address with "#workspace" once more.
    EXPECT_TRUE(ShowsLoaded(stored + "#workspace")) << workspace_->LoadedURL().toStdString();
    EXPECT_EQ(workspace_->URL(), stored);
  }

  // A path, a query or a fragment after the root: the page stays, and so does the window.
  for (const char* rest : {"libraries", "?autologin=00", "#top"}) {
    SCOPED_TRACE(rest);
    workspace_->show();
    const QString address = QString::fromStdString(Address("www", rest));
    workspace_->WebView()->LoadURL(address);
    ASSERT_TRUE(ShowsLoaded(address));
    QTest::qWait(300);
    EXPECT_TRUE(workspace_->isVisible());
    EXPECT_EQ(workspace_->LoadedURL(), QUrl(address).toString(QUrl::FullyEncoded));
  }
}

TEST_F(Workspace, AddressOfAnotherFrameChangesNothingAndThePageMayCloseTheWindow) {
  ConnectWindow();
  form_->SetWorkspaceWindow(workspace_.get());
  ClickGoKorvel();
  ASSERT_TRUE(ShowsLoaded(workspace_->URL()));
  const QString before = workspace_->LoadedURL();

  workspace_->OnWorkspaceAddressChanged(*workspace_->WebView(), false,
                                        QString::fromStdString(Address("www")));
  QTest::qWait(500);
  EXPECT_TRUE(workspace_->isVisible());
  EXPECT_EQ(workspace_->LoadedURL(), before);
  // The page closes its window: hidden, page kept.
  workspace_->show();
  RunScript(*workspace_->WebView(), "window.close()");
  EXPECT_TRUE(WaitUntil([&] { return !workspace_->isVisible(); }));
  EXPECT_EQ(workspace_->LoadedURL(), before);

  // The same address for the main frame fires the rule.
  workspace_->show();
  workspace_->OnWorkspaceAddressChanged(*workspace_->WebView(), true,
                                        QString::fromStdString(Address("www")));
  EXPECT_FALSE(workspace_->isVisible());
}

}  // namespace
}  // namespace korvel::test
