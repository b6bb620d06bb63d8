// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/WorkspaceWindow.h"

#include <QVBoxLayout>

#include "account/SignInAddresses.h"
#include "app/AccountWebSettings.h"
#include "app/KeyboardRules.h"
#include "app/SchemeStyle.h"
#include "app/StyleSheets.h"

namespace korvel::app {

WorkspaceWindow::WorkspaceWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("Form3"));
  // The caption until the first page gives its title.
  setWindowTitle(QStringLiteral("Form3"));
  // Only the main window ends the program when it closes.
  setAttribute(Qt::WA_QuitOnClose, false);
  resize(640, 480);
  CloseOnEscapeAndCtrlW(*this);
  SetUp();
}

WorkspaceWindow::~WorkspaceWindow() {
  TearDown();
}

void WorkspaceWindow::SetUp() {
  // Dark in both schemes, as its style sheet.
  setPalette(SchemePalette(ColorScheme::kDark));
  ApplyStyleSheet(*this, "dark-viewer");
  browser_ = new Browser(this);
  browser_->setObjectName(QStringLiteral("fChromium"));
  browser_->setAccessibleName(tr("Espace de travail"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);

  connect(browser_, &Browser::AddressChange, this,
          [this](Browser* browser, bool is_main_frame, const QString& url) {
            OnWorkspaceAddressChanged(*browser, is_main_frame, url);
          });
  connect(browser_, &Browser::TitleChange, this,
          [this](Browser* browser, const QString& title) { OnTitleChanged(*browser, title); });

  // The page's scripts may open windows, close this one, and use the clipboard. Caret browsing
  // has no setting in Qt WebEngine; the page keeps the usual pointer navigation.
  browser_->SetOption(QWebEngineSettings::JavascriptEnabled, true);
  browser_->SetOption(QWebEngineSettings::JavascriptCanOpenWindows, true);
  browser_->SetOption(QWebEngineSettings::JavascriptCanAccessClipboard, true);
  browser_->SetOption(QWebEngineSettings::JavascriptCanPaste, true);
  connect(browser_, &Browser::CloseRequested, this, &QWidget::close);
  // A transparent page: the window's dark style shows until the page paints.
  browser_->SetBackgroundColor(Qt::transparent);
}

void WorkspaceWindow::TearDown() {
  delete browser_;
  browser_ = nullptr;
}

void WorkspaceWindow::LoadURL(const QString& url) {
  url_ = url;
  if (!browser_->HasBrowser()) browser_->CreateBrowser();
  browser_->LoadURL(url_);
}

void WorkspaceWindow::ReleaseBrowser() {
  if (!isVisible()) browser_->ReleaseBrowser();
}

QString WorkspaceWindow::LoadedURL() const {
  return browser_->MainFrameURL();
}

void WorkspaceWindow::OnWorkspaceAddressChanged(Browser& browser, bool is_main_frame,
                                                const QString& url) {
  if (!is_main_frame) return;
  // The bare root page of a host of the service domain is no place for the workspace: go back
  // to the workspace address and put the window away.
  if (!account::IsBareRootOfServiceDomain(url.toStdString(),
                                          CurrentAccountWebSettings().service_domain))
    return;
  browser.StopLoad();
  browser.LoadURL(url_ + QStringLiteral("#workspace"));
  close();
}

void WorkspaceWindow::OnTitleChanged(Browser&, const QString& title) {
  setWindowTitle(title);
}

}  // namespace korvel::app
