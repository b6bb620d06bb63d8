// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The headless agent's log: one line per report on standard error, flushed at once. Under
// systemd, when standard error is the journal, each line starts with its syslog priority
// ("<3>" and so on), which the journal takes as the line's level and removes.

#include <mutex>
#include <ostream>
#include <string_view>

namespace korvel {

enum class LogPriority { kError = 3, kWarning = 4, kInfo = 6, kDebug = 7 };

class AgentLog {
 public:
  // `journal`: prefix each line with its priority.
  AgentLog(std::ostream& out, bool journal);

  // Writes `text`; each of its lines is one log line. Any thread may call.
  void Write(LogPriority priority, std::string_view text);
  void Error(std::string_view text) { Write(LogPriority::kError, text); }
  void Warning(std::string_view text) { Write(LogPriority::kWarning, text); }
  void Info(std::string_view text) { Write(LogPriority::kInfo, text); }
  void Debug(std::string_view text) { Write(LogPriority::kDebug, text); }

 private:
  std::mutex mutex_;
  std::ostream& out_;
  const bool journal_;
};

// Whether standard error is connected to the journal: systemd then sets JOURNAL_STREAM to the
// device and inode numbers ("DEV:INODE") of that stream. Checking them, rather than the mere
// presence of the variable, keeps a child whose standard error was redirected from taking it
// for the journal.
bool StandardErrorIsJournal();

}  // namespace korvel
