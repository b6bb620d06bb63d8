// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/StyleSheets.h"

#include <QFile>
#include <QStyle>

#include "app/Accessibility.h"

namespace korvel::app {

void ApplyStyleSheet(QWidget& widget, const char* name) {
  QFile file(QStringLiteral(":/styles/%1.qss").arg(QLatin1String(name)));
  if (!file.open(QIODevice::ReadOnly)) return;
  // Set even when it is the same sheet: that polishes the widgets again, so that what the sheet
  // draws from the palette (prompts, for one) follows a palette changed since.
  widget.setStyleSheet(QString::fromUtf8(file.readAll()));
}

void SetStyleLookup(QWidget& widget, const char* lookup) {
  widget.setProperty("styleLookup", QString::fromLatin1(lookup));
  widget.style()->unpolish(&widget);
  widget.style()->polish(&widget);
  // A heading's look makes it a heading for a screen reader too.
  RefreshAccessibleInterface(widget);
}

void SetStyleProperty(QWidget& widget, const char* name, const char* value) {
  const QString text = QString::fromLatin1(value);
  if (widget.property(name).toString() == text) return;
  widget.setProperty(name, text);
  widget.style()->unpolish(&widget);
  widget.style()->polish(&widget);
  widget.update();
}

}  // namespace korvel::app
