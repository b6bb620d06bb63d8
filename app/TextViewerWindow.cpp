// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/TextViewerWindow.h"

#include <QVBoxLayout>

#include "app/KeyboardRules.h"
#include "app/SchemeStyle.h"
#include "app/StyleSheets.h"

namespace korvel::app {

TextViewerWindow::TextViewerWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QStringLiteral("Form2"));
  // Only the main window ends the program when it closes.
  setAttribute(Qt::WA_QuitOnClose, false);
  resize(640, 480);
  CloseOnEscapeAndCtrlW(*this);

  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("Memo1"));
  text_->setReadOnly(true);
  text_->setAccessibleName(tr("Détails"));
  // The caption stays "Form2": the description says what the window shows.
  const QString description = tr("Les détails de l'action choisie dans « Dernières actions »");
  setAccessibleDescription(description);
  text_->setAccessibleDescription(description);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(text_);
  SetUp();
}

void TextViewerWindow::SetUp() {
  // Dark in both schemes, as its style sheet.
  setPalette(SchemePalette(ColorScheme::kDark));
  ApplyStyleSheet(*this, "dark-viewer");
  text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void TextViewerWindow::ShowText(const QString& text) {
  text_->clear();
  QString lines = text;
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text_->setPlainText(lines);
  show();
}

}  // namespace korvel::app
