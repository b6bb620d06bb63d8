// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "journal/ActivityWriter.h"

#include <pthread.h>

#include <utility>

namespace korvel::journal {
namespace {

// How long the writer lets entries gather after the first one comes, so that a burst of calls
// is written in a few transactions rather than one each.
constexpr std::chrono::milliseconds kGather(20);

// Marked as a failure, so a filter on refusals shows it too.
ActivityEntry LostEntry(std::uint64_t count, std::int64_t time_ms) {
  ActivityEntry entry;
  entry.time_ms = time_ms;
  entry.call = kJournalCall;
  entry.success = false;
  entry.message = LostEntriesText(count);
  return entry;
}

}  // namespace

std::string LostEntriesText(std::uint64_t count) {
  return std::to_string(count) +
         (count == 1 ? " entrée non enregistrée" : " entrées non enregistrées");
}

ActivityWriter::ActivityWriter(std::string path, Options options, Notice notice, Prepare prepare)
    : path_(std::move(path)),
      options_(options),
      notice_(std::move(notice)),
      prepare_(std::move(prepare)) {
  // Run swaps this vector with its own batch, also reserved, so the two buffers are reused from
  // round to round.
  queue_.reserve(256);
  thread_ = std::thread([this] { Run(); });
  // Linux limits a thread name to 15 characters; this one has 14.
  pthread_setname_np(thread_.native_handle(), "korvel-journal");
}

ActivityWriter::~ActivityWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void ActivityWriter::Record(ActivityEntry entry) {
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    // Dropped entries are numbered too, so that Flush can wait for a number that the writer will
    // reach whatever happens to the entry.
    ++queued_seq_;
    if (queue_.size() >= options_.capacity) {
      ++dropped_;
      return;
    }
    queue_.push_back(std::move(entry));
    // Only the entry that makes the queue non-empty wakes the writer; those that follow are picked
    // up when its gathering time ends.
    first = queue_.size() == 1;
  }
  if (first) wake_.notify_one();
}

// Waits for the number reached at the call, so entries recorded later don't prolong it. It must
// not be called from notice_ or prepare_: they run on the thread that advances written_seq_.
void ActivityWriter::Flush() {
  std::unique_lock lock(mutex_);
  const std::uint64_t target = queued_seq_;
  wake_.notify_one();
  written_.wait(lock, [&] { return written_seq_ >= target; });
}

bool ActivityWriter::Writing() const {
  std::lock_guard lock(mutex_);
  return writing_;
}

std::uint64_t ActivityWriter::Lost() const {
  std::lock_guard lock(mutex_);
  return lost_total_;
}

// Called without mutex_ held, so the callback may use Writing() or Lost().
void ActivityWriter::Say(const std::string& text) {
  if (notice_) notice_(text);
}

// Runs at the start and again after a damaged file was moved aside. lost_pending_ is left
// untouched, which carries the count into the new file.
void ActivityWriter::Open() {
  OpenedJournal opened = OpenJournalForWriting(path_);
  db_ = std::move(opened.db);
  if (!opened.notice.empty()) Say(opened.notice);
  if (db_) Retain();
  std::lock_guard lock(mutex_);
  writing_ = db_ != nullptr;
}

void ActivityWriter::Retain() {
  try {
    ApplyRetention(*db_, options_.retention, NowMs());
  } catch (const SqliteError&) {
    // Tried again at the next turn: entries are kept a little longer meanwhile.
  }
  // Set after a failure as well, so a failing deletion is not repeated on every round.
  next_retention_ = std::chrono::steady_clock::now() + options_.retention_every;
  since_retention_ = 0;
}

