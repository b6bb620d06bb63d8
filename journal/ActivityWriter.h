// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The journal's writer: a thread of its own that takes entries from a bounded queue and writes
// them in batches, one transaction each, so that a call's answer never waits for the disk.
// When the queue is full, entries are counted instead of waited for, and the count is written
// as one "N entrées non enregistrées" entry. A full disk suspends the writing (said once) until
// space returns; a damaged file is moved aside and a new one made; a journal that cannot be
// written leaves the program going on without one. It applies the retention when it starts and
// once a day.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "journal/ActivityDatabase.h"
#include "journal/ActivityEntry.h"

namespace korvel::journal {

inline constexpr char kDiskFullNotice[] = "Journal d'activité suspendu : espace disque insuffisant";
inline constexpr char kResumedNotice[] = "Journal d'activité repris";

class ActivityWriter {
 public:
  // Said to the user, from the writer's thread: a journal suspended, resumed, damaged or not
  // available.
  using Notice = std::function<void(const std::string& text)>;
  // Completes an entry on the writer's thread before it is written (the native paths of a
  // call, which would cost the call's thread).
  using Prepare = std::function<void(ActivityEntry& entry)>;

  struct Options {
    Retention retention;
    std::size_t capacity = 16384;  // entries waiting at most
    // How often a suspended journal tries again, and how often the retention is applied.
    std::chrono::milliseconds retry_every = std::chrono::seconds(5);
    std::chrono::milliseconds retention_every = std::chrono::hours(24);
  };

  // Starts the thread, which opens the journal at `path`.
  ActivityWriter(std::string path, Options options, Notice notice, Prepare prepare = {});
  // Writes what is queued, then stops.
  ~ActivityWriter();
  ActivityWriter(const ActivityWriter&) = delete;
  ActivityWriter& operator=(const ActivityWriter&) = delete;

  // Queues an entry; never waits for the disk. Any thread.
  void Record(ActivityEntry entry);
  // Waits until everything recorded before the call has been written (or counted as lost).
  void Flush();
  // Whether the journal is being written: opened, and not suspended.
  bool Writing() const;
  // Entries counted as not written since the start.
  std::uint64_t Lost() const;

 private:
  void Run();
  void Open();
  // Writes the batch and, after it, the count of entries lost before; false when the disk is
  // full.
  bool WriteBatch(std::vector<ActivityEntry>& batch, std::uint64_t lost_before);
  void Retain();
  void Say(const std::string& text);

  const std::string path_;
  const Options options_;
  const Notice notice_;
  const Prepare prepare_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable written_;
  std::vector<ActivityEntry> queue_;
  // Entries counted, not queued, since the writer last took the queue.
  std::uint64_t dropped_ = 0;
  std::uint64_t queued_seq_ = 0;   // entries recorded or dropped so far
  std::uint64_t written_seq_ = 0;  // of those, written or counted as lost
  std::uint64_t lost_total_ = 0;
  bool stopping_ = false;
  bool writing_ = false;

  // The writer's own.
  std::unique_ptr<SqliteDatabase> db_;
  bool suspended_ = false;
  std::uint64_t lost_pending_ = 0;  // lost entries whose count is not written yet
  std::chrono::steady_clock::time_point next_retry_;
  std::chrono::steady_clock::time_point next_retention_;
  std::int64_t since_retention_ = 0;

  std::thread thread_;
};

// The text of the entry that counts entries not written.
std::string LostEntriesText(std::uint64_t count);

}  // namespace korvel::journal
