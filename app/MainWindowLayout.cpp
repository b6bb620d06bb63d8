// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The widgets of the main window, region by region. Names, texts and sizes here are the ones
// the rest of the window and its tests rely on.

#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/Accessibility.h"
#include "app/ActivityTab.h"
#include "app/FormParts.h"
#include "app/MainWindow.h"
#include "app/NetworkBlock.h"
#include "app/SchemeStyle.h"
#include "app/StyleSheets.h"

namespace korvel::app {
namespace {

// A full-width block of a fixed height, as the layouts of the status area are.
QWidget* FixedBlock(const char* name, int height) {
  auto* block = Named(new QWidget, name);
  block->setFixedHeight(height);
  return block;
}

QLabel* Icon(const char* name, const char* resource, int side) {
  auto* label = Named(new QLabel, name);
  SetSchemePicture(*label, QString::fromLatin1(resource), side);
  return label;
}

SwitchButton* Switch(const char* name, const QString& accessible) {
  auto* button = Named(new SwitchButton, name);
  button->setAccessibleName(accessible);
  return button;
}

// An icon and a centred text drawn inside a button; clicks on them reach the button.
void PutIconAndText(QPushButton& button, int side_margin, QLabel* icon, QLabel* text) {
  auto* layout = new QHBoxLayout(&button);
  layout->setContentsMargins(side_margin, 0, side_margin, 0);
  for (QLabel* part : {icon, text}) part->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->addWidget(icon);
  // Stretch 1 gives the text all the width the icon leaves, and AlignCenter centres it in that
  // rest, not in the whole button. In a button 220 wide with margins of 12 and an icon 28 wide,
  // the text is centred at least 14 pixels right of the button's middle.
  layout->addWidget(text, 1, Qt::AlignCenter);
}

// A scroll area that never scrolls: always as tall as its content at its width, so that the
// scroll area around it scrolls the content with the rest of the form.
class UnscrolledArea : public QScrollArea {
 public:
  UnscrolledArea() {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A fixed vertical policy makes the layout take the content's height as it is, and the
    // height-for-width flag makes it ask heightForWidth() again when the width changes, so that
    // wrapped texts get the lines they need.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  // These four answer for the content and add nothing for a frame, which holds because
  // ScrollArea() sets NoFrame. They go through widget(), which is null until setWidget() has run:
  // ScrollArea() sets the content before it hands the area out to a layout.
  QSize sizeHint() const override { return widget()->sizeHint(); }
  QSize minimumSizeHint() const override { return widget()->minimumSizeHint(); }
  bool hasHeightForWidth() const override { return widget()->hasHeightForWidth(); }
  int heightForWidth(int width) const override { return widget()->heightForWidth(width); }
};

// A frameless scroll area around `content`. It is no Tab stop, as it would show no focus: Tab
// moving the focus inside it scrolls it.
template <typename Area = QScrollArea>
QScrollArea* ScrollArea(const char* name, QWidget* content) {
  auto* scroll = Named(new Area, name);
  // The content is resized with the viewport, so that its wrapped labels follow the width of the
  // window; otherwise it would keep its own size.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setWidget(content);
  return scroll;
}

// Two equal stretches keep `content` in the middle at its own width. `block` must not have a
// layout yet, and it is returned so that the call can wrap FixedBlock() in one expression.
QWidget* Centred(QWidget* block, QWidget* content) {
  auto* layout = new QHBoxLayout(block);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addStretch();
  layout->addWidget(content);
  layout->addStretch();
  return block;
}

}  // namespace

// Creates the widgets and stores them in the members the other methods work on, so it must come
// first: SetUpTray() uses sharing_pause_, LoadDesktopSettings() the two desktop switches, and
// FillMenu() both tabs_ and menu_. Widgets are often made without a parent; the layout, tab widget
// or scroll area they are put into takes ownership of them.
void MainWindow::BuildRegions() {
  setObjectName(QStringLiteral("Form1"));
  resize(563, 809);
  // Small enough for a narrow screen, large enough for every text and control of the form.
  setMinimumSize(380, 560);

  top_bar_ = Named(new QToolBar, "ToolBar2");
  top_bar_->setFixedHeight(46);
  top_bar_->setMovable(false);
  auto* spacer = new QWidget;
  // A toolbar has no stretch of its own: this empty widget takes the free width and pushes the
  // menu button to the right end.
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  top_bar_->addWidget(spacer);
  menu_button_ = Named(new QToolButton, "OverFlowButton");
  menu_button_->setFixedSize(46, 46);
  menu_button_->setIcon(SchemeIcon(QStringLiteral(":/icons/overflow.svg")));
  menu_button_->setIconSize(QSize(24, 24));
  menu_button_->setAccessibleName(tr("Menu"));
  menu_button_->setToolTip(tr("Menu"));
  // Reached with Tab; a click leaves the focus where it is, so the open menu keeps it.
  menu_button_->setFocusPolicy(Qt::TabFocus);
  SetStyleLookup(*menu_button_, "detailstoolbutton");
  top_bar_->addWidget(menu_button_);
  connect(menu_button_, &QToolButton::clicked, this, [this] { ToggleMenu(); });

  tabs_ = Named(new QTabWidget, "TabControl1");
  tabs_->setIconSize(QSize(24, 24));
  tabs_->setDocumentMode(true);
  status_tab_ = BuildStatusTab();
  config_tab_ = BuildConfigTab();
  activity_tab_ = new ActivityTab;
  debug_tab_ = Named(new QWidget, "tab_debug");
  debug2_tab_ = Named(new QWidget, "TabItem1");
  // The order of these calls gives the tabs their indexes, from 0 for the account to 4 for the
  // second debug tab. FillMenu() stores these indexes in the menu entries and lists the tabs in
  // the same order.
  tabs_->addTab(status_tab_, SchemeIcon(QStringLiteral(":/icons/account.svg")), tr("Mon compte"));
  tabs_->addTab(config_tab_, SchemeIcon(QStringLiteral(":/icons/settings.svg")),
                tr("Configuration"));
  tabs_->addTab(activity_tab_, SchemeIcon(QStringLiteral(":/icons/activity.svg")), tr("Activité"));
  tabs_->addTab(debug_tab_, QStringLiteral("DEBUG"));
  tabs_->addTab(debug2_tab_, QStringLiteral("DEBUG2"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(top_bar_);
  layout->addWidget(tabs_, 1);

  // Floats over the tabs, just below the toolbar; not part of the layout.
  menu_ = Named(new QListWidget(this), "OverFlowMenu");
  menu_->setAccessibleName(tr("Menu"));
  menu_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  menu_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* shadow = Named(new QGraphicsDropShadowEffect(menu_), "ShadowEffect1");
  // Distance 3 in direction 45 degrees, softness 0.3, opacity 0.6, black.
  const double offset = 3 * std::cos(M_PI / 4);
  // 3 * cos(45°) is about 2.12, so the shadow lies 2.12 pixels to the right and as much below.
  shadow->setOffset(offset, offset);
  // A softness of 0.3 becomes a blur radius of 9 pixels.
  shadow->setBlurRadius(0.3 * 30);
  // An opacity of 0.6 becomes an alpha of 153 out of 255.
  shadow->setColor(QColor(0, 0, 0, static_cast<int>(0.6 * 255)));
  menu_->setGraphicsEffect(shadow);
  // The window sees the events of the menu in its eventFilter() before the menu does.
  menu_->installEventFilter(this);
  SetUpAccessibleMenu(*menu_button_, *menu_);
  connect(menu_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { ChooseMenuEntry(item); });
}

// The blocks are built first, then stacked in one column inside a scroll area. The actions area is
// laid out below that scroll area, not in it, so it stays in view when the column scrolls.
QWidget* MainWindow::BuildStatusTab() {
  auto* tab = Named(new QWidget, "tab_status");

  status_block_ = FixedBlock("LayoutConnStatus", 57);
  // Read out to a screen reader when the connection changes.
  SetAccessibleRole(*status_block_, QAccessible::Notification);
  status_label_ =
      Label("lbl_status",
            QString::fromStdString(StatusViewFor(StatusViewState::NotConnected).status_text));
  status_label_->setAlignment(Qt::AlignCenter);
  // font() gives the label's present font; changing a copy keeps its family and weight, and only
  // the size differs.
  QFont big = status_label_->font();
  big.setPixelSize(35);
  status_label_->setFont(big);
  auto* status_layout = new QVBoxLayout(status_block_);
  status_layout->setContentsMargins(0, 0, 0, 0);
  // As wide as its text: the style sheets draw it on a pill.
  status_layout->addWidget(status_label_, 0, Qt::AlignCenter);

  connecting_block_ = FixedBlock("LayoutConnecting", 184);
  failure_label_ = Label("Lbl_EchecConn", QString());
  failure_label_->setAlignment(Qt::AlignCenter);
  failure_label_->setWordWrap(true);
  // The reason of a failure can be selected with the mouse, and so copied.
  failure_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  activity_indicator_ = Named(new ActivityIndicator, "AniIndicator1");
  activity_indicator_->setFixedHeight(50);
  SetAccessibleRole(*activity_indicator_, QAccessible::Animation);
  activity_indicator_->setAccessibleName(tr("Connexion en cours"));
  countdown_label_ = Label("Lbl_TimerReconnectNotify", QString());
  countdown_label_->setAlignment(Qt::AlignCenter);
  countdown_label_->setWordWrap(true);
  countdown_label_->setFixedHeight(48);
  auto* connecting_layout = new QVBoxLayout(connecting_block_);
  connecting_layout->setContentsMargins(10, 0, 10, 0);
  connecting_layout->setSpacing(0);
  // The failure text gets what the two fixed parts leave of the block: 184 - 50 - 48 = 86 pixels
  // when all three show. Margins above and below and the spacing are 0, so nothing else takes
  // height.
  connecting_layout->addWidget(failure_label_, 1);
  connecting_layout->addWidget(activity_indicator_);
  connecting_layout->addWidget(countdown_label_);

  go_configuration_button_ =
      Named(new QPushButton(tr("Voir la configuration")), "SpeedButtonGoConfiguration");
  go_configuration_button_->setFixedSize(245, 48);
  SetStyleLookup(*go_configuration_button_, "buttonstyle");
  connect(go_configuration_button_, &QPushButton::clicked, this, [this] { ShowConfiguration(); });
  // The button is 48 high in a block of 64, which leaves 8 pixels above and below it.
  go_configuration_block_ =
      Centred(FixedBlock("LayoutGoConfiguration", 64), go_configuration_button_);

  open_workspace_button_ = Named(new QPushButton, "SpeedButtonGoKorvel");
  open_workspace_button_->setFixedSize(220, 42);
  // The button's own text is empty, as the words are drawn by a label inside it. Without this name
  // a screen reader would have nothing to read for the button.
  open_workspace_button_->setAccessibleName(tr("Ouvrir Korvel"));
  SetStyleLookup(*open_workspace_button_, "buttonstyle");
  connect(open_workspace_button_, &QPushButton::clicked, this, [this] { OpenWorkspace(); });
  PutIconAndText(*open_workspace_button_, 12, Icon("Image1", ":/icons/logo.svg", 28),
                 Label("Label9", tr("Ouvrir Korvel")));
  open_workspace_block_ = Centred(FixedBlock("LayoutGoKorvel", 64), open_workspace_button_);

  connected_infos_block_ = FixedBlock("LayoutConnectedInfos", 88);
  connected_infos_label_ = Label("Lbl_ConnectedInfos", QString());
  connected_infos_label_->setAlignment(Qt::AlignCenter);
  connected_infos_label_->setWordWrap(true);
  auto* infos_layout = new QVBoxLayout(connected_infos_block_);
  infos_layout->setContentsMargins(10, 0, 10, 0);
  // Aligned to the top, a short text stays right under the block above instead of floating in the
  // middle of the 88 pixels.
  infos_layout->addWidget(connected_infos_label_, 0, Qt::AlignTop);

  account_block_ = Named(new QWidget, "LayoutAccount");
  account_panel_ = Named(new QFrame, "PanelAccountInfo");
  account_panel_->setMinimumHeight(120);
  auto* account_layout = new QVBoxLayout(account_block_);
  account_layout->setContentsMargins(0, 0, 0, 0);
  account_layout->addWidget(account_panel_);

  auto* status_area = new QWidget;
  auto* area_layout = new QVBoxLayout(status_area);
  area_layout->setContentsMargins(0, 0, 0, 0);
  area_layout->setSpacing(0);
  // Has to exist before SetUpTray(), which adds its entries to the menu of the notification area
  // and shows its note there.
  sharing_pause_ = new SharingPause;
  // The cast gives the braced list a single element type, which the loop needs to deduce it; the
  // other blocks are QWidget pointers already. A hidden block gives its height back to the column,
  // so the ones below move up.
  for (QWidget* block : {status_block_, static_cast<QWidget*>(sharing_pause_), connecting_block_,
                         go_configuration_block_, open_workspace_block_, connected_infos_block_})
    area_layout->addWidget(block);
  // The account block alone has a stretch, so it takes the height left over while the fixed blocks
  // above keep theirs.
  area_layout->addWidget(account_block_, 1);
  status_scroll_ = ScrollArea("ScrollBox3", status_area);

  actions_block_ = FixedBlock("LayoutActions", 169);
  BuildActionsArea();

  auto* layout = new QVBoxLayout(tab);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Only this part grows with the window; the actions keep their 169 pixels at the bottom.
  layout->addWidget(status_scroll_, 1);
  layout->addWidget(actions_block_);
  return tab;
}

// Makes the controls first and places them in the form afterwards, since the password field, its
// eye button and the Tab order refer to one another. The form sits in a scroll area of its own, as
// it can be taller than the window.
QWidget* MainWindow::BuildConfigTab() {
  auto* tab = Named(new QWidget, "tab_config");

  QLabel* heading = Label("Label5", tr("Informations de connexion"));
  heading->setWordWrap(true);
  SetStyleLookup(*heading, "heading");
  login_edit_ = Edit("edt_login", tr("< Saisissez votre identifiant >"), tr("Identifiant"));
  password_edit_ = Edit("edt_password", tr("< Saisissez votre mot de passe >"), tr("Mot de passe"));
  password_edit_->setEchoMode(QLineEdit::Password);
  device_name_edit_ = Edit("edt_DeviceName", tr("< Choisissez un nom pour ce périphérique >"),
                           tr("Nom du périphérique"));
  // Return moves on as Tab does and saves nothing; the order it follows is the one set at the end
  // of this method.
  for (QLineEdit* edit : {login_edit_, password_edit_, device_name_edit_})
    connect(edit, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });

  // The eye button sits inside the right end of the password field.
  show_password_button_ = Named(new QToolButton, "BtnShowPasswd");
  show_password_button_->setCheckable(true);
  show_password_button_->setFixedSize(28, 28);
  show_password_button_->setIcon(SchemeIcon(QStringLiteral(":/icons/eye.svg")));
  show_password_button_->setIconSize(QSize(20, 20));
  // Set explicitly, as a child widget would otherwise take over the text cursor of the line edit
  // it sits in.
  show_password_button_->setCursor(Qt::PointingHandCursor);
  show_password_button_->setAccessibleName(tr("Afficher le mot de passe"));
  show_password_button_->setToolTip(tr("Afficher le mot de passe"));
  SetStyleLookup(*show_password_button_, "passwordeditbutton");
  auto* password_layout = new QHBoxLayout(password_edit_);
  password_layout->setContentsMargins(0, 0, 4, 0);
  password_layout->addStretch();
  password_layout->addWidget(show_password_button_);
  // 28 pixels of button and 4 of margin to its right make 32: the typed text ends before the
  // button instead of running under it.
  password_edit_->setTextMargins(0, 0, 32, 0);
  // clicked comes from the user's action only; a setChecked() in the code would emit toggled but
  // not clicked.
  connect(show_password_button_, &QToolButton::clicked, this,
          [this] { TogglePasswordVisibility(); });

  notifications_block_ = Named(new QWidget, "LayoutConfNotif");
  auto* notif_layout = new QVBoxLayout(notifications_block_);
  notif_layout->setContentsMargins(0, 0, 0, 0);
  // This area lies inside the scrolling form, so it is an UnscrolledArea: it takes its full
  // height, and there is a single scroll bar for the whole tab.
  notif_layout->addWidget(ScrollArea<UnscrolledArea>("ScrollBox2", BuildNotificationRows()));
  QWidget* deletions_block = BuildDeletionBlock();

  save_button_ = Named(new QPushButton, "btn_validConf");
  save_button_->setFixedSize(156, 48);
  save_button_->setAccessibleName(tr("Enregistrer"));
  SetStyleLookup(*save_button_, "savebutton");
  PutIconAndText(*save_button_, 14, Icon("ImageSave", ":/icons/save.svg", 22),
                 Label("Label10", tr("Enregistrer")));
  connect(save_button_, &QPushButton::clicked, this, [this] { SaveConfiguration(); });

  auto* form = new QWidget;
  // Beyond this width the form stops growing and is centred in `content`: in a viewport 560 wide,
  // (560 - 460) / 2 = 50 pixels stay free on each side.
  form->setMaximumWidth(460);
  auto* form_layout = new QVBoxLayout(form);
  // Narrow side margins leave the edits room for their whole prompts at the minimum width.
  form_layout->setContentsMargins(16, 16, 16, 16);
  form_layout->setSpacing(6);
  form_layout->addWidget(heading);
  const std::pair<const char*, QString> labels[] = {{"Label1", tr("Identifiant")},
                                                    {"Label2", tr("Mot de passe")},
                                                    {"Label4", tr("Nom du périphérique")}};
  // Matched with labels[] by index, so both arrays must keep the same order and the same length as
  // the loop's bound of 3.
  QLineEdit* edits[] = {login_edit_, password_edit_, device_name_edit_};
  for (int i = 0; i < 3; ++i) {
    form_layout->addSpacing(6);
    form_layout->addWidget(RowLabel(labels[i].first, labels[i].second, edits[i]));
    form_layout->addWidget(edits[i]);
  }
  form_layout->addSpacing(18);
  form_layout->addWidget(notifications_block_);
  form_layout->addSpacing(18);
  form_layout->addWidget(deletions_block);
  form_layout->addSpacing(18);
  sharing_block_ = new SharingBlock;
  form_layout->addWidget(sharing_block_);
  form_layout->addSpacing(18);
  // This call also fills the members for the two desktop switches and their problem lines, which
  // stay unset until then.
  form_layout->addWidget(BuildDesktopBlock());
  form_layout->addSpacing(18);
  form_layout->addWidget(network_block_ = new NetworkBlock);
  form_layout->addSpacing(12);
  form_layout->addWidget(save_button_, 0, Qt::AlignHCenter);
  // Takes the height left over in a tall window, so that the rows stay together at the top.
  form_layout->addStretch();

  auto* content = new QWidget;
  auto* content_layout = new QHBoxLayout(content);
  content_layout->setContentsMargins(0, 0, 0, 0);
  content_layout->addWidget(form);
  auto* layout = new QVBoxLayout(tab);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ScrollArea("ScrollBox1", content));
  // Chains identifier, password, eye button and device name. setTabOrder() needs its two widgets
  // in the same window, so these calls come after the form has been put into the tab.
  setTabOrder(login_edit_, password_edit_);
  setTabOrder(password_edit_, show_password_button_);
  setTabOrder(show_password_button_, device_name_edit_);
  return tab;
}

QWidget* MainWindow::BuildNotificationRows() {
  auto* rows = new QWidget;
  QGridLayout* grid = HeadedGrid(rows, "Label6", tr("Notifications"), 4);

  // The switches are references to the member pointers: the loop creates each switch and stores it
  // in its member through the row, so a new notification needs a new line in the table and its two
  // members.
  struct Row {
    const char* label;
    QString text;
    SwitchButton*& main_switch;
    const char* main_name;
    const char* bell;
    SwitchButton*& sound_switch;
    const char* sound_name;
  };
  Row table[] = {
      {"Label7", tr("Connexion au service"), notify_connected_switch_, "sw_NotificationOnConnected",
       "Image3", notify_connected_sound_switch_, "sw_NotificationOnConnectedSound"},
      {"Label11", tr("Déconnexion du service"), notify_disconnected_switch_,
       "sw_NotificationOnDisconnected", "Image4", notify_disconnected_sound_switch_,
       "sw_NotificationOnDisconnectedSound"},
      {"Label8", tr("Envoi d'un SMS"), notify_sms_switch_, "sw_NotificationOnSMSSend", "Image5",
       notify_sms_sound_switch_, "sw_NotificationOnSMSSendSound"},
  };
  int line = 1;
  for (Row& row : table) {
    // The two switches of a row share one visible text, so their spoken names carry a prefix:
    // "Notification : Envoi d'un SMS" and "Son : Envoi d'un SMS".
    row.main_switch = Switch(row.main_name, tr("Notification : %1").arg(row.text));
    row.sound_switch = Switch(row.sound_name, tr("Son : %1").arg(row.text));
    grid->addWidget(RowLabel(row.label, row.text, row.main_switch), line, 0);
    grid->addWidget(row.main_switch, line, 1);
    grid->addWidget(Icon(row.bell, ":/icons/bell.svg", 24), line, 2);
    grid->addWidget(row.sound_switch, line, 3);
    // Copies of the pointers for the lambda below. `row` refers to the local table, which is gone
    // by the time a switch is toggled.
    SwitchButton* main_switch = row.main_switch;
    SwitchButton* sound_switch = row.sound_switch;
    connect(main_switch, &SwitchButton::toggled, this,
            [this, main_switch, sound_switch] { ApplySwitchRule(main_switch, sound_switch); });
    ++line;
  }
  grid->setColumnStretch(0, 1);
  return rows;
}

// Outside the notification block, which is disabled without a notification service.
QWidget* MainWindow::BuildDeletionBlock() {
  auto* block = Named(new QWidget, "LayoutConfDeletions");
  QGridLayout* grid = HeadedGrid(block, "LabelDeletions", tr("Suppressions à distance"), 2);

  const QString text = tr("Conserver les éléments supprimés à distance dans la corbeille");
  keep_deleted_switch_ = Switch("sw_KeepDeletedInTrash", text);
  grid->addWidget(RowLabel("LabelKeepDeletedInTrash", text, keep_deleted_switch_), 1, 0);
  // At the top of its cell the switch stays level with the first line of the text when that wraps
  // in a narrow window.
  grid->addWidget(keep_deleted_switch_, 1, 1, Qt::AlignTop);
  grid->setColumnStretch(0, 1);
  return block;
}

// The notification area and the start with the session, each switch with a line that says why
// it cannot be used or did not take.
QWidget* MainWindow::BuildDesktopBlock() {
  // LoadDesktopSettings(), ChangeKeepInTray() and ChangeStartAtLogin() work on the members set
  // here. The rows are const, yet their reference members still allow the pointers they refer to
  // to be assigned.
  auto* block = Named(new QWidget, "LayoutConfDesktop");
  QGridLayout* grid = HeadedGrid(block, "LabelDesktop", tr("Bureau"), 2);
  const struct {
    const char* label_name;
    QString text;
    SwitchButton*& button;
    const char* switch_name;
    QLabel*& problem;
    const char* problem_name;
  } rows[] = {
      {"LabelKeepInTray", tr("Garder Korvel Device dans la zone de notification à la fermeture"),
       keep_in_tray_switch_, "sw_KeepInTray", tray_problem_label_, "LabelKeepInTrayProblem"},
      {"LabelStartAtLogin", tr("Lancer Korvel Device à l'ouverture de session"),
       start_at_login_switch_, "sw_StartAtLogin", start_at_login_problem_label_,
       "LabelStartAtLoginProblem"},
  };
  int line = 1;
  for (const auto& row : rows) {
    row.button = Switch(row.switch_name, row.text);
    QLabel* label = RowLabel(row.label_name, row.text, row.button);
    row.problem = Label(row.problem_name, QString());
    row.problem->setWordWrap(true);
    // Hidden while there is nothing to say, so that it takes no height in the grid; Say() shows it
    // with a text and hides it again with an empty one.
    row.problem->hide();
    SetStyleLookup(*row.problem, "problem");
    grid->addWidget(label, line, 0);
    grid->addWidget(row.button, line, 1, Qt::AlignTop);
    // One line high and two columns wide, so the message can also use the room below the switch.
    grid->addWidget(row.problem, line + 1, 0, 1, 2);
    // Each setting takes two lines: the switches are on 1 and 3, their problem lines on 2 and 4.
    line += 2;
  }
  grid->setColumnStretch(0, 1);
  // Connected after the loop, which creates the switches. toggled also fires for a setChecked() in
  // the code, so whoever sets these switches without meaning a change by the user must block their
  // signals, as LoadDesktopSettings() does; otherwise loading would save the settings or rewrite
  // the login entry.
  connect(keep_in_tray_switch_, &SwitchButton::toggled, this,
          [this](bool on) { ChangeKeepInTray(on); });
  connect(start_at_login_switch_, &SwitchButton::toggled, this,
          [this](bool on) { ChangeStartAtLogin(on); });
  return block;
}

// Gives the pill its side room only where the window is wide enough for it, so that a long text
// keeps the full width.
void MainWindow::FitStatusLine() {
  // The side room of the pill is a margin, not the style sheets' padding: a label takes a change
  // of its margins into its size at once.
  constexpr int kPillSide = 20;
  const int text = status_label_->fontMetrics().horizontalAdvance(status_label_->text());
  // In a window 380 wide, a text of 340 still fits with its sides, as 340 + 40 is not more than
  // 380; a text of 341 gets no side room at all.
  const int side = text + 2 * kPillSide > width() ? 0 : kPillSide;
  status_label_->setContentsMargins(side, 0, side, 0);
}

// width() is already the new one here. A new text in the status line causes no resize of the
// window, so it needs its own call of FitStatusLine().
void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitStatusLine();
}

// Appends to menu_ and removes nothing, so the list has to be empty beforehand or the entries
// would appear twice.
void MainWindow::FillMenu() {
  for (int index = 0; index < tabs_->count(); ++index) {
    if (!tabs_->isTabVisible(index)) continue;
    auto* item = new QListWidgetItem(tabs_->tabText(index), menu_);
    // The row in the menu is not the tab's index once a hidden tab is skipped: with tab 1 hidden,
    // row 1 stands for tab 2. The entry therefore carries the index itself.
    item->setData(Qt::UserRole, index);
  }
  auto* quit = new QListWidgetItem(tr("Se déconnecter"), menu_);
  // No tab has the index -1, which tells this entry from the others.
  quit->setData(Qt::UserRole, -1);
  // Only the height of 40 counts: in a list of one column an entry fills the width whatever its
  // hint says.
  for (int row = 0; row < menu_->count(); ++row) menu_->item(row)->setSizeHint(QSize(0, 40));
}

}  // namespace korvel::app
