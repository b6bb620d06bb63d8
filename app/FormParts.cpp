// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/FormParts.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "app/StyleSheets.h"

namespace korvel::app {

// Builds the form's widgets without a parent, so each is the caller's until a layout or parent
// takes it; only HeadedGrid ties its grid and heading to `block` at once.
QLabel* Label(const char* name, const QString& text) {
  return Named(new QLabel(text), name);
}

QLineEdit* Edit(const char* name, const QString& prompt, const QString& accessible) {
  auto* edit = Named(new QLineEdit, name);
  edit->setPlaceholderText(prompt);
  // The prompt vanishes once the field holds text; this name stays for screen readers.
  edit->setAccessibleName(accessible);
  edit->setMinimumHeight(36);
  return edit;
}

QGridLayout* HeadedGrid(QWidget* block, const char* heading_name, const QString& heading,
                        int columns) {
  // This makes the grid the layout of `block`, which must not have one yet.
  auto* grid = new QGridLayout(block);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(10);
  QLabel* label = Label(heading_name, heading);
  label->setWordWrap(true);
  SetStyleLookup(*label, "heading");
  // Row 0 is taken: the caller's rows start at 1.
  grid->addWidget(label, 0, 0, 1, columns);
  return grid;
}

QLabel* RowLabel(const char* name, const QString& text, QWidget* buddy) {
  QLabel* label = Label(name, text);
  label->setWordWrap(true);
  label->setBuddy(buddy);
  return label;
}

}  // namespace korvel::app
