// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The account page on the status tab and the "Ouvrir Korvel" button that opens the workspace
// window, both signed in by their address.

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

#include "account/SignInAddresses.h"
#include "app/AccountWebSettings.h"
#include "app/BrowserRuntime.h"
#include "app/MainWindow.h"
#include "app/WorkspaceWindow.h"

namespace korvel::app {

void MainWindow::SetWorkspaceWindow(WorkspaceWindow* window) {
  workspace_window_ = window;
}

void MainWindow::CreateAccountBrowser() {
  // No page until the first connection: the browser object is made then.
  account_browser_ = new Browser(account_panel_);
  account_browser_->setObjectName(QStringLiteral("ChromiumAccount"));
  account_browser_->setAccessibleName(tr("Page du compte"));
  account_page_problem_ = new QLabel(account_panel_);
  account_page_problem_->setObjectName(QStringLiteral("AccountPageProblem"));
  account_page_problem_->setAlignment(Qt::AlignCenter);
  account_page_problem_->setWordWrap(true);
  account_page_problem_->hide();
  auto* layout = new QVBoxLayout(account_panel_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(account_page_problem_);
  layout->addWidget(account_browser_, 1);
  // Tab goes from "Ouvrir Korvel" into the page, as they are on the screen.
  account_browser_->SetTabAfter(open_workspace_button_);
}

void MainWindow::LoadAccountPage() {
  const std::string address =
      account::AccountPageAddress(CurrentAccountWebSettings().service_domain, client_->Login(),
                                  client_->Password(), account::LocalToday());
  if (!account_browser_->HasBrowser()) account_browser_->CreateBrowser();
  account_browser_->LoadURL(QString::fromStdString(address));
}

void MainWindow::ShowAccountPage() {
  try {
    LoadAccountPage();
  } catch (const Exception& e) {
    // The window goes on without its account page; the reason shows in its place, in the
    // program's language, and the log has it in French.
    account_page_problem_->setText(TranslateBrowserRuntimeProblem(e.Message()));
    account_page_problem_->show();
    if (!account_page_problem_reported_)
      std::fprintf(stderr, "korvel-device : %s\n", e.Message().c_str());
    account_page_problem_reported_ = true;
  }
}

void MainWindow::OpenWorkspace() {
  if (workspace_window_ == nullptr) return;
  const std::string& domain = CurrentAccountWebSettings().service_domain;
  const QString base = QString::fromStdString(account::WorkspaceBaseAddress(domain));
  try {
    if (!workspace_window_->LoadedURL().startsWith(base, Qt::CaseSensitive)) {
      workspace_window_->LoadURL(QString::fromStdString(account::WorkspaceAddress(
          domain, client_->Login(), client_->Password(), account::LocalToday())));
    }
  } catch (const Exception& e) {
    QMessageBox::critical(this, QApplication::applicationName(),
                          TranslateBrowserRuntimeProblem(e.Message()));
    return;
  }
  workspace_window_->show();
  workspace_window_->raise();
  workspace_window_->activateWindow();
}

}  // namespace korvel::app
