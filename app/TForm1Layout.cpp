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

#include "app/StyleBook.h"
#include "app/TForm1.h"

namespace korvel::app {
namespace {

// Hands the same pointer back with its own type, so a widget can be made, named and stored in a
// typed member in one expression. Most widgets come in without a parent and are owned only once a
// layout, tab or scroll area takes them, so one that is made and never placed would leak.
template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// A full-width block of a fixed height, as the layouts of the status area are.
QWidget* FixedBlock(const char* name, int height) {
  auto* block = Named(new QWidget, name);
  // Sets minimum and maximum height together: a surrounding layout can widen the block but never
  // make it taller or flatter.
  block->setFixedHeight(height);
  return block;
}

QLabel* Label(const char* name, const QString& text) {
  return Named(new QLabel(text), name);
}

// The picture is rendered at `side` pixels and the label is held to the same square, so a layout
// can neither stretch nor crop it.
QLabel* Icon(const char* name, const char* resource, int side) {
  auto* label = Named(new QLabel, name);
  label->setPixmap(QIcon(QString::fromLatin1(resource)).pixmap(side, side));
  label->setFixedSize(side, side);
  return label;
}

// One labelled edit of the settings form; Enter leaves the field (connected by the caller).
QLineEdit* Edit(const char* name, const QString& prompt, const QString& accessible) {
  auto* edit = Named(new QLineEdit, name);
  edit->setPlaceholderText(prompt);
  edit->setAccessibleName(accessible);
  edit->setMinimumHeight(36);
  return edit;
}

// The accessible name is asked for here because the visible caption of a switch is a separate
// label beside it.
SwitchButton* Switch(const char* name, const QString& accessible) {
  auto* button = Named(new SwitchButton, name);
  button->setAccessibleName(accessible);
  return button;
}

// An icon and a centred text drawn inside a button; clicks on them reach the button.
void PutIconAndText(QPushButton& button, int side_margin, QLabel* icon, QLabel* text) {
  // Installing the layout on the button makes both labels its children, so they move, hide and die
  // with it.
  auto* layout = new QHBoxLayout(&button);
  layout->setContentsMargins(side_margin, 0, side_margin, 0);
  for (QLabel* part : {icon, text}) part->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->addWidget(icon);
  // The text is centred in the room left beside the icon, not across the whole button.
  layout->addWidget(text, 1, Qt::AlignCenter);
}

// Equal stretches on both sides keep `content` in the middle at its own width. `block` must not
// have a layout yet, as a widget takes only one. It is returned so that the caller can keep the
// block rather than the content.
QWidget* Centred(QWidget* block, QWidget* content) {
  auto* layout = new QHBoxLayout(block);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addStretch();
  layout->addWidget(content);
  layout->addStretch();
  return block;
}

}  // namespace

// Builds the window from top to bottom: toolbar, tabs, then the floating menu. The two tab
// builders fill the members that the click handlers and the configuration code use, so this must
// run before any of them.
void TForm1::BuildRegions() {
  setObjectName(QStringLiteral("Form1"));
  resize(563, 809);

  ToolBar2 = Named(new QToolBar, "ToolBar2");
  ToolBar2->setFixedHeight(46);
  ToolBar2->setMovable(false);
  auto* spacer = new QWidget;
  // The empty expanding widget takes all the spare width and pushes OverFlowButton to the right
  // end.
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  ToolBar2->addWidget(spacer);
  OverFlowButton = Named(new QToolButton, "OverFlowButton");
  OverFlowButton->setFixedSize(46, 46);
  OverFlowButton->setIcon(QIcon(QStringLiteral(":/icons/overflow.svg")));
  OverFlowButton->setIconSize(QSize(24, 24));
  OverFlowButton->setAccessibleName(QStringLiteral("Menu"));
  OverFlowButton->setToolTip(QStringLiteral("Menu"));
  // Reached with Tab; a click leaves the focus where it is, so the open menu keeps it.
  OverFlowButton->setFocusPolicy(Qt::TabFocus);
  SetStyleLookup(*OverFlowButton, "detailstoolbutton");
  ToolBar2->addWidget(OverFlowButton);
  connect(OverFlowButton, &QToolButton::clicked, this, [this] { OverFlowButtonClick(); });

  TabControl1 = Named(new QTabWidget, "TabControl1");
  TabControl1->setIconSize(QSize(24, 24));
  TabControl1->setDocumentMode(true);
  tab_status = BuildStatusTab();
  tab_config = BuildConfigTab();
  tab_debug = Named(new QWidget, "tab_debug");
  TabItem1 = Named(new QWidget, "TabItem1");
  // The order of these calls fixes the tab indexes, 0 for tab_status to 3 for TabItem1.
  // FillOverFlowMenu stores those indexes in its entries.
  TabControl1->addTab(tab_status, QIcon(QStringLiteral(":/icons/account.svg")),
                      QStringLiteral("Mon compte"));
  TabControl1->addTab(tab_config, QIcon(QStringLiteral(":/icons/settings.svg")),
                      QStringLiteral("Configuration"));
  TabControl1->addTab(tab_debug, QStringLiteral("DEBUG"));
  TabControl1->addTab(TabItem1, QStringLiteral("DEBUG2"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(ToolBar2);
  layout->addWidget(TabControl1, 1);

  // Floats over the tabs, just below the toolbar; not part of the layout.
  OverFlowMenu = Named(new QListWidget(this), "OverFlowMenu");
  // The menu is created after the layout has taken the toolbar and the tabs as children of the
  // window. A later sibling is stacked higher, which is what lets it cover them.
  OverFlowMenu->setAccessibleName(QStringLiteral("Menu"));
  OverFlowMenu->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  OverFlowMenu->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* shadow = Named(new QGraphicsDropShadowEffect(OverFlowMenu), "ShadowEffect1");
  // Distance 3 in direction 45 degrees, softness 0.3, opacity 0.6, black.
  const double offset = 3 * std::cos(M_PI / 4);
  // At 45 degrees sine and cosine are equal, so one value serves both axes: 3 * 0.707 is about
  // 2.12 pixels to the right and down.
  shadow->setOffset(offset, offset);
  // Softness is a share of a 30 pixel radius: 0.3 gives a blur of 9.
  shadow->setBlurRadius(0.3 * 30);
  // Opacity becomes an alpha from 0 to 255: 0.6 gives 153.
  shadow->setColor(QColor(0, 0, 0, static_cast<int>(0.6 * 255)));
  OverFlowMenu->setGraphicsEffect(shadow);
  // The window's eventFilter sees the menu's events before the menu does.
  OverFlowMenu->installEventFilter(this);
  connect(OverFlowMenu, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { OverFlowMenuChoose(item); });
}

// Stacks the blocks of the connection state in a scroll area and keeps the list of actions below
// it, outside the scrolling part. Each block is a member of its own, so it can be shown or hidden
// as a whole; a hidden block gives its height back to the layout.
QWidget* TForm1::BuildStatusTab() {
  auto* tab = Named(new QWidget, "tab_status");

  LayoutConnStatus = FixedBlock("LayoutConnStatus", 57);
  lbl_status = Label("lbl_status", QStringLiteral("Non connecté"));
  lbl_status->setAlignment(Qt::AlignCenter);
  // A copy of the label's font is changed and set back, which keeps its family and style and
  // replaces only the size.
  QFont big = lbl_status->font();
  big.setPixelSize(35);
  lbl_status->setFont(big);
  auto* status_layout = new QVBoxLayout(LayoutConnStatus);
  status_layout->setContentsMargins(0, 0, 0, 0);
  status_layout->addWidget(lbl_status);

  LayoutConnecting = FixedBlock("LayoutConnecting", 184);
  Lbl_EchecConn = Label("Lbl_EchecConn", QString());
  Lbl_EchecConn->setAlignment(Qt::AlignCenter);
  Lbl_EchecConn->setWordWrap(true);
  Lbl_EchecConn->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QPalette firebrick = Lbl_EchecConn->palette();
  // WindowText is the palette role a QLabel draws its text with; the change stays on this label.
  firebrick.setColor(QPalette::WindowText, QColor(0xB2, 0x22, 0x22));
  Lbl_EchecConn->setPalette(firebrick);
  AniIndicator1 = Named(new ActivityIndicator, "AniIndicator1");
  AniIndicator1->setFixedHeight(50);
  AniIndicator1->setAccessibleName(QStringLiteral("Connexion en cours"));
  Lbl_TimerReconnectNotify = Label("Lbl_TimerReconnectNotify", QString());
  Lbl_TimerReconnectNotify->setAlignment(Qt::AlignCenter);
  Lbl_TimerReconnectNotify->setFixedHeight(48);
  auto* connecting_layout = new QVBoxLayout(LayoutConnecting);
  connecting_layout->setContentsMargins(10, 0, 10, 0);
  connecting_layout->setSpacing(0);
  // The message takes what the two fixed rows leave: with all three shown, 184 - 50 - 48 = 86
  // pixels. Longer messages wrap within that height.
  connecting_layout->addWidget(Lbl_EchecConn, 1);
  connecting_layout->addWidget(AniIndicator1);
  connecting_layout->addWidget(Lbl_TimerReconnectNotify);

  SpeedButtonGoConfiguration =
      Named(new QPushButton(QStringLiteral("Voir la configuration")), "SpeedButtonGoConfiguration");
  SpeedButtonGoConfiguration->setFixedSize(245, 48);
  SetStyleLookup(*SpeedButtonGoConfiguration, "buttonstyle");
  connect(SpeedButtonGoConfiguration, &QPushButton::clicked, this,
          [this] { SpeedButtonGoConfigurationClick(); });
  // The member is the 64 pixel block, not the button: hiding it removes the button and its row
  // together.
  LayoutGoConfiguration =
      Centred(FixedBlock("LayoutGoConfiguration", 64), SpeedButtonGoConfiguration);

  SpeedButtonGoKorvel = Named(new QPushButton, "SpeedButtonGoKorvel");
  SpeedButtonGoKorvel->setFixedSize(220, 42);
  // The button has no text of its own, as the caption is a child label, so its name for assistive
  // tools must be set here. btn_validConf needs the same.
  SpeedButtonGoKorvel->setAccessibleName(QStringLiteral("Ouvrir Korvel"));
  SetStyleLookup(*SpeedButtonGoKorvel, "buttonstyle");
  connect(SpeedButtonGoKorvel, &QPushButton::clicked, this, [this] { SpeedButtonGoKorvelClick(); });
  PutIconAndText(*SpeedButtonGoKorvel, 12, Icon("Image1", ":/icons/logo.svg", 28),
                 Label("Label9", QStringLiteral("Ouvrir Korvel")));
  LayoutGoKorvel = Centred(FixedBlock("LayoutGoKorvel", 64), SpeedButtonGoKorvel);

  LayoutConnectedInfos = FixedBlock("LayoutConnectedInfos", 88);
  Lbl_ConnectedInfos = Label("Lbl_ConnectedInfos", QString());
  Lbl_ConnectedInfos->setAlignment(Qt::AlignCenter);
  Lbl_ConnectedInfos->setWordWrap(true);
  auto* infos_layout = new QVBoxLayout(LayoutConnectedInfos);
  infos_layout->setContentsMargins(10, 0, 10, 0);
  infos_layout->addWidget(Lbl_ConnectedInfos, 0, Qt::AlignTop);

  LayoutAccount = Named(new QWidget, "LayoutAccount");
  PanelAccountInfo = Named(new QFrame, "PanelAccountInfo");
  PanelAccountInfo->setMinimumHeight(120);
  auto* account_layout = new QVBoxLayout(LayoutAccount);
  account_layout->setContentsMargins(0, 0, 0, 0);
  account_layout->addWidget(PanelAccountInfo);

  auto* status_area = new QWidget;
  auto* area_layout = new QVBoxLayout(status_area);
  area_layout->setContentsMargins(0, 0, 0, 0);
  area_layout->setSpacing(0);
  for (QWidget* block : {LayoutConnStatus, LayoutConnecting, LayoutGoConfiguration, LayoutGoKorvel,
                         LayoutConnectedInfos})
    area_layout->addWidget(block);
  // Added apart from the loop because it alone stretches. With every block shown the area needs at
  // least 57 + 184 + 64 + 64 + 88 + 120 = 577 pixels in height; a taller view gives the rest to
  // LayoutAccount, a lower one scrolls.
  area_layout->addWidget(LayoutAccount, 1);
  ScrollBox3 = Named(new QScrollArea, "ScrollBox3");
  // Lets the area grow with the view; without it the content would keep its own size and the
  // stretch of LayoutAccount would have no effect.
  ScrollBox3->setWidgetResizable(true);
  ScrollBox3->setFrameShape(QFrame::NoFrame);
  ScrollBox3->setWidget(status_area);

  // Must exist before BuildActionsArea, which installs its layout on this block.
  LayoutActions = FixedBlock("LayoutActions", 169);
  BuildActionsArea();

  auto* layout = new QVBoxLayout(tab);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(ScrollBox3, 1);
  layout->addWidget(LayoutActions);
  return tab;
}

// Builds the form that LoadConfiguration fills and btn_validConfClick reads. No setting is read
// here: the edits start empty until LoadConfiguration runs.
QWidget* TForm1::BuildConfigTab() {
  auto* tab = Named(new QWidget, "tab_config");

  QLabel* heading = Label("Label5", QStringLiteral("Informations de connexion"));
  SetStyleLookup(*heading, "heading");
  edt_login = Edit("edt_login", QStringLiteral("< Saisissez votre identifiant >"),
                   QStringLiteral("Identifiant"));
  edt_password = Edit("edt_password", QStringLiteral("< Saisissez votre mot de passe >"),
                      QStringLiteral("Mot de passe"));
  edt_password->setEchoMode(QLineEdit::Password);
  edt_DeviceName =
      Edit("edt_DeviceName", QStringLiteral("< Choisissez un nom pour ce périphérique >"),
           QStringLiteral("Nom du périphérique"));
  for (QLineEdit* edit : {edt_login, edt_password, edt_DeviceName})
    connect(edit, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });

  // The eye button sits inside the right end of the password field.
  BtnShowPasswd = Named(new QToolButton, "BtnShowPasswd");
  // A checkable button changes its state before it emits clicked, so BtnShowPasswdClick already
  // reads the new state.
  BtnShowPasswd->setCheckable(true);
  BtnShowPasswd->setFixedSize(28, 28);
  BtnShowPasswd->setIcon(QIcon(QStringLiteral(":/icons/eye.svg")));
  BtnShowPasswd->setIconSize(QSize(20, 20));
  BtnShowPasswd->setCursor(Qt::PointingHandCursor);
  BtnShowPasswd->setAccessibleName(QStringLiteral("Afficher le mot de passe"));
  BtnShowPasswd->setToolTip(QStringLiteral("Afficher le mot de passe"));
  SetStyleLookup(*BtnShowPasswd, "passwordeditbutton");
  auto* password_layout = new QHBoxLayout(edt_password);
  password_layout->setContentsMargins(0, 0, 4, 0);
  password_layout->addStretch();
  password_layout->addWidget(BtnShowPasswd);
  // Keeps typed text from running under the button: 28 pixels of button and 4 of right margin make
  // 32. Change the three numbers together.
  edt_password->setTextMargins(0, 0, 32, 0);
  connect(BtnShowPasswd, &QToolButton::clicked, this, [this] { BtnShowPasswdClick(); });

  LayoutConfNotif = Named(new QWidget, "LayoutConfNotif");
  auto* notif_scroll = Named(new QScrollArea, "ScrollBox2");
  notif_scroll->setWidgetResizable(true);
  notif_scroll->setFrameShape(QFrame::NoFrame);
  notif_scroll->setWidget(BuildNotificationRows());
  // Tall enough for the heading and all the rows, with 4 pixels to spare. The hint is read once,
  // so the rows must already be in place here, and rows added later would not raise it.
  notif_scroll->setMinimumHeight(notif_scroll->widget()->sizeHint().height() + 4);
  auto* notif_layout = new QVBoxLayout(LayoutConfNotif);
  notif_layout->setContentsMargins(0, 0, 0, 0);
  notif_layout->addWidget(notif_scroll);

  btn_validConf = Named(new QPushButton, "btn_validConf");
  btn_validConf->setFixedSize(156, 48);
  btn_validConf->setAccessibleName(QStringLiteral("Enregistrer"));
  SetStyleLookup(*btn_validConf, "savebutton");
  PutIconAndText(*btn_validConf, 14, Icon("ImageSave", ":/icons/save.svg", 22),
                 Label("Label10", QStringLiteral("Enregistrer")));
  connect(btn_validConf, &QPushButton::clicked, this, [this] { btn_validConfClick(); });

  auto* form = new QWidget;
  // On a wide window the form stops at 460 pixels instead of stretching the fields across it.
  form->setMaximumWidth(460);
  auto* form_layout = new QVBoxLayout(form);
  form_layout->setContentsMargins(20, 16, 20, 16);
  form_layout->setSpacing(6);
  form_layout->addWidget(heading);
  const std::pair<const char*, QString> labels[] = {
      {"Label1", QStringLiteral("Identifiant")},
      {"Label2", QStringLiteral("Mot de passe")},
      {"Label4", QStringLiteral("Nom du périphérique")}};
  // Paired with `labels` by position: index 1 puts "Mot de passe" above edt_password. A new field
  // needs an entry in both arrays and a higher loop bound.
  QLineEdit* edits[] = {edt_login, edt_password, edt_DeviceName};
  for (int i = 0; i < 3; ++i) {
    QLabel* label = Label(labels[i].first, labels[i].second);
    // The texts hold no & and so give no shortcut; the buddy link tells assistive tools which
    // field the label names.
    label->setBuddy(edits[i]);
    form_layout->addSpacing(6);
    form_layout->addWidget(label);
    form_layout->addWidget(edits[i]);
  }
  form_layout->addSpacing(18);
  form_layout->addWidget(LayoutConfNotif);
  form_layout->addSpacing(12);
  form_layout->addWidget(btn_validConf, 0, Qt::AlignHCenter);
  // Takes the spare height, so the fields stay together at the top.
  form_layout->addStretch();

  auto* content = new QWidget;
  auto* content_layout = new QHBoxLayout(content);
  content_layout->setContentsMargins(0, 0, 0, 0);
  content_layout->addWidget(form);
  auto* scroll = Named(new QScrollArea, "ScrollBox1");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(content);

  auto* layout = new QVBoxLayout(tab);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll);
  // Comes after the widgets are placed, since Qt orders only widgets of the same window. The Enter
  // key follows this order too, through focusNextChild: from edt_password it goes to the eye
  // button, not to edt_DeviceName.
  setTabOrder(edt_login, edt_password);
  setTabOrder(edt_password, BtnShowPasswd);
  setTabOrder(BtnShowPasswd, edt_DeviceName);
  return tab;
}

// Makes one grid line per kind of notification: label, main switch, bell and sound switch. The
// switches get no state here; LoadConfiguration sets it and applies the switch rule to each pair.
QWidget* TForm1::BuildNotificationRows() {
  auto* rows = new QWidget;
  auto* grid = new QGridLayout(rows);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(10);
  QLabel* heading = Label("Label6", QStringLiteral("Notifications"));
  SetStyleLookup(*heading, "heading");
  grid->addWidget(heading, 0, 0, 1, 4);

  struct Row {
    const char* label;
    QString text;
    // A reference to the window's member pointer: assigning to it in the loop fills the member
    // itself. With a plain pointer only the table would change, and the member would not receive
    // the new switch.
    SwitchButton*& main_switch;
    const char* main_name;
    const char* bell;
    SwitchButton*& sound_switch;
    const char* sound_name;
  };
  Row table[] = {
      {"Label7", QStringLiteral("Connexion au service"), sw_NotificationOnConnected,
       "sw_NotificationOnConnected", "Image3", sw_NotificationOnConnectedSound,
       "sw_NotificationOnConnectedSound"},
      {"Label11", QStringLiteral("Déconnexion du service"), sw_NotificationOnDisconnected,
       "sw_NotificationOnDisconnected", "Image4", sw_NotificationOnDisconnectedSound,
       "sw_NotificationOnDisconnectedSound"},
      {"Label8", QStringLiteral("Envoi d'un SMS"), sw_NotificationOnSMSSend,
       "sw_NotificationOnSMSSend", "Image5", sw_NotificationOnSMSSendSound,
       "sw_NotificationOnSMSSendSound"},
  };
  int line = 1;
  for (Row& row : table) {
    row.main_switch = Switch(row.main_name, QStringLiteral("Notification : ") + row.text);
    row.sound_switch = Switch(row.sound_name, QStringLiteral("Son : ") + row.text);
    QLabel* label = Label(row.label, row.text);
    label->setBuddy(row.main_switch);
    grid->addWidget(label, line, 0);
    grid->addWidget(row.main_switch, line, 1);
    grid->addWidget(Icon(row.bell, ":/icons/bell.svg", 24), line, 2);
    grid->addWidget(row.sound_switch, line, 3);
    // The table is gone when this method returns, while the connection lives on, so the lambda
    // captures copies of the pointers and not `row`.
    SwitchButton* main_switch = row.main_switch;
    SwitchButton* sound_switch = row.sound_switch;
    connect(main_switch, &SwitchButton::toggled, this,
            [this, main_switch, sound_switch] { ApplySwitchRule(main_switch, sound_switch); });
    ++line;
  }
  // Only the label column grows, which lines up the switches at the right edge.
  grid->setColumnStretch(0, 1);
  return rows;
}

// Adds one entry for each visible tab, then the one for "Se déconnecter". It only appends, so it
// expects an empty menu, tabs already made and their visibility already set.
void TForm1::FillOverFlowMenu() {
  for (int index = 0; index < TabControl1->count(); ++index) {
    if (!TabControl1->isTabVisible(index)) continue;
    auto* item = new QListWidgetItem(TabControl1->tabText(index), OverFlowMenu);
    // Row and tab index differ as soon as a tab is hidden: with tab 2 hidden, tab 3 stands in row
    // 2. The entry therefore carries the index itself.
    item->setData(Qt::UserRole, index);
  }
  auto* quit = new QListWidgetItem(QStringLiteral("Se déconnecter"), OverFlowMenu);
  // No tab has the index -1, so it marks this entry apart from the others.
  quit->setData(Qt::UserRole, -1);
  // Rows of 40 pixels make the height needed easy to work out: three entries take 120. The scroll
  // bars are off, so a lower menu would show no sign of the rows cut off.
  for (int row = 0; row < OverFlowMenu->count(); ++row)
    OverFlowMenu->item(row)->setSizeHint(QSize(0, 40));
}

}  // namespace korvel::app