// With 3 losses pending, a batch of 5 and 2 drops, it writes a count of 3, the 5 entries, then a
// count of 2: drops happened once the queue was full, after the batch's entries. An exception
// before the commit rolls everything back, so the caller counts the whole batch as lost.
bool ActivityWriter::WriteBatch(std::vector<ActivityEntry>& batch, std::uint64_t lost_after) {
  SqliteTransaction transaction(*db_);
  EntryInserter inserter(*db_);
  if (lost_pending_ > 0) {
    inserter.Insert(LostEntry(lost_pending_, batch.empty() ? NowMs() : batch.front().time_ms));
  }
  for (const ActivityEntry& entry : batch) inserter.Insert(entry);
  if (lost_after > 0) inserter.Insert(LostEntry(lost_after, NowMs()));
  transaction.Commit();
  return true;
}

void ActivityWriter::Run() {
  Open();
  std::vector<ActivityEntry> batch;
  batch.reserve(256);
  for (;;) {
    std::uint64_t dropped = 0;
    std::uint64_t taken_seq = 0;
    bool stop = false;
    {
      std::unique_lock lock(mutex_);
      auto deadline = next_retention_;
      if (suspended_ && next_retry_ < deadline) deadline = next_retry_;
      const auto ready = [&] { return stopping_ || !queue_.empty() || dropped_ > 0; };
      if (!db_) {
        // Without a database there is no retry or retention to wake for.
        wake_.wait(lock, ready);
      } else {
        wake_.wait_until(lock, deadline, ready);
      }
      if (!stopping_ && !queue_.empty()) {
        wake_.wait_for(lock, kGather,
                       [&] { return stopping_ || queue_.size() >= options_.capacity / 2; });
      }
      // Queue, drop count and sequence number are taken under one lock, so taken_seq covers
      // exactly what this round writes or counts.
      batch.swap(queue_);
      dropped = std::exchange(dropped_, 0);
      taken_seq = queued_seq_;
      stop = stopping_;
    }

    const auto now = std::chrono::steady_clock::now();
    std::uint64_t lost = dropped;
    if (!db_) {
      lost += batch.size();
    } else if (suspended_ && now < next_retry_) {
      // `lost` already includes the drops, but lost_pending_ does not: 5 entries and 2 drops add 7
      // to each.
      lost_pending_ += batch.size() + dropped;
      lost += batch.size();
    } else {
      if (prepare_) {
        for (ActivityEntry& entry : batch) prepare_(entry);
      }
      try {
        WriteBatch(batch, dropped);
        lost_pending_ = 0;
        since_retention_ += static_cast<std::int64_t>(batch.size());
        if (suspended_) {
          suspended_ = false;
          Say(kResumedNotice);
        }
      } catch (const SqliteError& e) {
        lost_pending_ += batch.size() + dropped;
        lost += batch.size();
        if (e.Damaged()) {
          // Found while writing: moved aside as at the start, and the count of what was lost
          // goes first into the new file.
          db_.reset();
          // The connection is closed before its file is moved; the transaction and statements that
          // used it ended when WriteBatch threw.
          const std::string aside = MoveDamagedAside(path_);
          if (!aside.empty()) {
            Say("Journal d'activité endommagé : mis de côté sous " + aside +
                " ; un nouveau journal est commencé");
          }
          Open();
        } else if (!suspended_) {
          suspended_ = true;
          Say(e.DiskFull() ? std::string(kDiskFullNotice)
                           : std::string("Journal d'activité suspendu : ") + e.what());
        }
        next_retry_ = now + options_.retry_every;
      }
    }
    batch.clear();
    // Growth triggers a clean-up between the timed ones: with a limit of 100000, once more than
    // 10000 entries were written since the last.
    if (db_ && !suspended_ &&
        (now >= next_retention_ || (options_.retention.max_entries > 0 &&
                                    since_retention_ > options_.retention.max_entries / 10))) {
      Retain();
    }
    {
      std::lock_guard lock(mutex_);
      lost_total_ += lost;
      // Published after the batch is written or counted, and before the stop test, so the last
      // round also releases those waiting in Flush.
      written_seq_ = taken_seq;
      writing_ = db_ != nullptr && !suspended_;
    }
    written_.notify_all();
    if (stop) return;
  }
}

}  // namespace korvel::journal
