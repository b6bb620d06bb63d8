// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "journal/ActivityEntry.h"

#include <array>
#include <utility>

namespace korvel::journal {
namespace {

// Translates between call names, kinds of entry and the kinds' French names by searching small
// constant tables from top to bottom. kNames serves both directions, so KindNamed gives back the
// kind whose name KindName returned. An unmatched call or kind falls back to the journal's own,
// while an unmatched name gives nullopt, so a caller can refuse it. A new kind needs a row here
// and a larger array size.
constexpr std::array<std::pair<ActivityKind, std::string_view>, 6> kNames = {{
    {ActivityKind::kRead, "lectures"},
    {ActivityKind::kWrite, "écritures"},
    {ActivityKind::kRename, "renommages"},
    {ActivityKind::kDelete, "suppressions"},
    {ActivityKind::kConnection, "connexions"},
    {ActivityKind::kJournal, "journal"},
}};

}  // namespace

ActivityKind KindOfCall(std::string_view call) {
  static constexpr std::pair<std::string_view, ActivityKind> kCalls[] = {
      {"filesystem.dir.read", ActivityKind::kRead},
      {"filesystem.dir.file_exists", ActivityKind::kRead},
      {"filesystem.file.isFile", ActivityKind::kRead},
      {"filesystem.file.read", ActivityKind::kRead},
      {"filesystem.file.size", ActivityKind::kRead},
      {"filesystem.dir.mkdir", ActivityKind::kWrite},
      {"filesystem.dir.mkfile", ActivityKind::kWrite},
      {"filesystem.file.write", ActivityKind::kWrite},
      {"filesystem.dir.rename", ActivityKind::kRename},
      {"filesystem.file.rename", ActivityKind::kRename},
      {"filesystem.dir.delete", ActivityKind::kDelete},
      {"filesystem.dir.unlink", ActivityKind::kDelete},
      {"filesystem.file.delete", ActivityKind::kDelete},
      {"device.login", ActivityKind::kConnection},
      {kConnectionCall, ActivityKind::kConnection},
      {kDisconnectionCall, ActivityKind::kConnection},
  };
  // The whole name must match, case included: "filesystem.file.rename" gives kRename, but
  // "filesystem.file" alone falls through to kJournal.
  for (const auto& [name, kind] : kCalls) {
    if (name == call) return kind;
  }
  return ActivityKind::kJournal;
}

std::string_view KindName(ActivityKind kind) {
  for (const auto& [k, name] : kNames) {
    if (k == kind) return name;
  }
  // Reached only for a value without a row in kNames; the text equals kJournal's row.
  return "journal";
}

std::optional<ActivityKind> KindNamed(std::string_view name) {
  for (const auto& [kind, n] : kNames) {
    if (n == name) return kind;
  }
  // Typed without its accent.
  if (name == "ecritures") return ActivityKind::kWrite;
  return std::nullopt;
}

}  // namespace korvel::journal
