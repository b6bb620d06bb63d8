// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// How the file service carries out the deletions the gateway asks for: to the user's trash or
// for good, as the settings say, and who hears of each one. Shared by the client, which sets
// it on the main thread, and the worker thread, which reads it during each call.

#include <atomic>
#include <functional>
#include <string>

namespace korvel::files {

class RemoteDeletions {
 public:
  // Hears of each entry a call deleted, by its native path, on the worker thread.
  using Report = std::function<void(const std::string& native_path)>;

  RemoteDeletions() = default;
  explicit RemoteDeletions(Report report) : report_(std::move(report)) {}

  bool ToTrash() const { return to_trash_.load(std::memory_order_relaxed); }
  void SetToTrash(bool value) { to_trash_.store(value, std::memory_order_relaxed); }

  void Deleted(const std::string& native_path) const {
    if (report_) report_(native_path);
  }

 private:
  std::atomic<bool> to_trash_{true};
  Report report_;
};

}  // namespace korvel::files
