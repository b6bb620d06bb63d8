// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/NetworkMonitor.h"

#include "platform/GioBuses.h"

#include <gio/gio.h>

#include <atomic>
#include <thread>

namespace korvel {

// The main thread's side: what the posted notifications reach while the monitor lives.
struct NetworkMonitor::Shared {
  std::function<void(bool)> on_changed;
  bool watching = false;
};

// The GIO monitor and its thread; the monitor is only ever used on that thread.
struct NetworkMonitor::Watcher {
  Watcher(IMainThread& main, std::weak_ptr<Shared> shared)
      : main_thread(main), weak_shared(std::move(shared)) {
    thread = std::thread([this] { Run(); });
  }

  ~Watcher() {
    stop = true;
    // Ends the iteration under way, or makes the next one return at once.
    g_main_context_wakeup(context);
    thread.join();
    g_main_context_unref(context);
  }

  template <class F>
  void ToMain(F deliver) {
    main_thread.Post([weak = weak_shared, deliver = std::move(deliver)] {
      if (const auto shared = weak.lock()) deliver(*shared);
    });
  }

  void Run() {
    // GIO's choice of monitor (NetworkManager's, else netlink; the portal's in a sandbox),
    // made once per process; this thread makes one of its own, whose signals come to this
    // thread's context, and whose netlink socket lives in this thread's network namespace.
    KeepRunningWhenGioBusesClose();
    const GType type = G_OBJECT_TYPE(g_network_monitor_get_default());
    g_main_context_push_thread_default(context);
    auto* monitor = static_cast<GNetworkMonitor*>(g_initable_new(type, nullptr, nullptr, nullptr));
    if (monitor != nullptr) {
      g_signal_connect(monitor, "network-changed", G_CALLBACK(&Watcher::OnChanged), this);
      ToMain([](Shared& s) { s.watching = true; });
      while (!stop) g_main_context_iteration(context, TRUE);
      g_signal_handlers_disconnect_by_data(monitor, this);
      g_object_unref(monitor);
      ToMain([](Shared& s) { s.watching = false; });
    }
    g_main_context_pop_thread_default(context);
  }

  static void OnChanged(GNetworkMonitor*, gboolean available, gpointer data) {
    static_cast<Watcher*>(data)->ToMain([available](Shared& s) {
      if (s.on_changed) s.on_changed(available != FALSE);
    });
  }

  IMainThread& main_thread;
  const std::weak_ptr<Shared> weak_shared;
  GMainContext* const context = g_main_context_new();
  std::atomic<bool> stop = false;
  std::thread thread;
};

NetworkMonitor::NetworkMonitor(IMainThread& main_thread, std::function<void(bool)> on_changed)
    : shared_(std::make_shared<Shared>()) {
  shared_->on_changed = std::move(on_changed);
  watcher_ = std::make_unique<Watcher>(main_thread, shared_);
}

NetworkMonitor::~NetworkMonitor() {
  // The thread ends first, so that nothing is posted for a monitor that is gone.
  watcher_.reset();
}

bool NetworkMonitor::Watching() const {
  return shared_->watching;
}

}  // namespace korvel
