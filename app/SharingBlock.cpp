// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/SharingBlock.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "app/StyleSheets.h"
#include "app/SwitchButton.h"

namespace korvel::app {
namespace {

// Returns the widget it was given, with its own type, so that a control can be created, named and
// stored in one expression. Ownership does not change here: the new widgets have no parent until a
// layout places them in the block.
template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// The text of a row, wrapped on a narrow window, that names the control `buddy`.
QLabel* RowLabel(const char* name, const QString& text, QWidget* buddy) {
  // `buddy` must already exist, which is why the constructor creates each control before the label
  // of its row. The buddy link lets a shortcut in the label's text move the focus to the control.
  QLabel* label = Named(new QLabel(text), name);
  label->setWordWrap(true);
  label->setBuddy(buddy);
  return label;
}

// In the order of the texts in the constructor's mode_texts: the two arrays are read with the same
// index, so a change to one needs the same change to the other.
constexpr ShareMode kModes[] = {ShareMode::kReadWrite, ShareMode::kReadOnly, ShareMode::kOff};

}  // namespace

// Builds the rows from top to bottom, connects the buttons, then fills the controls through
// Show(). The grid belongs to this widget, so what is added to it becomes a child of the block and
// is freed with it.
SharingBlock::SharingBlock(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("LayoutConfSharing"));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(10);
  QLabel* heading = Named(new QLabel(tr("Partage")), "LabelSharing");
  heading->setWordWrap(true);
  SetStyleLookup(*heading, "heading");
  grid->addWidget(heading, 0, 0, 1, 2);

  const QString mode_texts[] = {tr("Lecture et écriture"), tr("Lecture seule"), tr("Non partagé")};
  // `box` is a reference to the member pointer, so the assignment in the loop below fills
  // documents_, pictures_ and the others. A new library needs an entry here and a line in both
  // Show() and Chosen().
  const struct {
    const char* label_name;
    QString text;
    QComboBox*& box;
    const char* box_name;
  } libraries[] = {
      {"LabelShareDocuments", tr("Documents"), documents_, "cb_ShareDocuments"},
      {"LabelSharePictures", tr("Images"), pictures_, "cb_SharePictures"},
      {"LabelShareMusic", tr("Musique"), music_, "cb_ShareMusic"},
      {"LabelShareVideos", tr("Vidéos"), videos_, "cb_ShareVideos"},
      {"LabelShareDownloads", tr("Téléchargements"), downloads_, "cb_ShareDownloads"},
  };
  // Row 0 holds the heading. The five libraries take rows 1 to 5, so the whole-disk switch lands
  // on row 6; each later row advances `line` itself.
  int line = 1;
  for (const auto& library : libraries) {
    library.box = Named(new QComboBox, library.box_name);
    // The mode's number is stored as the item's data, and Show() and Chosen() go by that data, not
    // by the position in the list. The entries can therefore be reordered without changing what is
    // saved.
    for (int i = 0; i < 3; ++i) library.box->addItem(mode_texts[i], static_cast<int>(kModes[i]));
    library.box->setAccessibleName(tr("Partage : %1").arg(library.text));
    grid->addWidget(RowLabel(library.label_name, library.text, library.box), line, 0);
    grid->addWidget(library.box, line, 1);
    ++line;
  }

  const QString whole_disk = tr("Tout le disque (lecture seule)");
  whole_disk_ = Named(new SwitchButton, "sw_ShareWholeDisk");
  whole_disk_->setAccessibleName(whole_disk);
  grid->addWidget(RowLabel("LabelShareWholeDisk", whole_disk, whole_disk_), line, 0);
  // Keeps the switch level with the first line of its label when the text wraps.
  grid->addWidget(whole_disk_, line++, 1, Qt::AlignTop);

  const QString protect =
      tr("Protéger les données sensibles : clés, mots de passe, profils des navigateurs, "
         "réglages de Korvel Device (recommandé)");
  protect_secrets_ = Named(new SwitchButton, "sw_ProtectSecrets");
  protect_secrets_->setAccessibleName(protect);
  grid->addWidget(RowLabel("LabelProtectSecrets", protect, protect_secrets_), line, 0);
  grid->addWidget(protect_secrets_, line++, 1, Qt::AlignTop);

  folders_ = Named(new QListWidget, "lst_ProtectedFolders");
  folders_->setAccessibleName(tr("Dossiers protégés"));
  folders_->setMaximumHeight(110);
  SetStyleLookup(*folders_, "listviewstyle");
  grid->addWidget(RowLabel("LabelProtectedFolders",
                           tr("Dossiers protégés, jamais lus ni modifiés à distance :"), folders_),
                  line++, 0, 1, 2);
  grid->addWidget(folders_, line++, 0, 1, 2);

