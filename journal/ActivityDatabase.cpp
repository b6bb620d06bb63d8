// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "journal/ActivityDatabase.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>

#include "platform/DataDirectory.h"

namespace korvel::journal {
namespace {

// Each step takes the schema from the version before it to its own (the first from an empty
// file to version 1). Steps are only ever added: a file of any earlier version is brought up to
// date in order.
constexpr std::string_view kMigrations[] = {
    // Version 1.
    "CREATE TABLE activity("
    // AUTOINCREMENT: numbers are never used again, even after the journal is emptied, so that
    // a reader's "newer than" holds.
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  time_ms INTEGER NOT NULL,"
    "  call TEXT NOT NULL,"
    "  kind TEXT NOT NULL,"
    "  library TEXT NOT NULL DEFAULT '',"
    "  path TEXT NOT NULL DEFAULT '',"
    "  target TEXT NOT NULL DEFAULT '',"
    "  bytes INTEGER,"
    "  success INTEGER NOT NULL,"
    "  message TEXT NOT NULL DEFAULT '',"
    "  duration_us INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX activity_time ON activity(time_ms);",
};
// The version doubles as an index into the table, so adding a step without raising kSchemaVersion,
// or the reverse, stops the build.
static_assert(std::size(kMigrations) == kSchemaVersion);

// Kept apart from SqliteError so that OpenJournalForWriting gives up on such a file instead of
// treating it as damaged and moving it aside.
class NewerSchema {};

// SQLite reports user_version 0 for a new file, so step 0 runs first and sets it to 1; a file
// already at kSchemaVersion skips the loop. Each step commits together with its version number, so
// an interrupted upgrade resumes at the step that did not finish.
void Migrate(SqliteDatabase& db) {
  const std::int64_t version = db.QueryInt("PRAGMA user_version");
  for (std::int64_t next = version; next < kSchemaVersion; ++next) {
    SqliteTransaction transaction(db);
    db.Execute(kMigrations[next]);
    db.Execute("PRAGMA user_version = " + std::to_string(next + 1));
    transaction.Commit();
  }
}

// The file made for the user alone before SQLite opens it: SQLite gives its WAL and shared
// memory files the database file's permissions.
int PrepareFile(const std::string& path) {
  // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link. The mode given
  // here counts only when the file is created, hence the fchmod for one that already exists.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  const int error = ::fchmod(fd, 0600) == 0 ? 0 : errno;
  ::close(fd);
  return error;
}

void CheckIntegrity(SqliteDatabase& db) {
  SqliteStatement check = db.Prepare("PRAGMA quick_check(1)");
  // A sound database gives the single row "ok"; otherwise the row describes the first problem,
  // which becomes the error's message.
  if (check.Step() && check.Text(0) != "ok") throw SqliteError(SQLITE_CORRUPT, check.Text(0));
}

std::unique_ptr<SqliteDatabase> OpenAndMigrate(const std::string& path) {
  auto db = std::make_unique<SqliteDatabase>(path, SqliteDatabase::Mode::kReadWrite);
  // A later program's file is left exactly as it is.
  if (db->QueryInt("PRAGMA user_version") > kSchemaVersion) throw NewerSchema();
  // WAL mode is recorded in the file itself, so this has to come after the version check. The
  // synchronous setting below belongs to the connection and is set at each opening.
  db->Execute("PRAGMA journal_mode=WAL");
  db->Execute("PRAGMA synchronous=NORMAL");
  CheckIntegrity(*db);
  Migrate(*db);
  return db;
}

std::string Unavailable(const std::string& why) {
  return "Journal d'activité indisponible : " + why + " ; le programme continue sans journal";
}

std::string FolderOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

}  // namespace

std::string JournalPath(const std::string& data_dir) {
  return data_dir + kJournalFileName;
}

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Gives the new name, or an empty string if the database could not be renamed. The first choice
// ends in ".damaged-" and the local date; if that is taken, ".1", ".2" and so on are added. A
// leftover "-wal" file also makes a name taken, since rename would silently replace it.
std::string MoveDamagedAside(const std::string& path) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char date[16] = "";
  ::localtime_r(&now, &local);
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  std::string aside = path + ".damaged-" + date;
  std::error_code error;
  for (int n = 1;
       std::filesystem::exists(aside, error) || std::filesystem::exists(aside + "-wal", error);
       ++n) {
    aside = path + ".damaged-" + date + "." + std::to_string(n);
  }
  if (std::rename(path.c_str(), aside.c_str()) != 0) return {};
  // The WAL may hold commits not yet in the database, so it follows under the matching name. Its
  // absence is not an error. The "-shm" file is only an index that SQLite rebuilds.
  std::rename((path + "-wal").c_str(), (aside + "-wal").c_str());
  std::remove((path + "-shm").c_str());
  return aside;
}

