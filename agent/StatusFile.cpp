// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "StatusFile.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>

#include "config/IniFile.h"
#include "platform/AgentLock.h"

namespace korvel {
namespace {

// Keeps the agent's state as one section of an INI file, written by the agent and read back by
// another process. Write and ReadStatusFile share these keys, so changing one affects both sides.
// Numbers travel as decimal text.
constexpr char kSection[] = "agent";
constexpr char kState[] = "etat";
constexpr char kSince[] = "depuis";
constexpr char kGateway[] = "passerelle";
constexpr char kLastError[] = "erreur";
constexpr char kPid[] = "pid";

template <typename Number>
Number ReadNumber(const IniFile& file, const char* key) {
  const std::string text = file.ReadString(kSection, key, "");
  Number value = 0;
  // Leaves value at 0 when the text is empty, is no number or does not fit the type; "12ab" gives
  // 12.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

std::string StatusFilePath() {
  return AgentLock::Directory() + "korvel-deviced.status";
}

StatusFile::~StatusFile() {
  // An object that never managed to write leaves alone whatever file is at the path.
  if (written_) std::remove(path_.c_str());
}

bool StatusFile::Write(const AgentStatus& status) {
  IniFile file;
  file.WriteString(kSection, kState, status.state);
  file.WriteString(kSection, kSince, std::to_string(status.since));
  file.WriteString(kSection, kGateway, status.gateway);
  file.WriteString(kSection, kLastError, status.last_error);
  file.WriteString(kSection, kPid, std::to_string(::getpid()));
  try {
    file.SaveToFile(path_);
  } catch (const EIniFileException&) {
    return false;
  }
  // Not reset by a later failure: the file from the earlier write is still there and still has to
  // be removed.
  written_ = true;
  return true;
}

std::optional<RecordedStatus> ReadStatusFile(const std::string& path) {
  IniFile file;
  try {
    file = IniFile::LoadFromFile(path);
  } catch (const EIniFileException&) {
    return std::nullopt;
  }
  RecordedStatus recorded;
  recorded.status.state = file.ReadString(kSection, kState, "");
  // ReadString gives the empty default when the key is absent, so a readable file without a state
  // counts as no record.
  if (recorded.status.state.empty()) return std::nullopt;
  recorded.status.since = ReadNumber<std::time_t>(file, kSince);
  recorded.status.gateway = file.ReadString(kSection, kGateway, "");
  recorded.status.last_error = file.ReadString(kSection, kLastError, "");
  recorded.pid = ReadNumber<pid_t>(file, kPid);
  return recorded;
}

}  // namespace korvel
