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
#include "app/StyleBook.h"
#include "app/TForm1.h"
#include "app/TForm2.h"

namespace korvel::app {
namespace {

// Both connection notices share one name: the newer replaces the older on screen.
const QString kConnectionNotice = QStringLiteral("CONNEXION_INFOS");

}  // namespace

void TForm1::SetTextViewer(TForm2* form2) {
  text_viewer_ = form2;
}

void TForm1::BuildActionsArea() {
  ToolBar1 = new QToolBar;
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setFixedHeight(46);
  ToolBar1->setMovable(false);
  SetStyleLookup(*ToolBar1, "toolbarstyle");
  Label3 = new QLabel(QStringLiteral("Dernières actions"));
  Label3->setObjectName(QStringLiteral("Label3"));
  ToolBar1->addWidget(Label3);
  auto* spacer = new QWidget;
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  ToolBar1->addWidget(spacer);
  btn_trash = new QToolButton;
  btn_trash->setObjectName(QStringLiteral("btn_trash"));
  btn_trash->setFixedSize(46, 46);
  btn_trash->setIcon(QIcon(QStringLiteral(":/icons/trash.svg")));
  btn_trash->setIconSize(QSize(24, 24));
  btn_trash->setAccessibleName(QStringLiteral("Effacer les dernières actions"));
  btn_trash->setToolTip(QStringLiteral("Effacer les dernières actions"));
  SetStyleLookup(*btn_trash, "trashtoolbutton");
  ToolBar1->addWidget(btn_trash);
  connect(btn_trash, &QToolButton::clicked, this, [this] { btn_trashClick(); });

  ListViewAction = new QListWidget;
  ListViewAction->setObjectName(QStringLiteral("ListViewAction"));
  ListViewAction->setAccessibleName(QStringLiteral("Dernières actions"));
  SetUpActionList(*ListViewAction);
  SetStyleLookup(*ListViewAction, "listviewstyle");
  connect(ListViewAction, &QListWidget::clicked, this,
          [this](const QModelIndex& index) { ListViewActionItemClickEx(index.row()); });
  // Enter on the current entry opens its details as a click does.
  connect(ListViewAction, &QListWidget::activated, this,
          [this](const QModelIndex& index) { ListViewActionItemClickEx(index.row()); });

  auto* layout = new QVBoxLayout(LayoutActions);
  layout->setContentsMargins(10, 0, 10, 10);
  layout->setSpacing(5);
  layout->addWidget(ToolBar1);
  layout->addWidget(ListViewAction, 1);
}

void TForm1::WSCAction(TWebSocketClientOstrana&, TActionType action_type,
                       const std::string& action_name, const std::string& action_detail) {
  AddAction(QString::fromStdString(action_name), QString::fromStdString(action_detail));
  // The settings in force decide, not the switches as they show on the configuration tab.
  switch (action_type) {
    case TActionType::atConnected:
      if (FOptions.NotifOnConnect)
        ShowNotification(QStringLiteral("Périphérique connecté"), kConnectionNotice,
                         FOptions.NotifOnConnectSound);
      break;
    case TActionType::atDisconnected:
      if (FOptions.NotifOnDisconnect)
        ShowNotification(QStringLiteral("Périphérique déconnecté"), kConnectionNotice,
                         FOptions.NotifOnDisconnectSound);
      break;
  }
}

void TForm1::AddAction(const QString& action_name, const QString& action_detail) {
  const QString time = ActionTimeText(QLocale(), QTime::currentTime());
  InsertAction(*ListViewAction, time + QStringLiteral(" : ") + action_name, action_detail);
}

void TForm1::ShowNotification(const QString& body, const QString& identifier, bool sound) {
  // Without a bus nothing can be shown; a missing service shows nothing either.
  FNotificationC->Show({identifier, body, sound});
}

void TForm1::btn_trashClick() {
  ListViewAction->setUpdatesEnabled(false);
  ListViewAction->clear();
  ListViewAction->setUpdatesEnabled(true);
}

void TForm1::ListViewActionItemClickEx(int item_index) {
  if (item_index < 0) return;
  const QListWidgetItem* item = ListViewAction->item(item_index);
  if (item == nullptr) return;
  const QString detail = DetailOf(*item);
  if (detail.isEmpty()) return;
  if (text_viewer_ == nullptr) return;
  text_viewer_->ShowText(detail);
  // Already open behind the main window, it comes to the front with the new text.
  text_viewer_->raise();
}

}  // namespace korvel::app
