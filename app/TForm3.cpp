#include "app/TForm3.h"

#include <QVBoxLayout>

#include "account/SignInAddresses.h"
#include "app/AccountWebSettings.h"
#include "app/StyleBook.h"

namespace korvel::app {

TForm3::TForm3(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("Form3"));
  // The caption until the first page gives its title.
  setWindowTitle(QStringLiteral("Form3"));
  // Only the main window ends the program when it closes.
  setAttribute(Qt::WA_QuitOnClose, false);
  resize(640, 480);
  FormCreate();
}

TForm3::~TForm3() {
  FormDestroy();
}

void TForm3::FormCreate() {
  ApplyStyleBook(*this, "StyleBookMetropolisUIDark");
  fChromium = new Browser(this);
  fChromium->setObjectName(QStringLiteral("fChromium"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(fChromium);

  connect(fChromium, &Browser::AddressChange, this,
          [this](Browser* browser, bool is_main_frame, const QString& url) {
            ChromiumFMXAddressChange(*browser, is_main_frame, url);
          });
  connect(fChromium, &Browser::TitleChange, this, [this](Browser* browser, const QString& title) {
    ChromiumFMXTitleChange(*browser, title);
  });

  // The page's scripts may open windows, close this one, and use the clipboard. Caret browsing
  // has no setting in Qt WebEngine; the page keeps the usual pointer navigation.
  fChromium->SetOption(QWebEngineSettings::JavascriptEnabled, true);
  fChromium->SetOption(QWebEngineSettings::JavascriptCanOpenWindows, true);
  fChromium->SetOption(QWebEngineSettings::JavascriptCanAccessClipboard, true);
  fChromium->SetOption(QWebEngineSettings::JavascriptCanPaste, true);
  connect(fChromium, &Browser::CloseRequested, this, &QWidget::close);
  // A transparent page: the window's dark style shows until the page paints.
  fChromium->SetBackgroundColor(Qt::transparent);
}

void TForm3::FormDestroy() {
  delete fChromium;
  fChromium = nullptr;
}

void TForm3::LoadURL(const QString& psUrl) {
  fURL = psUrl;
  if (!fChromium->HasBrowser()) fChromium->CreateBrowser();
  fChromium->LoadURL(fURL);
}

QString TForm3::LoadedURL() const {
  return fChromium->MainFrameURL();
}

void TForm3::ChromiumFMXAddressChange(Browser& browser, bool is_main_frame, const QString& url) {
  if (!is_main_frame) return;
  // The bare root page of a host of the service domain is no place for the workspace: go back
  // to the workspace address and put the window away.
  if (!account::IsBareRootOfServiceDomain(url.toStdString(),
                                          CurrentAccountWebSettings().service_domain))
    return;
  browser.StopLoad();
  browser.LoadURL(fURL + QStringLiteral("#workspace"));
  close();
}

void TForm3::ChromiumFMXTitleChange(Browser&, const QString& title) {
  setWindowTitle(title);
}

}  // namespace korvel::app
