// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/TrayIcon.h"

namespace korvel::app {
namespace {

// NotConnected breaks out to the return after the switch, so a value outside the enumeration also
// gets the disconnected picture.
QIcon StateIcon(StatusViewState state) {
  switch (state) {
    case StatusViewState::Connected:
      return QIcon(QStringLiteral(":/tray/connected.svg"));
    case StatusViewState::Connecting:
      return QIcon(QStringLiteral(":/tray/connecting.svg"));
    case StatusViewState::NotConnected:
      break;
  }
  return QIcon(QStringLiteral(":/tray/disconnected.svg"));
}

}  // namespace

TrayIcon::TrayIcon(QObject* parent) : QObject(parent) {
  menu_.setObjectName(QStringLiteral("TrayMenu"));
  open_ = menu_.addAction(tr("Ouvrir Korvel Device"));
  open_->setObjectName(QStringLiteral("TrayOpen"));
  // Empty until SetState, called at the end of the constructor, writes the state here.
  state_ = menu_.addAction(QString());
  state_->setObjectName(QStringLiteral("TrayState"));
  // Disabled, as the entry only shows text and has no action behind it.
  state_->setEnabled(false);
  end_of_entries_ = menu_.addSeparator();
  quit_ = menu_.addAction(tr("Quitter"));
  quit_->setObjectName(QStringLiteral("TrayQuit"));
  connect(open_, &QAction::triggered, this, &TrayIcon::OpenRequested);
  connect(quit_, &QAction::triggered, this, &TrayIcon::QuitRequested);

  // The icon does not take ownership of the menu; menu_ is declared before icon_, so it outlives
  // it.
  icon_.setContextMenu(&menu_);
  connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    // A right click arrives as Context and is left out, or it would open the window along with the
    // menu.
    if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick)
      emit OpenRequested();
  });
  // Comes after the actions are made, because SetState writes through state_.
  SetState(StatusViewState::NotConnected);
}

bool TrayIcon::Available() {
  return QSystemTrayIcon::isSystemTrayAvailable();
}

// Keeps the text in state_text_ so that a later SetNote can rebuild the whole tooltip.
void TrayIcon::SetState(StatusViewState state) {
  state_text_ = QString::fromStdString(StatusViewFor(state).status_text);
  state_->setText(state_text_);
  icon_.setIcon(StateIcon(state));
  UpdateToolTip();
}

void TrayIcon::SetNote(const QString& note) {
  note_ = note;
  UpdateToolTip();
}

void TrayIcon::UpdateToolTip() {
  const QString tip = tr("Korvel Device : %1").arg(state_text_);
  icon_.setToolTip(note_.isEmpty() ? tip : tip + QLatin1Char('\n') + note_);
}

}  // namespace korvel::app
