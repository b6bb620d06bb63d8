// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The workspace window: a second window whose whole client area is a browser showing the
// account's workspace, signed in. Made hidden at start and kept for the whole run; closing it
// only hides it, with its page and signed-in state.

#include <QString>
#include <QWidget>

#include "app/Browser.h"

namespace korvel::app {

class WorkspaceWindow : public QWidget {
  Q_OBJECT

 public:
  explicit WorkspaceWindow(QWidget* parent = nullptr);
  ~WorkspaceWindow() override;

  // Keeps `url` as the workspace address and loads it, making the browser object first.
  // Throws korvel::Exception when the browser runtime cannot start.
  void LoadURL(const QString& url);
  // Ends the page while the window is not shown; the next LoadURL makes it again.
  void ReleaseBrowser();
  // The address the browser's main frame shows, or an empty text.
  QString LoadedURL() const;

  // The browser's events. `is_main_frame` false stands for a frame inside the page.
  void OnWorkspaceAddressChanged(Browser& browser, bool is_main_frame, const QString& url);
  void OnTitleChanged(Browser& browser, const QString& title);

  Browser* WebView() const { return browser_; }
  const QString& URL() const { return url_; }

 private:
  void SetUp();
  void TearDown();

  Browser* browser_ = nullptr;
  QString url_;
};

}  // namespace korvel::app
