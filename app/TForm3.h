#pragma once
// The workspace window: a second window whose whole client area is a browser showing the
// account's workspace, signed in. Made hidden at start and kept for the whole run; closing it
// only hides it, with its page and signed-in state.

#include <QString>
#include <QWidget>

#include "app/Browser.h"

namespace korvel::app {

class TForm3 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm3(QWidget* parent = nullptr);
  ~TForm3() override;

  // Keeps `psUrl` as the workspace address and loads it, making the browser object first.
  // Throws korvel::Exception when the browser runtime cannot start.
  void LoadURL(const QString& psUrl);
  // The address the browser's main frame shows, or an empty text.
  QString LoadedURL() const;

  // The browser's events. `is_main_frame` false stands for a frame inside the page.
  void ChromiumFMXAddressChange(Browser& browser, bool is_main_frame, const QString& url);
  void ChromiumFMXTitleChange(Browser& browser, const QString& title);

  Browser* Chromium() const { return fChromium; }
  const QString& URL() const { return fURL; }

 private:
  void FormCreate();
  void FormDestroy();

  Browser* fChromium = nullptr;
  QString fURL;
};

}  // namespace korvel::app
