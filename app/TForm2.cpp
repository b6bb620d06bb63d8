/*
 * Shows one text at a time, read-only, in a separate dark window. The constructor makes Memo1
 * before it calls FormCreate, which sets the scroll bars through that pointer. ShowText then
 * replaces the text and shows the window, but leaves raising it to the caller.
 */
#include "app/TForm2.h"

#include <QVBoxLayout>

#include "app/StyleBook.h"

namespace korvel::app {

TForm2::TForm2(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QStringLiteral("Form2"));
  // Only the main window ends the program when it closes.
  setAttribute(Qt::WA_QuitOnClose, false);
  resize(640, 480);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setAccessibleName(QStringLiteral("Détails"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Memo1);
  FormCreate();
}

void TForm2::FormCreate() {
  ApplyStyleBook(*this, "StyleBookMetropolisUIDark");
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void TForm2::ShowText(const QString& text) {
  Memo1->clear();
  QString lines = text;
  // Only CR LF pairs become LF; a lone CR is passed on.
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  Memo1->setPlainText(lines);
  show();
}

}  // namespace korvel::app