OpenedJournal OpenJournalForWriting(const std::string& path) {
  OpenedJournal opened;
  const std::string folder = FolderOf(path);
  if (!ForceDirectories(folder + "/")) {
    opened.notice = Unavailable("impossible de créer le dossier " + folder);
    return opened;
  }
  // The second pass exists only to start a fresh file after a damaged one was moved aside. On
  // success the notice from the first pass stays, so a result can carry both a database and a
  // notice.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (const int error = PrepareFile(path); error != 0) {
      opened.notice =
          Unavailable("impossible d'écrire dans " + folder + " (" + std::strerror(error) + ")");
      return opened;
    }
    try {
      opened.db = OpenAndMigrate(path);
      return opened;
    } catch (const NewerSchema&) {
      opened.notice = Unavailable(path + " vient d'une version plus récente de Korvel Device");
      return opened;
    } catch (const SqliteError& e) {
      if (!e.Damaged() || attempt > 0) {
        opened.notice = Unavailable("impossible d'écrire dans " + path + " (" + e.what() + ")");
        return opened;
      }
      const std::string aside = MoveDamagedAside(path);
      if (aside.empty()) {
        opened.notice = Unavailable(path + " est endommagé et n'a pas pu être mis de côté");
        return opened;
      }
      opened.notice = "Journal d'activité endommagé : mis de côté sous " + aside +
                      " ; un nouveau journal est commencé";
    }
  }
  return opened;
}

EntryInserter::EntryInserter(SqliteDatabase& db)
    : statement_(db.Prepare(
          "INSERT INTO activity(time_ms, call, kind, library, path, target, bytes, success, "
          "message, duration_us) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")) {}

void EntryInserter::Insert(const ActivityEntry& entry) {
  statement_.Bind(1, entry.time_ms)
      .Bind(2, entry.call)
      .Bind(3, KindName(KindOfCall(entry.call)))
      .Bind(4, entry.library)
      .Bind(5, entry.path)
      .Bind(6, entry.target)
      .Bind(7, entry.bytes)
      .Bind(8, std::int64_t{entry.success ? 1 : 0})
      .Bind(9, entry.message)
      .Bind(10, entry.duration_us);
  statement_.Step();
  // SQLite refuses new bindings on a statement that has been stepped and not reset, so this
  // readies it for the next entry.
  statement_.Reset();
}

// Applies both limits in one transaction and returns how many entries went; a limit of zero or
// less is off. With keep_days 2 and now_ms 200000000, the cutoff is 200000000 - 172800000 =
// 27200000, and an entry at exactly that time stays.
std::int64_t ApplyRetention(SqliteDatabase& db, const Retention& retention, std::int64_t now_ms) {
  std::int64_t deleted = 0;
  SqliteTransaction transaction(db);
  if (retention.keep_days > 0) {
    constexpr std::int64_t kDayMs = 24 * 60 * 60 * 1000;
    db.Prepare("DELETE FROM activity WHERE time_ms < ?")
        .Bind(1, now_ms - retention.keep_days * kDayMs)
        .Step();
    deleted += db.Changes();
  }
  if (retention.max_entries > 0) {
    // The subquery finds the newest entry beyond the limit. With ids 1 to 5 and max_entries 3, it
    // skips 5, 4 and 3 and gives 2, so 1 and 2 go. With three entries or fewer it gives NULL, and
    // the comparison deletes nothing.
    db.Prepare(
          "DELETE FROM activity WHERE id <= "
          "(SELECT id FROM activity ORDER BY id DESC LIMIT 1 OFFSET ?)")
        .Bind(1, retention.max_entries)
        .Step();
    deleted += db.Changes();
  }
  transaction.Commit();
  return deleted;
}

// The deletion and the entry that records it commit together, so a failure leaves the old history
// in place. AUTOINCREMENT gives that entry a higher id than the deleted ones.
void ClearJournal(const std::string& path, std::int64_t now_ms) {
  SqliteDatabase db(path, SqliteDatabase::Mode::kReadWrite);
  SqliteTransaction transaction(db);
  db.Execute("DELETE FROM activity");
  ActivityEntry cleared;
  cleared.time_ms = now_ms;
  cleared.call = kJournalCall;
  cleared.message = "Historique effacé";
  EntryInserter(db).Insert(cleared);
  transaction.Commit();
}

}  // namespace korvel::journal