  folder_edit_ = Named(new QLineEdit, "edt_ProtectedFolder");
  folder_edit_->setPlaceholderText(tr("/chemin/du/dossier"));
  folder_edit_->setAccessibleName(tr("Dossier à protéger"));
  folder_edit_->setMinimumHeight(36);
  add_button_ = Named(new QPushButton(tr("Ajouter")), "btn_AddProtectedFolder");
  browse_button_ = Named(new QPushButton(tr("Parcourir...")), "btn_BrowseProtectedFolder");
  remove_button_ = Named(new QPushButton(tr("Retirer")), "btn_RemoveProtectedFolder");
  remove_button_->setAccessibleName(tr("Retirer le dossier protégé choisi"));
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(6);
  buttons->addWidget(folder_edit_, 1);
  for (QPushButton* button : {add_button_, browse_button_, remove_button_})
    buttons->addWidget(button);
  grid->addLayout(buttons, line++, 0, 1, 2);
  folder_problem_ = Named(new QLabel, "LabelProtectedFolderProblem");
  folder_problem_->setWordWrap(true);
  // Stays hidden until AddFolder() refuses a path.
  folder_problem_->hide();
  SetStyleLookup(*folder_problem_, "problem");
  grid->addWidget(folder_problem_, line++, 0, 1, 2);
  // The column of texts takes the spare width; the boxes and switches keep their own.
  grid->setColumnStretch(0, 1);

  connect(add_button_, &QPushButton::clicked, this, [this] { AddFolder(folder_edit_->text()); });
  connect(folder_edit_, &QLineEdit::returnPressed, this,
          [this] { AddFolder(folder_edit_->text()); });
  connect(browse_button_, &QPushButton::clicked, this, [this] { BrowseForFolder(); });
  connect(remove_button_, &QPushButton::clicked, this, [this] {
    // Deleting a list item also takes it out of the list. With no row chosen, currentItem() is
    // null and the delete does nothing.
    delete folders_->currentItem();
    remove_button_->setEnabled(folders_->count() > 0);
  });
  // Last, because Show() uses all the controls made above. The block thus holds the default
  // settings until its owner shows others.
  Show(SharingSettings());
}

// Replaces everything the block displays, including a path typed but not added and a message left
// by AddFolder().
void SharingBlock::Show(const SharingSettings& settings) {
  const std::pair<QComboBox*, ShareMode> boxes[] = {{documents_, settings.documents},
                                                    {pictures_, settings.pictures},
                                                    {music_, settings.music},
                                                    {videos_, settings.videos},
                                                    {downloads_, settings.downloads}};
  // findData() gives -1 for a mode that is not in kModes, which leaves the box with no choice.
  for (const auto& [box, mode] : boxes) box->setCurrentIndex(box->findData(static_cast<int>(mode)));
  // The switch has two positions for a ShareMode: whatever is not kOff shows as on, and Chosen()
  // gives an "on" back as kReadOnly.
  whole_disk_->setChecked(settings.whole_disk != ShareMode::kOff);
  protect_secrets_->setChecked(settings.protect_secrets);
  // Without this, a second Show() would add its folders after those of the first. The folders are
  // listed as the settings hold them, without the cleaning AddFolder() does.
  folders_->clear();
  for (const std::string& folder : settings.protected_folders)
    folders_->addItem(QString::fromStdString(folder));
  remove_button_->setEnabled(folders_->count() > 0);
  folder_edit_->clear();
  folder_problem_->hide();
}

// Reads the controls and changes nothing, so it can be called at any time after construction. A
// path still in the edit field is not included: only the rows of the list count, in their order.
SharingSettings SharingBlock::Chosen() const {
  SharingSettings settings;
  const auto mode = [](const QComboBox* box) {
    return static_cast<ShareMode>(box->currentData().toInt());
  };
  settings.documents = mode(documents_);
  settings.pictures = mode(pictures_);
  settings.music = mode(music_);
  settings.videos = mode(videos_);
  settings.downloads = mode(downloads_);
  settings.whole_disk = whole_disk_->isChecked() ? ShareMode::kReadOnly : ShareMode::kOff;
  settings.protect_secrets = protect_secrets_->isChecked();
  for (int row = 0; row < folders_->count(); ++row)
    settings.protected_folders.push_back(folders_->item(row)->text().toStdString());
  return settings;
}

// Shared by the button, the Enter key and the folder dialog, so that a path meets the same checks
// whichever way it comes. A refused path stays in the field to be corrected.
void SharingBlock::AddFolder(const QString& text) {
  const QString folder = text.trimmed();
  if (folder.isEmpty()) return;
  // Only an absolute path names one folder wherever the program runs from; ";" separates the
  // folders in conf.ini.
  if (!folder.startsWith(QLatin1Char('/')) || folder.contains(QLatin1Char(';'))) {
    folder_problem_->setText(tr("Indiquez le chemin complet du dossier, commençant par « / »."));
    folder_problem_->show();
    return;
  }
  folder_problem_->hide();
  // Cleaned before the search for duplicates, so that different spellings of one path match:
  // "/data//photos/../music/" becomes "/data/music". This works on the text alone, without looking
  // at the disk.
  const QString clean = QDir::cleanPath(folder);
  if (folders_->findItems(clean, Qt::MatchExactly).isEmpty()) folders_->addItem(clean);
  folders_->setCurrentRow(folders_->count() - 1);
  remove_button_->setEnabled(true);
  folder_edit_->clear();
}

void SharingBlock::BrowseForFolder() {
  const QString folder =
      QFileDialog::getExistingDirectory(this, tr("Dossier à protéger"), QDir::homePath());
  // The dialog returns an empty string when it is cancelled, which leaves the list and the field
  // as they were.
  if (!folder.isEmpty()) AddFolder(folder);
}

}  // namespace korvel::app
