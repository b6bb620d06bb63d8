// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Reading the journal: entries that a filter keeps, newest first a page at a time (the window's
// list), newer than a known one (following it live), or all in order (export, --activity).
// The reader's connection only reads; it never makes the file.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "journal/ActivityEntry.h"
#include "journal/Sqlite.h"

namespace korvel::journal {

struct ActivityFilter {
  // In the path or the new name, letter case of ASCII letters ignored.
  std::string text;
  std::optional<ActivityKind> kind;
  // Only the calls that failed or were refused.
  bool refusals_only = false;
  // Entries that began at or after `since_ms` and before `until_ms`.
  std::optional<std::int64_t> since_ms;
  std::optional<std::int64_t> until_ms;

  // Takes a kind as the filters name it: a kind's name (KindName) or "refus".
  bool SetKindNamed(std::string_view name);
};

class ActivityReader {
 public:
  // The journal at `path`; one that does not exist yet reads as empty until it does.
  explicit ActivityReader(std::string path);
  ~ActivityReader();
  ActivityReader(const ActivityReader&) = delete;
  ActivityReader& operator=(const ActivityReader&) = delete;

  // Up to `limit` entries kept by `filter`, newest first, older than the entry `before_id` when
  // given. Throws SqliteError when the file cannot be read.
  std::vector<ActivityEntry> Page(const ActivityFilter& filter,
                                  std::optional<std::int64_t> before_id, int limit);
  // The entries kept by `filter` newer than `after_id`, newest first, at most `limit`.
  std::vector<ActivityEntry> Newer(const ActivityFilter& filter, std::int64_t after_id, int limit);
  // Every entry kept by `filter`, oldest first or newest first; `use` returns false to stop.
  void ForEach(const ActivityFilter& filter, bool newest_first,
               const std::function<bool(const ActivityEntry&)>& use);
  // The last entry's id, 0 for none.
  std::int64_t LastId();

 private:
  // The connection, opened at first use; null while the file does not exist.
  SqliteDatabase* Db();
  void Query(const ActivityFilter& filter, std::optional<std::int64_t> before_id,
             std::optional<std::int64_t> after_id, bool newest_first, std::optional<int> limit,
             const std::function<bool(const ActivityEntry&)>& use);

  std::string path_;
  std::unique_ptr<SqliteDatabase> db_;
};

}  // namespace korvel::journal
