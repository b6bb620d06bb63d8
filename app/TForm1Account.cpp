// The account page on the status tab and the "Ouvrir Korvel" button that opens the workspace
// window, both signed in by their address.

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>
#include <cstdio>

#include "account/SignInAddresses.h"
#include "app/AccountWebSettings.h"
#include "app/TForm1.h"
#include "app/TForm3.h"

namespace korvel::app {

void TForm1::SetWorkspaceWindow(TForm3* form3) {
  workspace_window_ = form3;
}

void TForm1::CreateAccountBrowser() {
  // No page until the first connection: the browser object is made then.
  ChromiumAccount = new Browser(PanelAccountInfo);
  ChromiumAccount->setObjectName(QStringLiteral("ChromiumAccount"));
  AccountPageProblem = new QLabel(PanelAccountInfo);
  AccountPageProblem->setObjectName(QStringLiteral("AccountPageProblem"));
  AccountPageProblem->setAlignment(Qt::AlignCenter);
  AccountPageProblem->setWordWrap(true);
  AccountPageProblem->hide();
  auto* layout = new QVBoxLayout(PanelAccountInfo);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(AccountPageProblem);
  layout->addWidget(ChromiumAccount, 1);
}

void TForm1::LoadAccountPage() {
  const std::string address =
      account::AccountPageAddress(CurrentAccountWebSettings().service_domain, WSCC->Login(),
                                  WSCC->Password(), account::LocalToday());
  if (!ChromiumAccount->HasBrowser()) ChromiumAccount->CreateBrowser();
  ChromiumAccount->LoadURL(QString::fromStdString(address));
}

void TForm1::ShowAccountPage() {
  try {
    LoadAccountPage();
  } catch (const Exception& e) {
    // The window goes on without its account page; the reason shows in its place.
    AccountPageProblem->setText(QString::fromStdString(e.Message()));
    AccountPageProblem->show();
    if (!account_page_problem_reported_)
      std::fprintf(stderr, "korvel-device : %s\n", e.Message().c_str());
    account_page_problem_reported_ = true;
  }
}

void TForm1::SpeedButtonGoKorvelClick() {
  if (workspace_window_ == nullptr) return;
  const std::string& domain = CurrentAccountWebSettings().service_domain;
  const QString base = QString::fromStdString(account::WorkspaceBaseAddress(domain));
  try {
    if (!workspace_window_->LoadedURL().startsWith(base, Qt::CaseSensitive)) {
      workspace_window_->LoadURL(QString::fromStdString(account::WorkspaceAddress(
          domain, WSCC->Login(), WSCC->Password(), account::LocalToday())));
    }
  } catch (const Exception& e) {
    QMessageBox::critical(this, QApplication::applicationName(),
                          QString::fromStdString(e.Message()));
    return;
  }
  workspace_window_->show();
  workspace_window_->raise();
  workspace_window_->activateWindow();
}

}  // namespace korvel::app
