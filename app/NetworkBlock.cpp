// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/NetworkBlock.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "app/FormParts.h"
#include "app/StyleSheets.h"

namespace korvel::app {

using Proxy = NetworkSettings::Proxy;
using ProxyType = NetworkSettings::ProxyType;

// The signal is connected and Load() called at the very end, because both lead to
// ShowManualFields(), which needs manual_fields_ and problem_ to exist.
NetworkBlock::NetworkBlock(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("LayoutConfNetwork"));
  QGridLayout* grid = HeadedGrid(this, "LabelNetwork", tr("Réseau"), 2);

  choices_ = new QButtonGroup(this);
  system_ = Named(new QRadioButton(tr("Proxy du système")), "rb_ProxySystem");
  none_ = Named(new QRadioButton(tr("Aucun proxy")), "rb_ProxyNone");
  manual_ = Named(new QRadioButton(tr("Proxy manuel")), "rb_ProxyManual");
  QLabel* system_note =
      Label("LabelProxySystem", tr("Les réglages du bureau, ou les variables d'environnement "
                                   "https_proxy, all_proxy et no_proxy."));
  system_note->setWordWrap(true);
  system_note->setIndent(24);
  int line = 1;
  for (QRadioButton* choice : {system_, none_, manual_}) {
    choices_->addButton(choice);
    grid->addWidget(choice, line++, 0, 1, 2);
    // The note takes a line of its own under the first choice, so the grid runs: 1 system, 2 note,
    // 3 none, 4 manual, 5 manual fields, 6 problem.
    if (choice == system_) grid->addWidget(system_note, line++, 0, 1, 2);
  }

  manual_fields_ = Named(new QWidget, "LayoutProxyManual");
  auto* fields = new QGridLayout(manual_fields_);
  fields->setContentsMargins(24, 0, 0, 0);
  fields->setHorizontalSpacing(12);
  fields->setVerticalSpacing(6);
  type_ = Named(new QComboBox, "cb_ProxyType");
  // Each entry carries the number of its ProxyType. Load() and Entered() go by that number, so the
  // order of the entries can change freely.
  type_->addItem(QStringLiteral("HTTP"), static_cast<int>(ProxyType::kHttp));
  type_->addItem(QStringLiteral("SOCKS5"), static_cast<int>(ProxyType::kSocks5));
  type_->setAccessibleName(tr("Type de proxy"));
  type_->setMinimumHeight(36);
  host_ = Edit("edt_ProxyHost", tr("< proxy.exemple.fr >"), tr("Adresse du proxy"));
  port_ = Edit("edt_ProxyPort", QStringLiteral("3128"), tr("Port du proxy"));
  // Letters and numbers such as 70000 cannot be typed, but an empty field or 0 can remain as
  // unfinished input, which is why Entered() checks the range again.
  port_->setValidator(new QIntValidator(1, 65535, port_));
  user_ = Edit("edt_ProxyUser", QString(), tr("Utilisateur du proxy"));
  password_ = Edit("edt_ProxyPassword", QString(), tr("Mot de passe du proxy"));
  password_->setEchoMode(QLineEdit::Password);
  const struct {
    const char* name;
    QString text;
    QWidget* field;
  } rows[] = {
      {"LabelProxyType", tr("Type"), type_},
      {"LabelProxyHost", tr("Adresse"), host_},
      {"LabelProxyPort", tr("Port"), port_},
      {"LabelProxyUser", tr("Utilisateur (facultatif)"), user_},
      {"LabelProxyPassword", tr("Mot de passe (facultatif)"), password_},
  };
  int row = 0;
  for (const auto& r : rows) {
    fields->addWidget(RowLabel(r.name, r.text, r.field), row, 0);
    fields->addWidget(r.field, row++, 1);
  }
  fields->setColumnStretch(1, 1);
  for (QLineEdit* edit : {host_, port_, user_, password_})
    connect(edit, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
  grid->addWidget(manual_fields_, line++, 0, 1, 2);

  problem_ = Label("LabelNetworkProblem", QString());
  problem_->setWordWrap(true);
  problem_->hide();
  SetStyleLookup(*problem_, "problem");
  grid->addWidget(problem_, line, 0, 1, 2);
  grid->setColumnStretch(1, 1);

  // A change of choice emits this twice, for the button going off and the one going on;
  // ShowManualFields() reads the current state, so the second run ends in the same result.
  connect(choices_, &QButtonGroup::buttonToggled, this, [this] { ShowManualFields(); });
  Load(NetworkSettings{});
}

// Anything but kNone and kManual selects the system's proxy.
void NetworkBlock::Load(const NetworkSettings& settings) {
  QRadioButton* choice = settings.proxy == Proxy::kNone     ? none_
                         : settings.proxy == Proxy::kManual ? manual_
                                                            : system_;
  choice->setChecked(true);
  type_->setCurrentIndex(type_->findData(static_cast<int>(settings.proxy_type)));
  host_->setText(QString::fromStdString(settings.proxy_host));
  // A port of 0 means none and shows as an empty field; Entered() turns an empty field back into
  // 0.
  port_->setText(settings.proxy_port > 0 ? QString::number(settings.proxy_port) : QString());
  user_->setText(QString::fromStdString(settings.proxy_user));
  password_->setText(QString::fromStdString(settings.proxy_password));
  problem_->hide();
  // Called directly too, since checking a button that is already checked emits no signal.
  ShowManualFields();
}

// Reads the manual fields whatever the choice, so that their values are kept while another choice
// is active, but checks them only for a manual proxy. On the first problem it shows a message,
// moves the focus to that field and returns nothing.
std::optional<NetworkSettings> NetworkBlock::Entered() {
  NetworkSettings settings;
  settings.proxy = none_->isChecked()     ? Proxy::kNone
                   : manual_->isChecked() ? Proxy::kManual
                                          : Proxy::kSystem;
  settings.proxy_type = static_cast<ProxyType>(type_->currentData().toInt());
  // Spaces around the address are dropped; user and password are taken exactly as typed, as a
  // space may belong to them.
  settings.proxy_host = host_->text().trimmed().toStdString();
  bool number = false;
  const int port = port_->text().toInt(&number);
  // Text that is no number gives 0, which the range check below refuses for a manual proxy.
  settings.proxy_port = number ? port : 0;
  settings.proxy_user = user_->text().toStdString();
  settings.proxy_password = password_->text().toStdString();
  if (settings.proxy == Proxy::kManual) {
    if (settings.proxy_host.empty()) {
      Say(tr("Indiquez l'adresse du proxy manuel."), host_);
      return std::nullopt;
    }
    if (settings.proxy_port < 1 || settings.proxy_port > 65535) {
      Say(tr("Indiquez le port du proxy manuel, de 1 à 65535."), port_);
      return std::nullopt;
    }
  }
  problem_->hide();
  return settings;
}

void NetworkBlock::ShowManualFields() {
  manual_fields_->setVisible(manual_->isChecked());
  // The messages concern the manual fields only, so they go when these are hidden.
  if (!manual_->isChecked()) problem_->hide();
}

void NetworkBlock::Say(const QString& problem, QWidget* field) {
  problem_->setText(problem);
  problem_->show();
  // A hidden field could not take the focus; Entered() calls this only with the manual choice
  // checked, when the fields are shown.
  field->setFocus(Qt::OtherFocusReason);
}

}  // namespace korvel::app
