// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "journal/Sqlite.h"

#include <sqlite3.h>

namespace korvel::journal {
namespace {

// Wraps SQLite's connection, statements and transactions in objects that release them on
// destruction and turn error codes into SqliteError. A connection prepares statements, which are
// bound from index 1, stepped row by row and read by column from 0. Statements and transactions
// refer to their connection without owning it, so they must end before it does. Fail takes the
// code and message from the connection, where SQLite keeps those of the latest failed call.
[[noreturn]] void Fail(sqlite3* db, int code) {
  const int extended = db != nullptr ? sqlite3_extended_errcode(db) : code;
  throw SqliteError(extended, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code));
}

void Check(sqlite3* db, int code) {
  if (code != SQLITE_OK) Fail(db, code);
}

}  // namespace

bool SqliteError::DiskFull() const {
  return Code() == SQLITE_FULL;
}

bool SqliteError::Damaged() const {
  return Code() == SQLITE_CORRUPT || Code() == SQLITE_NOTADB;
}

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : db_(db) {
  // The length is passed, so the view needs no terminating zero. If preparing fails, SQLite leaves
  // statement_ null and nothing has to be finalized.
  Check(db_,
        sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr));
}

SqliteStatement::~SqliteStatement() {
  sqlite3_finalize(statement_);
}

SqliteStatement& SqliteStatement::Bind(int index, std::int64_t value) {
  Check(db_, sqlite3_bind_int64(statement_, index, value));
  return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text at once, so the caller's buffer may go before
  // Step.
  Check(db_, sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8));
  return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, const std::optional<std::int64_t>& value) {
  return value ? Bind(index, *value) : BindNull(index);
}

SqliteStatement& SqliteStatement::BindNull(int index) {
  Check(db_, sqlite3_bind_null(statement_, index));
  return *this;
}

bool SqliteStatement::Step() {
  const int code = sqlite3_step(statement_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  // Resetting ends the failed run and reports its error again, so Fail still finds it on the
  // connection.
  sqlite3_reset(statement_);
  Fail(db_, code);
}

void SqliteStatement::Reset() {
  // sqlite3_reset keeps the bound values; clearing them makes each parameter NULL until bound
  // again, so no value leaks into the next run.
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

std::int64_t SqliteStatement::Int(int column) const {
  return sqlite3_column_int64(statement_, column);
}

std::string SqliteStatement::Text(int column) const {
  // The text is fetched before its size because the fetch may convert the value, and the size must
  // be that of the converted text. Passing the size keeps embedded zeros.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  return text == nullptr
             ? std::string()
             : std::string(text,
                           static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

bool SqliteStatement::IsNull(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

SqliteDatabase::SqliteDatabase(const std::string& path, Mode mode, int busy_ms) {
  // NOMUTEX means that two threads must not use one connection at the same time. NOFOLLOW refuses
  // a path that is a symbolic link.
  int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
  switch (mode) {
    case Mode::kReadOnly:
      flags |= SQLITE_OPEN_READONLY;
      break;
    case Mode::kReadWrite:
      flags |= SQLITE_OPEN_READWRITE;
      break;
    case Mode::kCreate:
      flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
      break;
  }
  const int code = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  if (code != SQLITE_OK) {
    // A failed open usually still gives a handle. Its message is copied before the close frees it,
    // and the close is done here because a constructor that throws gets no destructor call.
    const std::string what = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    const int extended = db_ != nullptr ? sqlite3_extended_errcode(db_) : code;
    sqlite3_close(db_);
    db_ = nullptr;
    throw SqliteError(extended, what);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, busy_ms);
}

SqliteDatabase::~SqliteDatabase() {
  sqlite3_close(db_);
}

void SqliteDatabase::Execute(std::string_view sql) {
  // sqlite3_exec needs a terminating zero, which a view does not promise.
  const std::string text(sql);
  char* message = nullptr;
  const int code = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
  if (code != SQLITE_OK) {
    const std::string what = message != nullptr ? message : sqlite3_errstr(code);
    sqlite3_free(message);
    throw SqliteError(sqlite3_extended_errcode(db_), what);
  }
}

std::int64_t SqliteDatabase::QueryInt(std::string_view sql, std::int64_t fallback) {
  SqliteStatement statement(db_, sql);
  // Both no row and a NULL first column give the fallback.
  return statement.Step() && !statement.IsNull(0) ? statement.Int(0) : fallback;
}

std::int64_t SqliteDatabase::LastInsertId() const {
  return sqlite3_last_insert_rowid(db_);
}

std::int64_t SqliteDatabase::Changes() const {
  return sqlite3_changes64(db_);
}

SqliteTransaction::SqliteTransaction(SqliteDatabase& db) : db_(db) {
  // IMMEDIATE takes the write lock now, so waiting for another writer happens here and not halfway
  // through the inserts.
  db_.Execute("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
  if (!open_) return;
  try {
    db_.Execute("ROLLBACK");
  } catch (const SqliteError&) {
    // SQLite has rolled back already after the failure that ended the transaction.
  }
}

void SqliteTransaction::Commit() {
  db_.Execute("COMMIT");
  // Cleared only once COMMIT has succeeded; if it throws, the destructor still attempts the
  // rollback.
  open_ = false;
}

}  // namespace korvel::journal
