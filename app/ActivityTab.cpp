// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/ActivityTab.h"

#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/ActivityExport.h"
#include "app/ActivityModel.h"
#include "app/StyleSheets.h"
#include "journal/ActivityDatabase.h"
#include "journal/ActivityWriter.h"
#include "journal/Sqlite.h"

namespace korvel::app {
namespace {

// Builds the activity tab's widgets and ties them to one ActivityModel, which holds the rows, the
// journal path and the filter in force. The search field and the two boxes feed ApplyFilters,
// which hands the model a fresh filter; the model's resets and problems come back through signals
// to the detail pane and the problem label. Visibility drives reading: a journal set while the tab
// is hidden waits for showEvent, and the follow timer runs between showEvent and hideEvent. Export
// and Clear work on the journal at the model's path rather than on the loaded rows, and report in
// the status label.
template <typename Widget>
Widget* Named(Widget* widget, const char* name, const QString& accessible) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setAccessibleName(accessible);
  return widget;
}

// The kinds of the filter, in the order shown; an empty name keeps every kind.
struct KindChoice {
  // Marked for translation here and translated by tr() when the box is filled, since a constant
  // table is made before a translator can be installed.
  const char* label;
  // Kept as the item's data and passed to SetKindNamed, so it must stay untranslated whatever the
  // label reads.
  const char* kind;
};
constexpr KindChoice kKinds[] = {
    {QT_TRANSLATE_NOOP("korvel::app::ActivityTab", "Tous les types"), ""},
    {QT_TRANSLATE_NOOP("korvel::app::ActivityTab", "Lectures"), "lectures"},
    {QT_TRANSLATE_NOOP("korvel::app::ActivityTab", "Écritures"), "écritures"},
    {QT_TRANSLATE_NOOP("korvel::app::ActivityTab", "Renommages"), "renommages"},
    {QT_TRANSLATE_NOOP("korvel::app::ActivityTab", "Suppressions"), "suppressions"},
    {QT_TRANSLATE_NOOP("korvel::app::ActivityTab", "Connexions"), "connexions"},
    {QT_TRANSLATE_NOOP("korvel::app::ActivityTab", "Refus"), "refus"},
};

// The periods of the filter: days back from the start of today, -1 for everything.
struct PeriodChoice {
  const char* label;
  // Today counts as one of the days: on the 18th, 6 gives midnight on the 12th, and the 12th to
  // the 18th makes seven days.
  int days;
};
constexpr PeriodChoice kPeriods[] = {
    {QT_TRANSLATE_NOOP("korvel::app::ActivityTab", "Tout"), -1},
    {QT_TRANSLATE_NOOP("korvel::app::ActivityTab", "Aujourd'hui"), 0},
    {QT_TRANSLATE_NOOP("korvel::app::ActivityTab", "7 jours"), 6},
    {QT_TRANSLATE_NOOP("korvel::app::ActivityTab", "30 jours"), 29},
};

}  // namespace

