// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The parts that the blocks of the configuration form are made of, so that every block looks
// and reads alike: named widgets, labelled edits and headed grids.

#include <QString>

class QGridLayout;
class QLabel;
class QLineEdit;
class QWidget;

namespace korvel::app {

// `widget` with its Qt object name (kept verbatim: tests and accessibility tools use it).
template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QLabel* Label(const char* name, const QString& text);

// One labelled edit of the settings form; Enter leaves the field (connected by the caller).
QLineEdit* Edit(const char* name, const QString& prompt, const QString& accessible);

// A grid of rows on `block`, under a heading that spans its `columns`.
QGridLayout* HeadedGrid(QWidget* block, const char* heading_name, const QString& heading,
                        int columns);

// The text of a form row, wrapped on a narrow window, that names the control `buddy`.
QLabel* RowLabel(const char* name, const QString& text, QWidget* buddy);

}  // namespace korvel::app
