// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/Browser.h"

#include <QApplication>
#include <QAuthenticator>
#include <QChildEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "app/AccountWebSettings.h"
#include "app/BrowserProxy.h"
#include "app/BrowserRuntime.h"
#include "app/CertificatePin.h"
#include "base/Errors.h"

namespace korvel::app {
namespace {

// A page that keeps the browser's traffic out of every log: the pages' console messages name
// addresses (the sign-in addresses carry the scrambled password), so they are dropped.
class QuietPage : public QWebEnginePage {
 public:
  QuietPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    connect(this, &QWebEnginePage::certificateError, this, &QuietPage::CertificateError);
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
            [](const QUrl&, QAuthenticator* authenticator, const QString& proxy_host) {
              AnswerProxyAuthentication(proxy_host, authenticator);
            });
  }

 protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                const QString&) override {}

 private:
  // A certificate that no trusted authority signed is refused, unless a development build
  // meets the development certificate that the pin names.
  void CertificateError(QWebEngineCertificateError error) {
    if (DevelopmentTrustBuilt() &&
        LeafMatchesPin(error.certificateChain(), CurrentAccountWebSettings().certificate_pin))
      error.acceptCertificate();
    else
      error.rejectCertificate();
  }
};

}  // namespace

namespace {

// The frame drawn around the page while it has the keyboard focus; the page keeps its place.
constexpr int kFocusFrame = 2;

}  // namespace

Browser::Browser(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kFocusFrame, kFocusFrame, kFocusFrame, kFocusFrame);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    const bool inside = view_ != nullptr && now != nullptr && view_->isAncestorOf(now);
    if (inside == page_focused_) return;
    page_focused_ = inside;
    update();
  });
}

void Browser::paintEvent(QPaintEvent*) {
  if (!page_focused_) return;
  QPainter painter(this);
  painter.setPen(QPen(palette().color(QPalette::Highlight), kFocusFrame));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRectF(rect()).adjusted(kFocusFrame / 2.0, kFocusFrame / 2.0, -kFocusFrame / 2.0,
                                           -kFocusFrame / 2.0));
}

void Browser::SetOption(QWebEngineSettings::WebAttribute option, bool on) {
  options_[option] = on;
  if (page_ != nullptr) page_->settings()->setAttribute(option, on);
}

void Browser::SetBackgroundColor(const QColor& color) {
  background_ = color;
  if (page_ != nullptr) page_->setBackgroundColor(color);
}

void Browser::CreateBrowser() {
  if (page_ != nullptr) return;
  if (const auto problem = BrowserRuntimeProblem(CurrentBrowserRuntimeFacts()))
    throw Exception(*problem);
  view_ = new QWebEngineView(this);
  // The page is read out under the control's name ("Page du compte"...).
  view_->setAccessibleName(accessibleName());
  page_ = new QuietPage(&SharedBrowserProfile(), view_);
  for (const auto& [option, on] : options_) page_->settings()->setAttribute(option, on);
  page_->setBackgroundColor(background_);
  view_->setPage(page_);
  connect(page_, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
    emit AddressChange(this, true, url.toString(QUrl::FullyEncoded));
  });
  connect(page_, &QWebEnginePage::titleChanged, this,
          [this](const QString& title) { emit TitleChange(this, title); });
  connect(page_, &QWebEnginePage::windowCloseRequested, this, &Browser::CloseRequested);
  layout()->addWidget(view_);
  // The widget that takes the page's keyboard focus comes with the page's first drawing.
  view_->installEventFilter(this);
}

bool Browser::eventFilter(QObject* watched, QEvent* event) {
  // Made after everything else of its window, it would come last in the Tab order: it goes to
  // its place on the screen instead, so that Tab and Shift+Tab into and out of the page reach
  // its neighbours.
  if (watched == view_ && event->type() == QEvent::ChildPolished && tab_after_ != nullptr) {
    QObject* child = static_cast<QChildEvent*>(event)->child();
    if (child->isWidgetType() && static_cast<QWidget*>(child)->focusPolicy() != Qt::NoFocus)
      setTabOrder(tab_after_, static_cast<QWidget*>(child));
  }
  return QWidget::eventFilter(watched, event);
}

void Browser::SetTabAfter(QWidget* previous) {
  tab_after_ = previous;
}

void Browser::ReleaseBrowser() {
  delete view_;
  view_ = nullptr;
  page_ = nullptr;
  page_focused_ = false;
  update();
}

void Browser::LoadURL(const QString& url) {
  if (page_ != nullptr) page_->load(QUrl(url));
}

void Browser::StopLoad() {
  if (page_ != nullptr) page_->triggerAction(QWebEnginePage::Stop);
}

QString Browser::MainFrameURL() const {
  return page_ != nullptr ? page_->url().toString(QUrl::FullyEncoded) : QString();
}

}  // namespace korvel::app