// The order matters in places: the boxes are filled before their signals are connected, and the
// list gets its model before its columns are sized and its selection model is used.
ActivityTab::ActivityTab(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("tab_activity"));
  model_ = new ActivityModel(this);

  auto* heading = Named(new QLabel(tr("Accès du service à cet ordinateur")), "LabelActivity",
                        tr("Accès du service à cet ordinateur"));
  heading->setWordWrap(true);
  SetStyleLookup(*heading, "heading");

  search_edit_ = Named(new QLineEdit, "edt_ActivitySearch", tr("Rechercher un nom ou un chemin"));
  search_edit_->setPlaceholderText(tr("Rechercher un nom ou un chemin"));
  search_edit_->setClearButtonEnabled(true);
  search_edit_->setMinimumHeight(34);
  kind_box_ = Named(new QComboBox, "cmb_ActivityKind", tr("Type d'activité"));
  // The kind travels as item data, so ApplyFilters depends neither on the label's language nor on
  // its position. It is read as UTF-8 because of names such as "écritures".
  for (const KindChoice& k : kKinds) kind_box_->addItem(tr(k.label), QString::fromUtf8(k.kind));
  period_box_ = Named(new QComboBox, "cmb_ActivityPeriod", tr("Période"));
  for (const PeriodChoice& p : kPeriods) period_box_->addItem(tr(p.label), p.days);
  for (QComboBox* box : {kind_box_, period_box_}) {
    box->setMinimumHeight(34);
    SetStyleLookup(*box, "activityfilter");
  }

  list_ = Named(new QTreeView, "lst_Activity", tr("Activité"));
  // Must precede the column widths, as the header has no sections without a model, and the
  // selection connection below, as setModel installs a new selection model.
  list_->setModel(model_);
  list_->setRootIsDecorated(false);
  // Lets the view take one row's height for the others instead of measuring each, which counts in
  // a long journal.
  list_->setUniformRowHeights(true);
  list_->setAllColumnsShowFocus(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->header()->setStretchLastSection(true);
  list_->header()->setSectionResizeMode(QHeaderView::Interactive);
  // The path last, over the room left, shortened in its middle so that its name shows.
  list_->setTextElideMode(Qt::ElideMiddle);
  list_->setColumnWidth(ActivityModel::kTime, 158);
  list_->setColumnWidth(ActivityModel::kOperation, 150);
  list_->setColumnWidth(ActivityModel::kOutcome, 76);
  SetStyleLookup(*list_, "activitylist");

  detail_ = Named(new QPlainTextEdit, "txt_ActivityDetail", tr("Détails de l'entrée"));
  detail_->setReadOnly(true);
  detail_->setPlaceholderText(tr("Choisissez une entrée pour voir ses détails."));
  detail_->setFixedHeight(130);
  SetStyleLookup(*detail_, "activitydetail");

  problem_label_ = Named(new QLabel, "lbl_ActivityProblem", tr("État du journal d'activité"));
  problem_label_->setWordWrap(true);
  problem_label_->hide();
  SetStyleLookup(*problem_label_, "problem");
  status_label_ = Named(new QLabel, "lbl_ActivityStatus", tr("Résultat de la dernière opération"));
  status_label_->setWordWrap(true);
  status_label_->hide();

  export_button_ = Named(new QPushButton(tr("Exporter…")), "btn_ActivityExport", tr("Exporter…"));
  clear_button_ = Named(new QPushButton(tr("Effacer l'historique")), "btn_ActivityClear",
                        tr("Effacer l'historique"));
  SetStyleLookup(*export_button_, "buttonstyle");
  SetStyleLookup(*clear_button_, "dangerbutton");
  for (QPushButton* button : {export_button_, clear_button_}) button->setMinimumSize(150, 38);

  auto* filters = new QHBoxLayout;
  filters->setSpacing(8);
  filters->addWidget(search_edit_, 1);
  filters->addWidget(kind_box_);
  filters->addWidget(period_box_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(status_label_, 1);
  buttons->addWidget(export_button_);
  buttons->addWidget(clear_button_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(8);
  layout->addWidget(heading);
  layout->addWidget(problem_label_);
  layout->addLayout(filters);
  layout->addWidget(list_, 1);
  layout->addWidget(detail_);
  layout->addLayout(buttons);

  search_timer_ = new QTimer(this);
  search_timer_->setSingleShot(true);
  // Each change of the text restarts the 250 ms, so a word typed quickly causes one read of the
  // journal, after its last letter.
  search_timer_->setInterval(250);
  connect(search_timer_, &QTimer::timeout, this, [this] { ApplyFilters(); });
  connect(search_edit_, &QLineEdit::textChanged, search_timer_, qOverload<>(&QTimer::start));
  connect(search_edit_, &QLineEdit::returnPressed, this, [this] {
    // Return applies the search at once; without the stop, the pending timeout would apply the
    // same filter a second time.
    search_timer_->stop();
    ApplyFilters();
  });
  // Connected only now because adding the first item to an empty box changes its current index,
  // which would have applied the filters during construction.
  for (QComboBox* box : {kind_box_, period_box_})
    connect(box, &QComboBox::currentIndexChanged, this, [this] { ApplyFilters(); });
  connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { ShowDetail(); });
  // A reset clears the current row without emitting currentRowChanged, so the pane would otherwise
  // go on showing an entry that is no longer chosen.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { ShowDetail(); });
  connect(model_, &ActivityModel::ProblemChanged, this, [this] { ShowProblem(); });
  connect(export_button_, &QPushButton::clicked, this, [this] { Export(); });
  connect(clear_button_, &QPushButton::clicked, this, [this] { Clear(); });

  // Only set up here; showEvent starts it.
  follow_timer_ = new QTimer(this);
  follow_timer_->setInterval(kFollowIntervalMs);
  connect(follow_timer_, &QTimer::timeout, this, [this] { model_->FollowNewEntries(); });
}

// While hidden, only the path is kept, so of several calls made before the tab shows, just the
// last journal is read.
void ActivityTab::SetJournal(const std::string& path) {
  if (isVisible()) {
    unread_journal_.reset();
    model_->SetJournal(path);
  } else {
    unread_journal_ = path;
  }
}

void ActivityTab::ShowNotice(const QString& text) {
  // The resumed notice is recognised by its exact text, so callers must pass it as
  // journal::kResumedNotice spells it.
  notice_ = text == QString::fromUtf8(journal::kResumedNotice) ? QString() : text;
  ShowProblem();
}

// Joins the notice and the model's problem, one per line. They are stored apart, so one can come
// or go without wiping out the other.
void ActivityTab::ShowProblem() {
  QStringList lines;
  for (const QString& line : {notice_, model_->Problem()}) {
    if (!line.isEmpty()) lines << line;
  }
  problem_label_->setText(lines.join(QLatin1Char('\n')));
  problem_label_->setVisible(!lines.isEmpty());
}

void ActivityTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Has to come before the follow below, which would otherwise look for new entries in the journal
  // set earlier.
  if (unread_journal_) {
    model_->SetJournal(*unread_journal_);
    unread_journal_.reset();
  }
  // What came while the tab was hidden, then what comes while it is shown.
  model_->FollowNewEntries();
  follow_timer_->start();
}

