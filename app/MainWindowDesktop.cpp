// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The program's place on the desktop: its icon in the notification area, where closing the
// window can leave it running, and its start with the user's session.

#include <sys/stat.h>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QSignalBlocker>
#include <QTimer>

#include "app/ApplicationId.h"
#include "app/MainWindow.h"
#include "app/WindowActivation.h"
#include "app/WorkspaceWindow.h"
#include "files/WireFileSystem.h"
#include "platform/Autostart.h"
#include "platform/ResidentMemory.h"

namespace korvel::app {
namespace {

// The notice of a start while the program runs.
const QString kAlreadyOpenNotice = QStringLiteral("DEJA_OUVERT");

// Long enough for the start-up to be over and the browser to have ended its page processes.
constexpr int kIdleTrimDelayMs = 10000;

// The entry that starts the program hidden in the notification area at login; the program
// shows its window instead where it may not stay hidden.
AutostartEntry StartAtLoginEntry() {
  return {kApplicationId,
          QCoreApplication::applicationName().toStdString(),
          QCoreApplication::translate("korvel::app::MainWindow",
                                      "Relie cet ordinateur à votre compte Korvel")
              .toStdString(),
          kApplicationId,
          QCoreApplication::applicationFilePath().toStdString(),
          {"--hidden"}};
}

bool StartsAtLogin() {
  struct stat entry {};
  return ::stat(AutostartEntryPath(kApplicationId).c_str(), &entry) == 0;
}

void Say(QLabel* label, const QString& text) {
  label->setText(text);
  label->setVisible(!text.isEmpty());
}

}  // namespace

void MainWindow::SetUpTray() {
  tray_ = std::make_unique<TrayIcon>();
  connect(tray_.get(), &TrayIcon::OpenRequested, this, [this] { ShowAndRaise(); });
  connect(tray_.get(), &TrayIcon::QuitRequested, this, [this] { Quit(); });
  sharing_pause_->AddTo(tray_->Menu(), tray_->EndOfEntries());
  connect(sharing_pause_, &SharingPause::Changed, tray_.get(), &TrayIcon::SetNote);
  tray_->SetNote(sharing_pause_->Note());
}

void MainWindow::LoadDesktopSettings() {
  // What the session starts is the entry that is there, whoever put it there or took it away.
  const QSignalBlocker tray_blocker(keep_in_tray_switch_);
  const QSignalBlocker login_blocker(start_at_login_switch_);
  keep_in_tray_switch_->setChecked(settings_.keep_in_tray);
  start_at_login_switch_->setChecked(StartsAtLogin());
  Say(start_at_login_problem_label_, QString());
  UpdateTrayAvailability();
}

bool MainWindow::KeepsRunningInTray() const {
  return settings_.keep_in_tray && TrayIcon::Available();
}

void MainWindow::UpdateTrayAvailability() {
  const bool available = TrayIcon::Available();
  keep_in_tray_switch_->setEnabled(available);
  Say(tray_problem_label_,
      available ? QString()
                : tr("Ce bureau n'a pas de zone de notification : fermer la fenêtre arrête "
                     "Korvel Device."));
  if (available) tray_->Show();
  // Hidden in the notification area, the program must outlive its last closed window.
  QGuiApplication::setQuitOnLastWindowClosed(!(settings_.keep_in_tray && available));
}

bool MainWindow::SaveDesktopSettingsOrSayWhy(const Settings& next, QLabel* problem) {
  try {
    SaveDesktopSettings(data_dir_, next);
  } catch (const Exception& e) {
    Say(problem,
        tr("Le réglage n'a pas pu être enregistré : %1").arg(QString::fromStdString(e.Message())));
    return false;
  }
  settings_.keep_in_tray = next.keep_in_tray;
  settings_.start_at_login = next.start_at_login;
  Say(problem, QString());
  return true;
}

void MainWindow::ChangeKeepInTray(bool on) {
  Settings next = settings_;
  next.keep_in_tray = on;
  if (!SaveDesktopSettingsOrSayWhy(next, tray_problem_label_)) {
    const QSignalBlocker blocker(keep_in_tray_switch_);
    keep_in_tray_switch_->setChecked(!on);
  }
  UpdateTrayAvailability();
}

void MainWindow::ChangeStartAtLogin(bool on) {
  const auto change = [](bool add) {
    return add ? WriteAutostartEntry(StartAtLoginEntry()) : RemoveAutostartEntry(kApplicationId);
  };
  const std::error_code error = change(on);
  if (error) {
    const QString path = QString::fromStdString(AutostartEntryPath(kApplicationId));
    const QString reason = QString::fromStdString(files::ErrorMessage(error.value()));
    Say(start_at_login_problem_label_,
        on ? tr("Korvel Device n'a pas pu être ajouté aux programmes lancés à l'ouverture de "
                "session (%1 : %2).")
                 .arg(path, reason)
           : tr("Korvel Device n'a pas pu être retiré des programmes lancés à l'ouverture de "
                "session (%1 : %2).")
                 .arg(path, reason));
  } else {
    Settings next = settings_;
    next.start_at_login = on;
    if (SaveDesktopSettingsOrSayWhy(next, start_at_login_problem_label_)) return;
    // conf.ini would say otherwise than the session does: the entry goes back as it was.
    change(!on);
  }
  const QSignalBlocker blocker(start_at_login_switch_);
  start_at_login_switch_->setChecked(!on);
}

void MainWindow::ShowAndRaise() {
  showNormal();
  raise();
  activateWindow();
}

void MainWindow::ShowForAnotherStart(const QString& activation_token) {
  BringForward(*this, activation_token, [this] {
    notifications_->Show({kAlreadyOpenNotice, tr("Korvel Device est déjà ouvert."), false});
  });
}

bool MainWindow::StartHidden() {
  if (!KeepsRunningInTray()) {
    show();
    return false;
  }
  in_tray_ = true;
  if (!started_) {
    started_ = true;
    StartFirstConnection();
  }
  GiveBackIdleMemoryLater();
  return true;
}

void MainWindow::HideToTray() {
  CloseMenu();
  hide();
  in_tray_ = true;
  // Their pages and the browser's processes would hold a few hundred megabytes all day.
  account_browser_->ReleaseBrowser();
  if (workspace_window_ != nullptr) workspace_window_->ReleaseBrowser();
  GiveBackIdleMemoryLater();
}

void MainWindow::GiveBackIdleMemoryLater() {
  // What the start-up, the window and the browser used stays untouched until the window shows
  // again; the browser needs a moment to end its page processes once the pages are released.
  QTimer::singleShot(kIdleTrimDelayMs, this, [this] {
    if (in_tray_) GiveBackIdleMemory();
  });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!quitting_ && KeepsRunningInTray()) {
    event->ignore();
    HideToTray();
    return;
  }
  QWidget::closeEvent(event);
  if (!QGuiApplication::quitOnLastWindowClosed()) QCoreApplication::quit();
}

void MainWindow::Quit() {
  quitting_ = true;
  close();
  QCoreApplication::quit();
}

}  // namespace korvel::app
