// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "StatusCommand.h"

#include <ctime>
#include <optional>
#include <string>

#include "StatusFile.h"
#include "platform/AgentLock.h"

namespace korvel {
namespace {

// Answers from two sources: the lock tells which program runs as this user's agent, and the status
// file supplies the details. The file is read only once the lock names this program, so the
// desktop program is not mistaken for it. The name here must equal the one that RunAgent gives its
// lock.
constexpr char kProgram[] = "korvel-deviced";

// Returns an empty text for a time of 0 or less, such as ReadStatusFile gives for a missing
// number; RunStatus then leaves out "depuis".
std::string LocalTime(std::time_t when) {
  std::tm local{};
  char text[64] = "";
  if (when > 0 && ::localtime_r(&when, &local))
    std::strftime(text, sizeof text, "le %d/%m/%Y à %H:%M:%S", &local);
  return text;
}

}  // namespace

int RunStatus(std::ostream& out) {
  // The lock, not the file, says whether the agent runs: one killed leaves its file behind.
  const std::optional<std::string> holder = AgentLock::RunningHolder();
  if (!holder) {
    out << "korvel-deviced n'est pas en marche.\n";
    return kExitNotRunning;
  }
  if (*holder != kProgram) {
    out << "korvel-deviced n'est pas en marche : "
        << (holder->empty() ? std::string("un autre programme") : "le programme " + *holder)
        << " est l'agent en marche pour cet utilisateur.\n";
    return kExitNotRunning;
  }
  const std::optional<RecordedStatus> recorded = ReadStatusFile(StatusFilePath());
  // The agent takes its lock before it first writes the file, so this can happen briefly at a
  // start.
  if (!recorded) {
    out << "korvel-deviced est en marche ; son état n'est pas encore connu.\n";
    return 0;
  }
  const AgentStatus& status = recorded->status;
  out << "korvel-deviced est en marche (PID " << recorded->pid << ").\n"
      << "État : " << status.state;
  if (const std::string since = LocalTime(status.since); !since.empty())
    out << ", depuis " << since;
  out << "\nPasserelle : " << status.gateway << "\nDernière erreur : "
      << (status.last_error.empty() ? std::string("aucune") : status.last_error) << '\n';
  return 0;
}

}  // namespace korvel