void ActivityTab::hideEvent(QHideEvent* event) {
  follow_timer_->stop();
  QWidget::hideEvent(event);
}

// Starts from a default filter each time, so a control put back to its neutral choice leaves
// nothing of the previous filter behind.
void ActivityTab::ApplyFilters() {
  journal::ActivityFilter filter;
  filter.text = search_edit_->text().trimmed().toStdString();
  filter.SetKindNamed(kind_box_->currentData().toString().toStdString());
  const int days = period_box_->currentData().toInt();
  // With -1 since_ms keeps its default; 0 and above set it to local midnight that many days ago.
  if (days >= 0) {
    const QDateTime start(QDate::currentDate().addDays(-days), QTime(0, 0));
    filter.since_ms = start.toMSecsSinceEpoch();
  }
  model_->SetFilter(filter);
}

void ActivityTab::ShowDetail() {
  // Without a current row the index is invalid and its row is -1. A null entry empties the pane,
  // which brings back its placeholder.
  const journal::ActivityEntry* entry = model_->Entry(list_->currentIndex().row());
  detail_->setPlainText(entry == nullptr ? QString() : DetailText(*entry));
}

// Reads through a reader of its own with the model's filter, so entries that the list has not yet
// loaded by scrolling are exported too.
void ActivityTab::Export() {
  QString file;
  if (choose_export_file) {
    file = choose_export_file();
  } else {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString name =
        tr("activite-korvel-%1.csv").arg(QDate::currentDate().toString(Qt::ISODate));
    file = QFileDialog::getSaveFileName(this, tr("Exporter l'activité"), folder + "/" + name,
                                        tr("Fichiers CSV (*.csv)"));
  }
  // An empty name means the dialog was cancelled; the status label keeps its last message.
  if (file.isEmpty()) return;
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
  // export leaves an existing file as it was.
  QSaveFile out(file);
  QString problem;
  std::int64_t count = 0;
  if (!out.open(QIODevice::WriteOnly)) {
    problem = out.errorString();
  } else {
    try {
      journal::ActivityReader reader(model_->JournalPath());
      bool written = true;
      count = WriteActivityCsv(reader, model_->Filter(), out, written);
      // When a write has failed, the short circuit skips commit, and the partial file never takes
      // the target's name.
      if (!written || !out.commit()) problem = out.errorString();
    } catch (const journal::SqliteError& e) {
      problem = QString::fromUtf8(e.what());
    }
  }
  // The failure text fills both places in a single arg call, so a file name that contains "%2" is
  // not itself replaced by the problem.
  status_label_->setText(
      problem.isEmpty()
          ? tr("%n entrée(s) exportée(s) dans %1", nullptr, static_cast<int>(count)).arg(file)
          : tr("Export impossible vers %1 : %2").arg(file, problem));
  status_label_->show();
}

void ActivityTab::Clear() {
  QMessageBox box(QMessageBox::Warning, tr("Effacer l'historique"),
                  tr("Effacer tout l'historique d'activité de cet ordinateur ? Il ne pourra pas "
                     "être retrouvé."),
                  QMessageBox::NoButton, this);
  QPushButton* erase = box.addButton(tr("Effacer"), QMessageBox::DestructiveRole);
  box.addButton(tr("Annuler"), QMessageBox::RejectRole);
  box.setDefaultButton(qobject_cast<QPushButton*>(box.buttons().last()));
  box.exec();
  // Escape or closing the box counts as the reject button, so nothing is erased unless the erase
  // button was the one activated.
  if (box.clickedButton() != erase) return;
  try {
    journal::ClearJournal(model_->JournalPath(), journal::NowMs());
    status_label_->setText(tr("Historique effacé"));
  } catch (const journal::SqliteError& e) {
    status_label_->setText(
        tr("L'historique n'a pas pu être effacé : %1").arg(QString::fromUtf8(e.what())));
  }
  status_label_->show();
  // Done after a failure as well, so the list shows what the journal really holds. Following would
  // not do, since it only adds rows on top and would leave the erased ones listed.
  model_->Reload();
}

}  // namespace korvel::app
