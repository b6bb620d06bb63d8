// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AgentLog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/LogText.h"

namespace korvel {

AgentLog::AgentLog(std::ostream& out, bool journal) : out_(out), journal_(journal) {}

void AgentLog::Write(LogPriority priority, std::string_view text) {
  std::lock_guard lock(mutex_);
  do {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (journal_) out_ << '<' << static_cast<int>(priority) << '>';
    // Lines never carry raw control characters (a path may hold terminal escapes).
    out_ << LogText(line) << '\n';
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  } while (!text.empty());
  out_.flush();
}

bool StandardErrorIsJournal() {
  const char* value = std::getenv("JOURNAL_STREAM");
  if (value == nullptr) return false;
  struct stat info {};
  if (::fstat(STDERR_FILENO, &info) != 0) return false;
  return value == std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

}  // namespace korvel
