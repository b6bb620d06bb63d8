// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/KeyboardRules.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>

namespace korvel::app {
namespace {

// Sees every key press of the application before the widget that has the focus.
class EnterPressesButtons : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (button == nullptr || !button->isEnabled() || !button->isVisible()) return false;
    const auto* push = qobject_cast<QPushButton*>(button);
    if (push != nullptr && (push->autoDefault() || push->isDefault())) return false;
    // Held down, the key presses once, as Space does.
    if (!key->isAutoRepeat()) button->animateClick();
    return true;
  }
};

}  // namespace

void InstallKeyboardRules() {
  static EnterPressesButtons* const rules = [] {
    auto* made = new EnterPressesButtons(qApp);
    qApp->installEventFilter(made);
    return made;
  }();
  (void)rules;
}

void CloseOnEscapeAndCtrlW(QWidget& window) {
  for (const QKeySequence& keys :
       {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
    auto* shortcut = new QShortcut(keys, &window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, &window, &QWidget::close);
  }
}

}  // namespace korvel::app
