// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/GioBuses.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace korvel {
namespace {

// Whether the bus's address is known without starting one: GIO would otherwise start a session
// bus of its own (dbus-launch) where an X display has none.
bool BusIsThere(GBusType type) {
  if (type == G_BUS_TYPE_SYSTEM) {
    return std::getenv("DBUS_SYSTEM_BUS_ADDRESS") != nullptr ||
           access("/run/dbus/system_bus_socket", F_OK) == 0;
  }
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime != nullptr && access((std::string(runtime) + "/bus").c_str(), F_OK) == 0;
}

}  // namespace

void KeepRunningWhenGioBusesClose() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const GBusType type : {G_BUS_TYPE_SYSTEM, G_BUS_TYPE_SESSION}) {
      if (!BusIsThere(type)) continue;
      GDBusConnection* bus = g_bus_get_sync(type, nullptr, nullptr);
      if (bus == nullptr) continue;
      g_dbus_connection_set_exit_on_close(bus, FALSE);
      g_object_unref(bus);
    }
  });
}

}  // namespace korvel
