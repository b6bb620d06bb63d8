// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/ActivityModel.h"

#include <QColor>
#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>

#include "journal/Sqlite.h"

namespace korvel::app {
namespace {

// Presents the activity journal as a flat table that is loaded page by page, and words its entries
// for display. Rows are kept newest first in rows_: Reload replaces them, fetchMore appends older
// ones and FollowNewEntries puts newer ones in front. These three reach the journal through
// Reading, which turns a database error into a problem text and a signal. A journal has to be set
// with SetJournal before there is anything to show, and the filter in force applies to every later
// read.
QString Tr(const char* text) {
  return QCoreApplication::translate("ActivityModel", text);
}

QString FromStd(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// The table holds source texts merely marked for translation; Tr looks them up at each call, so
// the result follows the translators installed at that moment. A call that is not in the table is
// shown under its raw name.
QString OperationName(const std::string& call) {
  static const struct {
    const char* call;
    const char* name;
  } kNames[] = {
      {"filesystem.dir.read", QT_TRANSLATE_NOOP("ActivityModel", "Liste du dossier")},
      {"filesystem.dir.file_exists", QT_TRANSLATE_NOOP("ActivityModel", "Recherche d'un fichier")},
      {"filesystem.dir.mkdir", QT_TRANSLATE_NOOP("ActivityModel", "Création d'un dossier")},
      {"filesystem.dir.mkfile", QT_TRANSLATE_NOOP("ActivityModel", "Création d'un fichier")},
      {"filesystem.dir.rename", QT_TRANSLATE_NOOP("ActivityModel", "Renommage d'un dossier")},
      {"filesystem.dir.delete", QT_TRANSLATE_NOOP("ActivityModel", "Suppression d'un dossier")},
      {"filesystem.dir.unlink", QT_TRANSLATE_NOOP("ActivityModel", "Suppression d'un fichier")},
      {"filesystem.file.isFile", QT_TRANSLATE_NOOP("ActivityModel", "Test d'un fichier")},
      {"filesystem.file.size", QT_TRANSLATE_NOOP("ActivityModel", "Taille d'un fichier")},
      {"filesystem.file.read", QT_TRANSLATE_NOOP("ActivityModel", "Lecture d'un fichier")},
      {"filesystem.file.write", QT_TRANSLATE_NOOP("ActivityModel", "Écriture d'un fichier")},
      {"filesystem.file.rename", QT_TRANSLATE_NOOP("ActivityModel", "Renommage d'un fichier")},
      {"filesystem.file.delete", QT_TRANSLATE_NOOP("ActivityModel", "Suppression d'un fichier")},
      {"device.login", QT_TRANSLATE_NOOP("ActivityModel", "Identification du périphérique")},
      {journal::kConnectionCall, QT_TRANSLATE_NOOP("ActivityModel", "Connexion au service")},
      {journal::kDisconnectionCall, QT_TRANSLATE_NOOP("ActivityModel", "Déconnexion du service")},
      {journal::kJournalCall, QT_TRANSLATE_NOOP("ActivityModel", "Journal d'activité")},
  };
  for (const auto& n : kNames) {
    if (call == n.call) return Tr(n.name);
  }
  return FromStd(call);
}

// A message takes precedence over the generic word, for successes as well: "Réussi" appears just
// when a successful entry carries no message.
QString OutcomeText(const journal::ActivityEntry& entry) {
  if (!entry.success) return FromStd(entry.message);
  return entry.message.empty() ? QCoreApplication::translate("ActivityModel", "Réussi")
                               : FromStd(entry.message);
}

QString LocalTimeText(std::int64_t time_ms) {
  const QDateTime time = QDateTime::fromMSecsSinceEpoch(time_ms).toLocalTime();
  return QLocale().toString(time, QLocale::ShortFormat) + time.toString(QStringLiteral(":ss"));
}

// Builds one line per known fact and leaves out those the entry lacks. The raw call name follows
// the translated one, which helps when several calls need telling apart.
QString DetailText(const journal::ActivityEntry& e) {
  QStringList lines;
  lines << QCoreApplication::translate("ActivityModel", "Date : %1 (UTC : %2)")
               .arg(LocalTimeText(e.time_ms),
                    QDateTime::fromMSecsSinceEpoch(e.time_ms, Qt::UTC)
                        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
  lines << QCoreApplication::translate("ActivityModel", "Opération : %1 (%2)")
               .arg(OperationName(e.call), FromStd(e.call));
  if (!e.library.empty())
    lines << QCoreApplication::translate("ActivityModel", "Bibliothèque : %1")
                 .arg(FromStd(e.library));
  if (!e.path.empty()) {
    // Connection entries carry the gateway in their path field, hence the other label.
    const bool link = journal::KindOfCall(e.call) == journal::ActivityKind::kConnection;
    lines << (link ? QCoreApplication::translate("ActivityModel", "Passerelle : %1")
                   : QCoreApplication::translate("ActivityModel", "Chemin : %1"))
                 .arg(FromStd(e.path));
  }
  if (!e.target.empty())
    lines << QCoreApplication::translate("ActivityModel", "Nouveau chemin : %1")
                 .arg(FromStd(e.target));
  // Tests whether a count is present, not its value, so a transfer of 0 bytes still gets its line.
  if (e.bytes)
    lines << QCoreApplication::translate("ActivityModel", "Octets : %1")
                 .arg(QLocale().toString(static_cast<qlonglong>(*e.bytes)));
  lines << QCoreApplication::translate("ActivityModel", "Résultat : %1")
               .arg(e.success ? QCoreApplication::translate("ActivityModel", "réussi")
                              : QCoreApplication::translate("ActivityModel", "échec"));
  if (!e.message.empty())
    lines << QCoreApplication::translate("ActivityModel", "Message : %1").arg(FromStd(e.message));
  // A duration of 0 gives no line; 1500 µs reads as 1.500 ms, with the locale's decimal sign.
  if (e.duration_us > 0)
    lines << QCoreApplication::translate("ActivityModel", "Durée : %1 ms")
                 .arg(QLocale().toString(static_cast<double>(e.duration_us) / 1000.0, 'f', 3));
  return lines.join(QLatin1Char('\n'));
}

ActivityModel::ActivityModel(QObject* parent) : QAbstractTableModel(parent) {}

ActivityModel::~ActivityModel() = default;

// Runs `read` on the open reader and returns true when it finished without a database error.
// Without a reader it returns false and reports no problem. Other exceptions pass through to the
// caller, and callers must expect that `read` may have been cut short.
template <typename Read>
bool ActivityModel::Reading(Read read) {
  QString problem;
  bool done = false;
  if (reader_) {
    try {
      read(*reader_);
      done = true;
    } catch (const journal::SqliteError& e) {
      problem = QCoreApplication::translate("ActivityModel",
                                            "Le journal d'activité ne peut pas être lu : %1")
                    .arg(QString::fromUtf8(e.what()));
      // A file replaced meanwhile (moved aside as damaged) is opened anew at the next read.
      reader_ = std::make_unique<journal::ActivityReader>(path_);
    }
  }
  // Signals changes only: the same failure repeated at each poll is announced once, and the first
  // read that succeeds afterwards announces an empty text, which clears the problem.
  if (problem != problem_) {
    problem_ = problem;
    emit ProblemChanged(problem_);
  }
  return done;
}

void ActivityModel::SetJournal(const std::string& path) {
  // The path is kept because Reading needs it to make a new reader after an error.
  path_ = path;
  reader_ = std::make_unique<journal::ActivityReader>(path_);
  Reload();
}

void ActivityModel::SetFilter(const journal::ActivityFilter& filter) {
  filter_ = filter;
  Reload();
}

// Starts again from the newest page. The old rows go first, so a failed read leaves the list empty
// rather than showing entries of the former filter or journal.
void ActivityModel::Reload() {
  beginResetModel();
  rows_.clear();
  exhausted_ = false;
  Reading([&](journal::ActivityReader& reader) {
    rows_ = reader.Page(filter_, std::nullopt, kPageSize);
    // A page shorter than asked for means that nothing older is left. If the read throws, this
    // line is not reached and exhausted_ stays false, so a later fetchMore can try the first page
    // again with the reopened reader.
    exhausted_ = rows_.size() < static_cast<std::size_t>(kPageSize);
  });
  if (!reader_) exhausted_ = true;
  endResetModel();
}

bool ActivityModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && !exhausted_ && reader_ != nullptr;
}

void ActivityModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  std::vector<journal::ActivityEntry> page;
  // Pages are bounded by the id of the last row held, not by an offset, so entries put in front
  // meanwhile do not shift the next page. With no rows there is no bound and the first page is
  // read.
  const std::optional<std::int64_t> before =
      rows_.empty() ? std::nullopt : std::optional(rows_.back().id);
  if (!Reading([&](journal::ActivityReader& reader) {
        page = reader.Page(filter_, before, kPageSize);
      })) {
    // Stops canFetchMore from inviting the view to repeat a failing read; Reload lifts this.
    exhausted_ = true;
    return;
  }
  exhausted_ = page.size() < static_cast<std::size_t>(kPageSize);
  // Reached when the previous page was exactly full and nothing followed it. An empty range must
  // not be given to beginInsertRows, whose last row would come before its first.
  if (page.empty()) return;
  const int first = static_cast<int>(rows_.size());
  beginInsertRows({}, first, first + static_cast<int>(page.size()) - 1);
  rows_.insert(rows_.end(), std::make_move_iterator(page.begin()),
               std::make_move_iterator(page.end()));
  endInsertRows();
}

// Adds entries recorded since the newest row held and returns how many rows came in, or 0 when
// there are none or the read fails. After a fall back to Reload the result is the size of the new
// list.
int ActivityModel::FollowNewEntries() {
  // More than a page of news at once: the list starts again from the newest.
  constexpr int kMostAtOnce = 5 * kPageSize;
  const std::int64_t newest = rows_.empty() ? 0 : rows_.front().id;
  std::vector<journal::ActivityEntry> newer;
  if (!Reading([&](journal::ActivityReader& reader) {
        // Asks for one entry beyond the limit, which tells "exactly the limit" from "more than the
        // limit" without a separate count.
        newer = reader.Newer(filter_, newest, kMostAtOnce + 1);
      }))
    return 0;
  if (newer.empty()) return 0;
  if (newer.size() > static_cast<std::size_t>(kMostAtOnce)) {
    Reload();
    return static_cast<int>(rows_.size());
  }
  beginInsertRows({}, 0, static_cast<int>(newer.size()) - 1);
  // The order given by the reader is kept, and it must be newest first: the next call takes
  // rows_.front() as its starting point.
  rows_.insert(rows_.begin(), std::make_move_iterator(newer.begin()),
               std::make_move_iterator(newer.end()));
  endInsertRows();
  return static_cast<int>(newer.size());
}

// The pointer refers into rows_, so it holds only until the next reload, fetch or insertion. Rows
// out of range give null, including the -1 of an invalid index, which data() relies on.
const journal::ActivityEntry* ActivityModel::Entry(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return nullptr;
  return &rows_[static_cast<std::size_t>(row)];
}

int ActivityModel::rowCount(const QModelIndex& parent) const {
  // Table cells have no children, so a valid parent has no rows; columnCount and canFetchMore
  // follow the same rule.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ActivityModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant ActivityModel::data(const QModelIndex& index, int role) const {
  const journal::ActivityEntry* e = Entry(index.row());
  if (e == nullptr) return {};
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      case kTime:
        return LocalTimeText(e->time_ms);
      case kOperation:
        return OperationName(e->call);
      case kPath:
        // A rename shows both paths in the one column, as in "a → b".
        return e->target.empty() ? FromStd(e->path)
                                 : QCoreApplication::translate("ActivityModel", "%1 → %2")
                                       .arg(FromStd(e->path), FromStd(e->target));
      case kOutcome:
        return OutcomeText(*e);
    }
  }
  // The tooltip is the same full text for each column of a row.
  if (role == Qt::ToolTipRole) return DetailText(*e);
  // Failures stand out by a red outcome cell; other cells return no colour and keep the view's
  // own.
  if (role == Qt::ForegroundRole && index.column() == kOutcome && !e->success)
    return QColor(0xB2, 0x22, 0x22);
  return {};
}

QVariant ActivityModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Row headers get no text from the model, nor do roles other than the display one.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kTime:
      return QCoreApplication::translate("ActivityModel", "Date");
    case kOperation:
      return QCoreApplication::translate("ActivityModel", "Opération");
    case kPath:
      return QCoreApplication::translate("ActivityModel", "Chemin");
    case kOutcome:
      return QCoreApplication::translate("ActivityModel", "Résultat");
  }
  return {};
}

}  // namespace korvel::app
