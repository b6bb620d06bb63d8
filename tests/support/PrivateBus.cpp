// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/PrivateBus.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace korvel::test {
namespace {

// Runs a dbus-daemon for one test and sends logind's PrepareForSleep on it from two kinds of
// sender. The PrivateBus constructor reads the address from the daemon's standard output through a
// pipe, so the bus is ready for connections when it returns. LogindStandIn connects there and
// claims logind's name, so its signals come from the name's owner, while SendAsAnyone uses a
// separate dbus-send connection. sd-bus reports errors as negative errno values, which this
// function turns into exceptions.
void Check(int r, const char* what) {
  if (r < 0) throw std::runtime_error(std::string(what) + " failed: " + std::to_string(-r));
}

}  // namespace

PrivateBus::PrivateBus() {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  char* const argv[] = {const_cast<char*>("dbus-daemon"),     const_cast<char*>("--session"),
                        const_cast<char*>("--nofork"),        const_cast<char*>("--nopidfile"),
                        const_cast<char*>("--print-address"), nullptr};
  const int spawned = posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the write end still open here, the read loop would never see the end of input if the
  // daemon died.
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    throw std::runtime_error("dbus-daemon cannot be started");
  }
  // The daemon prints its address on one line once it listens.
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') address_ += c;
  close(out[0]);
  if (address_.empty()) {
    // A constructor that throws runs no destructor, so the daemon is stopped by hand.
    Stop();
    throw std::runtime_error("dbus-daemon did not start");
  }
}

PrivateBus::~PrivateBus() {
  Stop();
}

void PrivateBus::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  // Makes a second call do nothing, so a reused pid is not signalled.
  pid_ = -1;
}

void PrivateBus::SendAsAnyone(bool going_to_sleep) const {
  const std::string command =
      "dbus-send --bus='" + address_ +
      "' --type=signal /org/freedesktop/login1 org.freedesktop.login1.Manager.PrepareForSleep "
      "boolean:" +
      (going_to_sleep ? "true" : "false");
  if (std::system(command.c_str()) != 0) throw std::runtime_error("dbus-send failed");
}

LogindStandIn::LogindStandIn(const PrivateBus& bus) {
  Check(sd_bus_new(&bus_), "sd_bus_new");
  Check(sd_bus_set_address(bus_, bus.Address().c_str()), "sd_bus_set_address");
  // Makes sd-bus greet the bus daemon, without which the connection gets no unique name and cannot
  // request another.
  Check(sd_bus_set_bus_client(bus_, 1), "sd_bus_set_bus_client");
  Check(sd_bus_start(bus_), "sd_bus_start");
  Check(sd_bus_request_name(bus_, "org.freedesktop.login1", 0), "sd_bus_request_name");
}

LogindStandIn::~LogindStandIn() {
  sd_bus_flush_close_unref(bus_);
}

void LogindStandIn::PrepareForSleep(bool going_to_sleep) {
  Check(sd_bus_emit_signal(bus_, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                           "PrepareForSleep", "b", static_cast<int>(going_to_sleep)),
        "sd_bus_emit_signal");
  // Emitting may only queue the signal, and no event loop runs here to send it later.
  Check(sd_bus_flush(bus_), "sd_bus_flush");
}

}  // namespace korvel::test
