// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Tells the main thread when the network changes, as GIO's GNetworkMonitor sees it: an
// interface, an address or a route that comes or goes (netlink), or NetworkManager's view of
// the network where it runs. A link opened on the old network may then be dead without a word.

#include <functional>
#include <memory>

#include "platform/MainThread.h"

namespace korvel {

class NetworkMonitor {
 public:
  // Watches on a thread of its own, with a GLib main context of its own; `on_changed` runs on
  // the main thread after each change, with whether the network is available (a default route
  // exists). Changes that come together may be reported once.
  NetworkMonitor(IMainThread& main_thread, std::function<void(bool available)> on_changed);
  // Stops watching; a change still queued for the main thread is dropped.
  ~NetworkMonitor();
  NetworkMonitor(const NetworkMonitor&) = delete;
  NetworkMonitor& operator=(const NetworkMonitor&) = delete;

  // Whether the monitor is running, as last reported to the main thread: from then on no change
  // is missed.
  bool Watching() const;

  struct Shared;
  struct Watcher;

 private:
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<Watcher> watcher_;
};

}  // namespace korvel
