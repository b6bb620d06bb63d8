// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The journal's file: activity.sqlite in the program's data folder, for the user alone (0600),
// in WAL mode so that readers (the window's tab, `korvel-deviced --activity`) read while the
// agent writes. Its schema carries a version (PRAGMA user_version) and is brought up to date by
// the migrations from version 1 on. A damaged file is moved aside and a new one made.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "journal/ActivityEntry.h"
#include "journal/Sqlite.h"

namespace korvel::journal {

inline constexpr char kJournalFileName[] = "activity.sqlite";
// The schema this program writes; a file of a later one is left alone.
inline constexpr int kSchemaVersion = 1;

// The journal's path in `data_dir` (which ends with '/').
std::string JournalPath(const std::string& data_dir);

// A connection that writes the journal, and what opening it found.
struct OpenedJournal {
  std::unique_ptr<SqliteDatabase> db;  // null when the program goes on without a journal
  // What the user must be told (a damaged file moved aside, a folder that cannot be written);
  // empty when nothing went wrong.
  std::string notice;
};

// Opens the journal for writing, making its folder, its file and its schema as needed. Never
// throws: a journal that cannot be had is said in `notice`, with a null `db`.
OpenedJournal OpenJournalForWriting(const std::string& path);

// Moves a damaged journal file aside as "<path>.damaged-<YYYY-MM-DD>" (with ".N" after it when
// that name is taken), with its WAL beside it; the name it took, empty when it could not.
std::string MoveDamagedAside(const std::string& path);

// Writes entries in the order given, inside the caller's transaction.
class EntryInserter {
 public:
  explicit EntryInserter(SqliteDatabase& db);
  void Insert(const ActivityEntry& entry);

 private:
  SqliteStatement statement_;
};

// How long entries are kept: at most `keep_days` days and `max_entries` entries, 0 for no limit.
struct Retention {
  int keep_days = 90;
  std::int64_t max_entries = 100000;
};
// Deletes what the retention no longer keeps; the number of entries deleted.
std::int64_t ApplyRetention(SqliteDatabase& db, const Retention& retention, std::int64_t now_ms);

// Empties the journal at `path`, leaving one entry that says when it was emptied. Throws
// SqliteError when it cannot.
void ClearJournal(const std::string& path, std::int64_t now_ms);

// UTC milliseconds since 1970, now.
std::int64_t NowMs();

}  // namespace korvel::journal
