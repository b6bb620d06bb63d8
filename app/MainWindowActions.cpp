// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The "Dernières actions" list of the status tab and the desktop notifications of the
// connection: every action the client reports becomes an entry, newest first, and, when the
// settings in force ask for it, a notice.

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QTime>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/ActionList.h"
#include "app/MainWindow.h"
#include "app/SchemeStyle.h"
#include "app/StyleSheets.h"
#include "app/TextViewerWindow.h"

namespace korvel::app {
namespace {

// Both connection notices share one name: the newer replaces the older on screen.
const QString kConnectionNotice = QStringLiteral("CONNEXION_INFOS");

}  // namespace

void MainWindow::SetTextViewer(TextViewerWindow* viewer) {
  text_viewer_ = viewer;
}

void MainWindow::BuildActionsArea() {
  actions_bar_ = new QToolBar;
  actions_bar_->setObjectName(QStringLiteral("ToolBar1"));
  actions_bar_->setFixedHeight(46);
  actions_bar_->setMovable(false);
  SetStyleLookup(*actions_bar_, "toolbarstyle");
  actions_title_ = new QLabel(tr("Dernières actions"));
  actions_title_->setObjectName(QStringLiteral("Label3"));
  // The heading of the list; the toolbar's style gives it its look.
  SetStyleLookup(*actions_title_, "heading");
  actions_bar_->addWidget(actions_title_);
  auto* spacer = new QWidget;
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  actions_bar_->addWidget(spacer);
  clear_actions_button_ = new QToolButton;
  clear_actions_button_->setObjectName(QStringLiteral("btn_trash"));
  clear_actions_button_->setFixedSize(46, 46);
  clear_actions_button_->setIcon(SchemeIcon(QStringLiteral(":/icons/trash.svg")));
  clear_actions_button_->setIconSize(QSize(24, 24));
  clear_actions_button_->setAccessibleName(tr("Effacer les dernières actions"));
  clear_actions_button_->setToolTip(tr("Effacer les dernières actions"));
  SetStyleLookup(*clear_actions_button_, "trashtoolbutton");
  actions_bar_->addWidget(clear_actions_button_);
  connect(clear_actions_button_, &QToolButton::clicked, this, [this] { ClearActions(); });

  actions_list_ = new QListWidget;
  actions_list_->setObjectName(QStringLiteral("ListViewAction"));
  actions_list_->setAccessibleName(tr("Dernières actions"));
  SetUpActionList(*actions_list_);
  SetStyleLookup(*actions_list_, "listviewstyle");
  connect(actions_list_, &QListWidget::clicked, this,
          [this](const QModelIndex& index) { ShowActionDetail(index.row()); });
  // Enter on the current entry opens its details as a click does.
  connect(actions_list_, &QListWidget::activated, this,
          [this](const QModelIndex& index) { ShowActionDetail(index.row()); });

  auto* layout = new QVBoxLayout(actions_block_);
  layout->setContentsMargins(10, 0, 10, 10);
  layout->setSpacing(5);
  layout->addWidget(actions_bar_);
  layout->addWidget(actions_list_, 1);
}

void MainWindow::ShowAction(GatewayClient&, ActionType action_type, const std::string& action_name,
                            const std::string& action_detail) {
  AddAction(QString::fromStdString(action_name), QString::fromStdString(action_detail));
  // The settings in force decide, not the switches as they show on the configuration tab.
  switch (action_type) {
    case ActionType::Connected:
      if (settings_.notify_on_connect)
        ShowNotification(tr("Périphérique connecté"), kConnectionNotice,
                         settings_.notify_on_connect_sound);
      break;
    case ActionType::Disconnected:
      if (settings_.notify_on_disconnect)
        ShowNotification(tr("Périphérique déconnecté"), kConnectionNotice,
                         settings_.notify_on_disconnect_sound);
      break;
    case ActionType::RemoteDeletion:
      break;
  }
}

void MainWindow::AddAction(const QString& action_name, const QString& action_detail) {
  const QString time = ActionTimeText(QLocale(), QTime::currentTime());
  //: An entry of the recent actions: its time, then what happened.
  InsertAction(*actions_list_, tr("%1 : %2").arg(time, action_name), action_detail);
}

void MainWindow::ShowNotification(const QString& body, const QString& identifier, bool sound) {
  // Without a bus nothing can be shown; a missing service shows nothing either.
  notifications_->Show({identifier, body, sound});
}

void MainWindow::ClearActions() {
  actions_list_->setUpdatesEnabled(false);
  actions_list_->clear();
  actions_list_->setUpdatesEnabled(true);
}

void MainWindow::ShowActionDetail(int item_index) {
  if (item_index < 0) return;
  const QListWidgetItem* item = actions_list_->item(item_index);
  if (item == nullptr) return;
  const QString detail = DetailOf(*item);
  if (detail.isEmpty()) return;
  if (text_viewer_ == nullptr) return;
  text_viewer_->ShowText(detail);
  // Already open behind the main window, it comes to the front with the new text.
  text_viewer_->raise();
}

}  // namespace korvel::app
