// The workspace window TForm3 and the "Ouvrir Korvel" button, in the real embedded browser
// against the development account service.

#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>

#include "AccountWebFixture.h"
#include "account/SignInAddresses.h"
#include "app/TForm3.h"

namespace korvel::test {
namespace {

class Workspace : public AccountWebTest {
 protected:
  void SetUp() override {
    AccountWebTest::SetUp();
    form3_ = std::make_unique<app::TForm3>();
  }
  void TearDown() override {
    form3_.reset();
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
          return form3_->LoadedURL() == encoded && form3_->Chromium()->Page() &&
                 RunScript(*form3_->Chromium(), "document.readyState").toString() == "complete";
        },
        60000);
  }
  std::string WorkspaceAddress() const {
    return account::WorkspaceAddress((*gateway_)->ServiceDomain(), TestGateway::kLogin,
                                     TestGateway::kPassword, account::LocalToday());
  }

  std::unique_ptr<app::TForm3> form3_;
};

TEST_F(Workspace, ButtonLoadsOnceAndKeepsAWorkspacePage) {
  EXPECT_EQ(form3_->windowTitle(), "Form3");
  EXPECT_EQ(form3_->size(), QSize(640, 480));
  EXPECT_FALSE(form3_->isVisible());
  EXPECT_EQ(form3_->LoadedURL(), "");
  ConnectWindow();
  form_->SetWorkspaceWindow(form3_.get());

  // First click: the browser object is made, the signed-in address loaded, the window shown.
  EXPECT_EQ(form3_->Chromium()->Page(), nullptr);
  ClickGoKorvel();
  EXPECT_TRUE(form3_->isVisible());
  EXPECT_EQ(form3_->URL().toStdString(), WorkspaceAddress());
  ASSERT_TRUE(ShowsLoaded(form3_->URL()));
  EXPECT_TRUE(WaitUntil([&] { return form3_->windowTitle() == "Espace de travail Korvel"; }));
  EXPECT_TRUE(PageText(*form3_->Chromium()).contains("Connecté en tant que ann@example.com"));

  // Closed, then the button again on a workspace page: the same page comes back, not reloaded.
  RunScript(*form3_->Chromium(), "window.kept = 42");
  form3_->close();
  EXPECT_FALSE(form3_->isVisible());
  ClickGoKorvel();
  EXPECT_TRUE(form3_->isVisible());
  QTest::qWait(500);
  EXPECT_EQ(RunScript(*form3_->Chromium(), "window.kept").toInt(), 42);

  // A page of another host: the button replaces it with a fresh workspace address.
  const QString elsewhere = QString::fromStdString(Address("account-application", "?page=2"));
  form3_->Chromium()->LoadURL(elsewhere);
  ASSERT_TRUE(ShowsLoaded(elsewhere));
  ClickGoKorvel();
  EXPECT_TRUE(ShowsLoaded(QString::fromStdString(WorkspaceAddress())));
}

TEST_F(Workspace, BareRootOfAnyHostSendsTheWindowBackToTheWorkspace) {
  ConnectWindow();
  form_->SetWorkspaceWindow(form3_.get());
  ClickGoKorvel();
  ASSERT_TRUE(ShowsLoaded(form3_->URL()));
  const QString stored = form3_->URL();

  for (const char* host : {"account-application", "www"}) {
    SCOPED_TRACE(host);
    form3_->show();
    form3_->Chromium()->LoadURL(QString::fromStdString(Address(host)));
    EXPECT_TRUE(WaitUntil([&] { return !form3_->isVisible(); }, 60000));
    // The stored address with "#workspace" once more.
    EXPECT_TRUE(ShowsLoaded(stored + "#workspace")) << form3_->LoadedURL().toStdString();
    EXPECT_EQ(form3_->URL(), stored);
  }

  // A path, a query or a fragment after the root: the page stays, and so does the window.
  for (const char* rest : {"libraries", "?autologin=00", "#top"}) {
    SCOPED_TRACE(rest);
    form3_->show();
    const QString address = QString::fromStdString(Address("www", rest));
    form3_->Chromium()->LoadURL(address);
    ASSERT_TRUE(ShowsLoaded(address));
    QTest::qWait(300);
    EXPECT_TRUE(form3_->isVisible());
    EXPECT_EQ(form3_->LoadedURL(), QUrl(address).toString(QUrl::FullyEncoded));
  }
}

TEST_F(Workspace, AddressOfAnotherFrameChangesNothingAndThePageMayCloseTheWindow) {
  ConnectWindow();
  form_->SetWorkspaceWindow(form3_.get());
  ClickGoKorvel();
  ASSERT_TRUE(ShowsLoaded(form3_->URL()));
  const QString before = form3_->LoadedURL();

  form3_->ChromiumFMXAddressChange(*form3_->Chromium(), false,
                                   QString::fromStdString(Address("www")));
  QTest::qWait(500);
  EXPECT_TRUE(form3_->isVisible());
  EXPECT_EQ(form3_->LoadedURL(), before);
  // The page closes its window: hidden, page kept.
  form3_->show();
  RunScript(*form3_->Chromium(), "window.close()");
  EXPECT_TRUE(WaitUntil([&] { return !form3_->isVisible(); }));
  EXPECT_EQ(form3_->LoadedURL(), before);

  // The same address for the main frame fires the rule.
  form3_->show();
  form3_->ChromiumFMXAddressChange(*form3_->Chromium(), true,
                                   QString::fromStdString(Address("www")));
  EXPECT_FALSE(form3_->isVisible());
}

}  // namespace
}  // namespace korvel::test
