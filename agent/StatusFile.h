// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The running agent's state in a small file of its private runtime folder (the folder of the
// one-agent lock), for `korvel-deviced --status`. The file is replaced whole on each change,
// so a reader sees one state or the next, never a mix.

#include <sys/types.h>
#include <optional>
#include <string>

#include "AgentStatus.h"

namespace korvel {

// The file of the agent of this user: korvel-deviced.status in AgentLock::Directory().
std::string StatusFilePath();

struct RecordedStatus {
  AgentStatus status;
  pid_t pid = 0;
};

// The file that the running agent keeps up to date, removed when the agent ends cleanly.
class StatusFile {
 public:
  explicit StatusFile(std::string path) : path_(std::move(path)) {}
  ~StatusFile();
  StatusFile(const StatusFile&) = delete;
  StatusFile& operator=(const StatusFile&) = delete;

  // Writes `status` with this process's id, for the user alone (0600). False when the file
  // could not be written; the one before, if any, is then left as it was.
  bool Write(const AgentStatus& status);

 private:
  std::string path_;
  bool written_ = false;
};

// The state recorded in `path`; nothing when there is no such file or it holds no state. Says
// nothing about whether its writer still runs.
std::optional<RecordedStatus> ReadStatusFile(const std::string& path);

}  // namespace korvel
