#pragma once
// The text viewer: one window made at start and reused for the whole run, showing one text
// at a time.

#include <QPlainTextEdit>
#include <QWidget>

namespace korvel::app {

class TForm2 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm2(QWidget* parent = nullptr);

  // Replaces the text of Memo1 and shows the window without waiting for it.
  void ShowText(const QString& text);

  QPlainTextEdit* Memo1 = nullptr;

 private:
  void FormCreate();
};

}  // namespace korvel::app
