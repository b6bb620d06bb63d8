// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A thin layer over SQLite's C API: a connection, prepared statements and a transaction, each
// releasing what it holds, and failures raised as SqliteError with SQLite's own result code, so
// that callers can tell a full disk or a damaged file from any other failure.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace korvel::journal {

class SqliteError : public std::runtime_error {
 public:
  SqliteError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
  // The primary result code (SQLITE_FULL, SQLITE_CORRUPT...).
  int Code() const { return code_ & 0xff; }
  // The disk or its quota is full.
  bool DiskFull() const;
  // The file is not a database, or a damaged one.
  bool Damaged() const;

 private:
  int code_;
};

class SqliteStatement {
 public:
  SqliteStatement(sqlite3* db, std::string_view sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Parameters are numbered from 1; texts are copied by SQLite.
  SqliteStatement& Bind(int index, std::int64_t value);
  SqliteStatement& Bind(int index, std::string_view text);
  SqliteStatement& Bind(int index, const std::optional<std::int64_t>& value);
  SqliteStatement& BindNull(int index);
  // Runs the statement to its next row: true while there is one.
  bool Step();
  // Ready to run again, with its parameters cleared.
  void Reset();

  // Columns of the current row, numbered from 0.
  std::int64_t Int(int column) const;
  std::string Text(int column) const;
  bool IsNull(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

class SqliteDatabase {
 public:
  enum class Mode { kReadOnly, kReadWrite, kCreate };
  // Opens the file; throws SqliteError when it cannot. Waits up to `busy_ms` for another
  // connection's lock before a statement fails with SQLITE_BUSY.
  SqliteDatabase(const std::string& path, Mode mode, int busy_ms = 5000);
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  // Runs statements that return nothing (or whose rows are not wanted).
  void Execute(std::string_view sql);
  SqliteStatement Prepare(std::string_view sql) { return SqliteStatement(db_, sql); }
  // The first column of the first row of a query, or `fallback` when it has none.
  std::int64_t QueryInt(std::string_view sql, std::int64_t fallback = 0);
  std::int64_t LastInsertId() const;
  // Rows changed by the last statement.
  std::int64_t Changes() const;

 private:
  sqlite3* db_ = nullptr;
};

// BEGIN IMMEDIATE, then COMMIT by Commit(), or ROLLBACK when it goes out of scope before.
class SqliteTransaction {
 public:
  explicit SqliteTransaction(SqliteDatabase& db);
  ~SqliteTransaction();
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;
  void Commit();

 private:
  SqliteDatabase& db_;
  bool open_ = true;
};

}  // namespace korvel::journal
