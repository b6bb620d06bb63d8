// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The text viewer: one window made at start and reused for the whole run, showing one text
// at a time.

#include <QPlainTextEdit>
#include <QWidget>

namespace korvel::app {

class TextViewerWindow : public QWidget {
  Q_OBJECT

 public:
  explicit TextViewerWindow(QWidget* parent = nullptr);

  // Replaces the text of text_ and shows the window without waiting for it.
  void ShowText(const QString& text);

  QPlainTextEdit* text_ = nullptr;

 private:
  void SetUp();
};

}  // namespace korvel::app
