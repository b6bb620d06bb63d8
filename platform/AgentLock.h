// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// One device agent per user. The desktop program and the headless agent both hold this lock
// while they run, so that the gateway never sees the same device twice at once. The lock is an
// advisory lock on a file; the system releases it when its holder ends, however it ends.

#include <optional>
#include <string>

namespace korvel {

class AgentLock {
 public:
  // Tries to take the lock for `program`, whose name is written into the file so that a
  // refused program can say who holds it.
  explicit AgentLock(const std::string& program);
  ~AgentLock();
  AgentLock(const AgentLock&) = delete;
  AgentLock& operator=(const AgentLock&) = delete;

  // True when another running program holds the lock. A lock file that cannot be made at all
  // does not count: the program then runs unguarded rather than not at all.
  bool HeldByAnother() const { return held_by_another_; }
  // The name the holder wrote, when HeldByAnother(); may be empty.
  const std::string& Holder() const { return holder_; }

  // The folder of the lock and of the desktop program's socket: $XDG_RUNTIME_DIR when it is
  // this user's own folder (not a link) that no one else may write; otherwise the folder "run"
  // of the data directory, made for the user alone (0700) when missing and used only while it
  // is: this user's, not a link, closed to everyone else. When neither will do, a path where
  // nothing can be made, so that the program runs unguarded. Ends with '/'.
  static std::string Directory();

  // The name the program holding the lock now wrote; nothing when no program holds it. It only
  // looks, without taking the lock even for an instant, so that asking never makes a program
  // that is starting find the lock taken.
  static std::optional<std::string> RunningHolder();

 private:
  int fd_ = -1;
  bool held_by_another_ = false;
  std::string holder_;
};

}  // namespace korvel
