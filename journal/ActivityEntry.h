// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// One entry of the activity journal: what the service asked of this computer, or what
// happened to its link, with the outcome. Never a file's content.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::journal {

// What an entry is, for the filters; stored as its name.
enum class ActivityKind { kRead, kWrite, kRename, kDelete, kConnection, kJournal };

struct ActivityEntry {
  std::int64_t id = 0;                // given by the journal, in the order entries were written
  std::int64_t time_ms = 0;           // when the call began, UTC milliseconds since 1970
  std::string call;                   // "filesystem.file.read", "device.login", "connexion"...
  std::string library;                // as the call named it
  std::string path;                   // native path (or the gateway's address for a connection)
  std::string target;                 // the new name's native path, for a rename
  std::optional<std::int64_t> bytes;  // read or written
  bool success = true;
  std::string message;  // the failure as answered, or what happened
  std::int64_t duration_us = 0;
};

// The kind of a call name: filesystem.* calls by what they do, device.login and the link's
// events as connections, anything else as the journal's own.
ActivityKind KindOfCall(std::string_view call);

// The kinds' names, as stored and as `--kind` takes them: "lectures", "écritures",
// "renommages", "suppressions", "connexions", "journal".
std::string_view KindName(ActivityKind kind);
std::optional<ActivityKind> KindNamed(std::string_view name);

// Names of the journal's own entries and of the link's events.
inline constexpr char kConnectionCall[] = "connexion";
inline constexpr char kDisconnectionCall[] = "déconnexion";
inline constexpr char kJournalCall[] = "journal";

}  // namespace korvel::journal
