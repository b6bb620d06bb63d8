// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "device/ActivityRecording.h"

#include <chrono>
#include <map>
#include <utility>

#include "files/Libraries.h"

#include "journal/ActivityDatabase.h"

namespace korvel {
namespace {

// The file service's params become native paths on the writer's thread, not on the call's.
// Finding a library's folder reads the user's folder settings: a folder found is kept for a
// second, so that a burst of calls reads them once.
class PathResolver {
 public:
  void operator()(journal::ActivityEntry& entry) {
    if (!entry.call.starts_with("filesystem.")) return;
    files::CallPaths paths = files::NativePathsOf(entry.call, entry.library, entry.path,
                                                  entry.target, FolderOf(entry.library));
    entry.path = std::move(paths.path);
    entry.target = std::move(paths.target);
  }

 private:
  const std::string& FolderOf(const std::string& library) {
    const auto now = std::chrono::steady_clock::now();
    if (now - found_at_ > std::chrono::seconds(1)) {
      folders_.clear();
      found_at_ = now;
    }
    auto found = folders_.find(library);
    if (found == folders_.end()) {
      found =
          folders_.emplace(library, IsRootLibrary(library) ? std::string() : LibraryFolder(library))
              .first;
    }
    return found->second;
  }

  std::map<std::string, std::string> folders_;
  std::chrono::steady_clock::time_point found_at_;
};

}  // namespace

void ActivityRecording::Start(const std::string& data_dir, const ActivitySettings& settings,
                              journal::ActivityWriter::Notice notice) {
  journal::ActivityWriter::Options options;
  options.retention = {settings.keep_days, settings.max_entries};
  auto writer = std::make_shared<journal::ActivityWriter>(journal::JournalPath(data_dir), options,
                                                          std::move(notice), PathResolver());
  // A writer started before finishes its queue once the lock is released.
  std::shared_ptr<journal::ActivityWriter> previous;
  {
    std::lock_guard lock(mutex_);
    previous = std::exchange(writer_, std::move(writer));
  }
}

void ActivityRecording::Stop() {
  // Released outside the lock: the writer writes what is queued as it goes.
  std::shared_ptr<journal::ActivityWriter> writer;
  {
    std::lock_guard lock(mutex_);
    writer = std::move(writer_);
  }
}

void ActivityRecording::Flush() {
  if (const auto writer = Writer()) writer->Flush();
}

bool ActivityRecording::Started() const {
  return Writer() != nullptr;
}

std::shared_ptr<journal::ActivityWriter> ActivityRecording::Writer() const {
  std::lock_guard lock(mutex_);
  return writer_;
}

void ActivityRecording::Record(files::CallRecord record) {
  const auto writer = Writer();
  if (!writer) return;
  journal::ActivityEntry entry;
  entry.time_ms = record.time_ms;
  entry.call = std::move(record.call);
  entry.library = std::move(record.library);
  // Params as asked until ResolvePaths makes them native paths.
  entry.path = std::move(record.file);
  entry.target = std::move(record.name);
  entry.bytes = record.bytes;
  entry.success = record.success;
  entry.message = std::move(record.message);
  entry.duration_us = record.duration_us;
  writer->Record(std::move(entry));
}

void ActivityRecording::RecordEvent(journal::ActivityEntry entry) {
  if (const auto writer = Writer()) writer->Record(std::move(entry));
}

}  // namespace korvel
