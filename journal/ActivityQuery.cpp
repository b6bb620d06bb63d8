// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "journal/ActivityQuery.h"

#include <sys/stat.h>

namespace korvel::journal {
namespace {

// A LIKE pattern that matches `text` anywhere, its own wildcards taken literally.
std::string ContainsPattern(std::string_view text) {
  // The backslash is escaped too because Query names it as the ESCAPE character. For example,
  // 50%_a becomes %50\%\_a%, which finds that exact text anywhere.
  std::string pattern = "%";
  for (const char c : text) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern + '%';
}

// Column numbers follow the SELECT list in Query, so the two must change together. A NULL in bytes
// leaves the optional empty, which keeps "no byte count" apart from a count of 0.
ActivityEntry EntryOf(const SqliteStatement& row) {
  ActivityEntry entry;
  entry.id = row.Int(0);
  entry.time_ms = row.Int(1);
  entry.call = row.Text(2);
  entry.library = row.Text(3);
  entry.path = row.Text(4);
  entry.target = row.Text(5);
  if (!row.IsNull(6)) entry.bytes = row.Int(6);
  entry.success = row.Int(7) != 0;
  entry.message = row.Text(8);
  entry.duration_us = row.Int(9);
  return entry;
}

}  // namespace

// "refus" is an outcome, not a kind, so it clears the kind and turns on refusals_only; a real kind
// does the reverse, and the last choice replaces the one before. An unknown name returns false and
// leaves the filter as it was.
bool ActivityFilter::SetKindNamed(std::string_view name) {
  if (name == "refus") {
    kind.reset();
    refusals_only = true;
    return true;
  }
  const std::optional<ActivityKind> named = KindNamed(name);
  if (!named) return false;
  kind = named;
  refusals_only = false;
  return true;
}

ActivityReader::ActivityReader(std::string path) : path_(std::move(path)) {}

ActivityReader::~ActivityReader() = default;

// Until the journal is ready this returns null and keeps nothing, so the next call looks again.
// Once a connection passes the checks it is kept and reused.
SqliteDatabase* ActivityReader::Db() {
  if (!db_) {
    struct stat st {};
    // An absent or still empty file counts as an empty journal rather than an error.
    if (::stat(path_.c_str(), &st) != 0 || st.st_size == 0) return nullptr;
    auto db = std::make_unique<SqliteDatabase>(path_, SqliteDatabase::Mode::kReadOnly);
    // Made but not given its schema yet: empty for now.
    if (db->QueryInt("PRAGMA user_version") < 1) return nullptr;
    db_ = std::move(db);
  }
  return db_.get();
}

void ActivityReader::Query(const ActivityFilter& filter, std::optional<std::int64_t> before_id,
                           std::optional<std::int64_t> after_id, bool newest_first,
                           std::optional<int> limit,
                           const std::function<bool(const ActivityEntry&)>& use) {
  SqliteDatabase* db = Db();
  if (db == nullptr) return;
  // Every value the user gave is bound, never written into the statement.
  std::string sql =
      "SELECT id, time_ms, call, library, path, target, bytes, success, message, duration_us "
      "FROM activity WHERE 1";
  // Conditions join with AND after the constant "WHERE 1", so none has to know whether it comes
  // first.
  if (filter.kind) sql += " AND kind = ?";
  if (filter.refusals_only) sql += " AND success = 0";
  if (filter.since_ms) sql += " AND time_ms >= ?";
  if (filter.until_ms) sql += " AND time_ms < ?";
  if (!filter.text.empty()) sql += " AND (path LIKE ? ESCAPE '\\' OR target LIKE ? ESCAPE '\\')";
  if (before_id) sql += " AND id < ?";
  if (after_id) sql += " AND id > ?";
  sql += newest_first ? " ORDER BY id DESC" : " ORDER BY id";
  if (limit) sql += " LIMIT ?";
  SqliteStatement query = db->Prepare(sql);
  // Values are bound in the order their placeholders were added above, and the two lists must stay
  // in step. With a kind, a text and a limit, the kind is 1, the text 2 and 3, the limit 4.
  // refusals_only has no placeholder and takes no index.
  int index = 0;
  if (filter.kind) query.Bind(++index, KindName(*filter.kind));
  if (filter.since_ms) query.Bind(++index, *filter.since_ms);
  if (filter.until_ms) query.Bind(++index, *filter.until_ms);
  if (!filter.text.empty()) {
    const std::string pattern = ContainsPattern(filter.text);
    query.Bind(++index, pattern);
    query.Bind(++index, pattern);
  }
  if (before_id) query.Bind(++index, *before_id);
  if (after_id) query.Bind(++index, *after_id);
  if (limit) query.Bind(++index, std::int64_t{*limit});
  // The statement stays open while `use` runs, so entries are handed over one by one without
  // loading the whole result. Leaving the loop early is fine, as the statement's destructor
  // finalizes it.
  while (query.Step()) {
    if (!use(EntryOf(query))) break;
  }
}

std::vector<ActivityEntry> ActivityReader::Page(const ActivityFilter& filter,
                                                std::optional<std::int64_t> before_id, int limit) {
  std::vector<ActivityEntry> entries;
  Query(filter, before_id, std::nullopt, true, limit, [&](const ActivityEntry& e) {
    entries.push_back(e);
    return true;
  });
  return entries;
}

std::vector<ActivityEntry> ActivityReader::Newer(const ActivityFilter& filter,
                                                 std::int64_t after_id, int limit) {
  std::vector<ActivityEntry> entries;
  Query(filter, std::nullopt, after_id, true, limit, [&](const ActivityEntry& e) {
    entries.push_back(e);
    return true;
  });
  return entries;
}

void ActivityReader::ForEach(const ActivityFilter& filter, bool newest_first,
                             const std::function<bool(const ActivityEntry&)>& use) {
  Query(filter, std::nullopt, std::nullopt, newest_first, std::nullopt, use);
}

std::int64_t ActivityReader::LastId() {
  SqliteDatabase* db = Db();
  // max() over an empty table yields one row holding NULL, for which QueryInt returns its
  // fallback.
  return db == nullptr ? 0 : db->QueryInt("SELECT max(id) FROM activity");
}

}  // namespace korvel::journal
