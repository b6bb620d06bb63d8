// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// An embedded browser control. The control itself is a plain widget made with its window; the
// browser object inside it (a Qt WebEngine view and page) is made by CreateBrowser, which the
// first load calls, so that a window with a browser starts as fast as one without, and a
// runtime that cannot start costs nothing until a page is wanted.

#include <QColor>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineSettings>
#include <QWidget>
#include <map>

class QLabel;
class QWebEnginePage;
class QWebEngineView;

namespace korvel::app {

class Browser : public QWidget {
  Q_OBJECT

 public:
  explicit Browser(QWidget* parent = nullptr);

  // Settings of the browser object, applied when it is made (and at once if it exists).
  void SetOption(QWebEngineSettings::WebAttribute option, bool on);
  void SetBackgroundColor(const QColor& color);

  bool HasBrowser() const { return page_ != nullptr; }
  // Makes the browser object now. Throws korvel::Exception when the browser runtime cannot
  // start in this process, with the French sentence of BrowserRuntimeProblem as its message.
  void CreateBrowser();
  // Ends the browser object and its page, giving back their memory and, once no page is left,
  // the browser's processes; the settings stay for the next CreateBrowser.
  void ReleaseBrowser();

  // Puts the page right after `previous` in the Tab order once it is made; a page made after
  // its window otherwise comes after everything else.
  void SetTabAfter(QWidget* previous);

  // Loads `url` into the main frame; without a browser object nothing happens.
  void LoadURL(const QString& url);
  // Stops the main frame's loading.
  void StopLoad();
  // The address the main frame shows, or an empty text without a browser object.
  QString MainFrameURL() const;

  // The browser object, for the tests (null until made).
  QWebEnginePage* Page() const { return page_; }
  // Whether the page has the keyboard focus; a frame around it shows it.
  bool PageFocused() const { return page_focused_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  // A frame's address changed. Qt WebEngine reports the main frame only; the flag keeps the
  // frame's kind for the handlers, which ignore any other frame.
  void AddressChange(korvel::app::Browser* browser, bool is_main_frame, const QString& url);
  void TitleChange(korvel::app::Browser* browser, const QString& title);
  // The page asked to close its window (window.close()).
  void CloseRequested();

 private:
  std::map<QWebEngineSettings::WebAttribute, bool> options_;
  QColor background_ = Qt::white;
  QWebEngineView* view_ = nullptr;
  QWebEnginePage* page_ = nullptr;
  QPointer<QWidget> tab_after_;
  bool page_focused_ = false;
};

}  // namespace korvel::app
