// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The entries of the activity journal as the "Activité" tab lists them: newest first, loaded a
// page at a time as the list scrolls (canFetchMore/fetchMore), so that a journal of 100,000
// entries opens at once; entries newer than the first row are put on top as they come.

#include <QAbstractTableModel>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "journal/ActivityEntry.h"
#include "journal/ActivityQuery.h"

namespace korvel::app {

class ActivityModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kTime, kOperation, kOutcome, kPath, kColumnCount };
  static constexpr int kPageSize = 200;

  explicit ActivityModel(QObject* parent = nullptr);
  ~ActivityModel() override;

  // Reads the journal at `path` from now on, with the filter in force.
  void SetJournal(const std::string& path);
  // Lists what `filter` keeps, from the newest.
  void SetFilter(const journal::ActivityFilter& filter);
  const journal::ActivityFilter& Filter() const { return filter_; }
  // Reads the journal again from its newest entry.
  void Reload();
  // Puts the entries written since the newest row on top; the number of rows added.
  int FollowNewEntries();

  const journal::ActivityEntry* Entry(int row) const;
  // Why the journal cannot be read; empty while it can.
  const QString& Problem() const { return problem_; }
  const std::string& JournalPath() const { return path_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 signals:
  void ProblemChanged(const QString& problem);

 private:
  // Runs a read of the journal; a failure becomes the problem shown, and nothing.
  template <typename Read>
  bool Reading(Read read);

  std::string path_;
  std::unique_ptr<journal::ActivityReader> reader_;
  journal::ActivityFilter filter_;
  std::vector<journal::ActivityEntry> rows_;
  bool exhausted_ = true;
  QString problem_;
};

// The French name of a call as the list shows it ("Lecture du fichier"...).
QString OperationName(const std::string& call);
// The outcome as the list shows it: "Réussi", or the failure's message.
QString OutcomeText(const journal::ActivityEntry& entry);
// Every field of an entry, one per line, for its details.
QString DetailText(const journal::ActivityEntry& entry);
// The time of an entry in local time, "18/12/2026 10:04:11" as the locale writes it.
QString LocalTimeText(std::int64_t time_ms);

}  // namespace korvel::app
