// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The client's side of the activity journal: what the file service records of each call, and
// the link's own events (connections, logins, disconnections), go to the journal's writer. Until
// the journal is started, and after it stops, records are let go.

#include <memory>
#include <mutex>
#include <string>

#include "config/ActivitySettings.h"
#include "files/CallRecorder.h"
#include "journal/ActivityEntry.h"
#include "journal/ActivityWriter.h"

namespace korvel {

class ActivityRecording : public files::CallRecorder {
 public:
  // Starts writing the journal in `data_dir`; `notice` hears, on the writer's thread, what the
  // user must be told of it.
  void Start(const std::string& data_dir, const ActivitySettings& settings,
             journal::ActivityWriter::Notice notice);
  // Writes what is queued and stops.
  void Stop();
  // Waits until what was recorded so far is written.
  void Flush();
  bool Started() const;

  // A file-service call, on the worker.
  void Record(files::CallRecord record) override;
  // An event of the link, on the main thread.
  void RecordEvent(journal::ActivityEntry entry);

 private:
  std::shared_ptr<journal::ActivityWriter> Writer() const;

  mutable std::mutex mutex_;
  std::shared_ptr<journal::ActivityWriter> writer_;
};

}  // namespace korvel
