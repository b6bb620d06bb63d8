// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/SleepMonitor.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <system_error>
#include <thread>

namespace korvel {
namespace {

// Listens on a background thread for logind's sleep signal and hands each wake-up to the main
// thread. The monitor owns Shared, which the posted tasks use on the main thread, and a Watcher,
// whose thread opens the bus, subscribes and then waits in poll. The sd-bus callbacks run on that
// thread and go through ToMain, which reaches Shared by a weak pointer. At the end an eventfd
// wakes the loop, the thread is joined, and only then is Shared released.
constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";

// Milliseconds until an absolute CLOCK_MONOTONIC time in microseconds; -1 for none.
int PollTimeout(std::uint64_t until_usec) {
  if (until_usec == UINT64_MAX) return -1;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t now_usec = static_cast<std::uint64_t>(now.tv_sec) * 1000000 +
                                 static_cast<std::uint64_t>(now.tv_nsec) / 1000;
  if (until_usec <= now_usec) return 0;
  // Rounds up, so that poll does not return just before the deadline and spin: with 1500
  // microseconds left, (1500 + 999) / 1000 gives 2 ms. The cap below can only end a very long wait
  // early, and the loop then asks again.
  const std::uint64_t ms = (until_usec - now_usec + 999) / 1000;
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

int OpenBus(const std::string& address, sd_bus** bus) {
  if (address.empty()) return sd_bus_open_system(bus);
  int r = sd_bus_new(bus);
  if (r < 0) return r;
  // A bus client says Hello on connecting, which a message bus requires before other traffic. On
  // failure the half-made connection is released and `*bus` is null again.
  if ((r = sd_bus_set_address(*bus, address.c_str())) < 0 ||
      (r = sd_bus_set_bus_client(*bus, 1)) < 0 || (r = sd_bus_start(*bus)) < 0) {
    *bus = sd_bus_unref(*bus);
  }
  return r;
}

}  // namespace

// The main thread's side: what the posted notifications reach while the monitor lives.
struct SleepMonitor::Shared {
  std::function<void()> on_resumed;
  bool watching = false;
};

// The bus connection and its thread. The connection is only ever used on that thread.
struct SleepMonitor::Watcher {
  Watcher(IMainThread& main, std::weak_ptr<Shared> shared, std::string address)
      : main_thread(main), weak_shared(std::move(shared)), bus_address(std::move(address)) {
    if (stop_fd < 0) throw std::system_error(errno, std::system_category(), "eventfd");
    thread = std::thread([this] { Run(); });
  }

  ~Watcher() {
    // The counter is never read back, so the wake-up holds even if the thread is not yet in poll.
    // Joining before the close keeps Loop from polling a closed descriptor.
    eventfd_write(stop_fd, 1);
    thread.join();
    close(stop_fd);
  }

  template <class F>
  void ToMain(F deliver) {
    // The task holds no pointer to the Watcher, so it may run after the Watcher is gone. The lock
    // keeps Shared alive during the call, even if on_resumed destroys the monitor.
    main_thread.Post([weak = weak_shared, deliver = std::move(deliver)] {
      if (const auto shared = weak.lock()) deliver(*shared);
    });
  }

  void Run() {
    sd_bus* bus = nullptr;
    if (OpenBus(bus_address, &bus) < 0) return;
    sd_bus_slot* slot = nullptr;
    if (sd_bus_match_signal_async(bus, &slot, kLogind, kPath, kManager, "PrepareForSleep",
                                  &Watcher::OnPrepareForSleep, &Watcher::OnSubscribed, this) >= 0) {
      Loop(bus);
      sd_bus_slot_unref(slot);
      ToMain([](Shared& s) { s.watching = false; });
    }
    sd_bus_flush_close_unref(bus);
  }

  // Serves the bus until the owner stops the watcher or the bus goes away.
  void Loop(sd_bus* bus) {
    pollfd fds[2] = {{sd_bus_get_fd(bus), 0, 0}, {stop_fd, POLLIN, 0}};
    for (;;) {
      int r;
      // Drains what sd-bus has already read: poll would not report messages waiting in its own
      // queue.
      while ((r = sd_bus_process(bus, nullptr)) > 0) {
      }
      if (r < 0) return;
      std::uint64_t until = UINT64_MAX;
      if (sd_bus_get_timeout(bus, &until) < 0) return;
      // Asked anew each turn, as unsent output adds POLLOUT.
      const int events = sd_bus_get_events(bus);
      if (events < 0) return;
      fds[0].events = static_cast<short>(events);
      if (poll(fds, 2, PollTimeout(until)) < 0 && errno != EINTR) return;
      if (fds[1].revents != 0) return;
    }
  }

  static int OnSubscribed(sd_bus_message* reply, void* user_data, sd_bus_error*) {
    if (sd_bus_message_is_method_error(reply, nullptr)) return 0;
    static_cast<Watcher*>(user_data)->ToMain([](Shared& s) { s.watching = true; });
    return 0;
  }

  static int OnPrepareForSleep(sd_bus_message* message, void* user_data, sd_bus_error*) {
    int going_to_sleep = 0;
    // logind sends true before the sleep and false after it; only false goes on.
    if (sd_bus_message_read(message, "b", &going_to_sleep) < 0 || going_to_sleep) return 0;
    static_cast<Watcher*>(user_data)->ToMain([](Shared& s) {
      if (s.on_resumed) s.on_resumed();
    });
    return 0;
  }

  IMainThread& main_thread;
  const std::weak_ptr<Shared> weak_shared;
  const std::string bus_address;
  const int stop_fd = eventfd(0, EFD_CLOEXEC);
  std::thread thread;
};

SleepMonitor::SleepMonitor(IMainThread& main_thread, std::function<void()> on_resumed,
                           std::string bus_address)
    : shared_(std::make_shared<Shared>()) {
  shared_->on_resumed = std::move(on_resumed);
  watcher_ = std::make_unique<Watcher>(main_thread, shared_, std::move(bus_address));
}

SleepMonitor::~SleepMonitor() {
  // The thread ends first, so that nothing is posted for a monitor that is gone.
  watcher_.reset();
}

// Reads a plain bool that main-thread tasks write, so call it on the main thread.
bool SleepMonitor::Watching() const {
  return shared_->watching;
}

}  // namespace korvel
