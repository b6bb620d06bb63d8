// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/PrivateNetwork.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace korvel::test {
namespace {

// Runs a command in the calling thread's namespace (a child starts in its parent thread's).
bool Run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

PrivateNetwork::PrivateNetwork() {
  original_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  if (original_ < 0) {
    why_ = std::string("no namespace file: ") + std::strerror(errno);
    return;
  }
  if (unshare(CLONE_NEWNET) != 0) {
    why_ = std::string("a network namespace cannot be made here: ") + std::strerror(errno);
    return;
  }
  entered_ = true;
  if (!Run("ip link set lo up")) why_ = "the loopback cannot be brought up (ip from iproute2)";
}

PrivateNetwork::~PrivateNetwork() {
  if (entered_) setns(original_, CLONE_NEWNET);
  if (original_ >= 0) close(original_);
}

bool PrivateNetwork::DropTcpPort(std::uint16_t port) {
  if (!entered_) return false;
  // On the loopback both directions pass the output hook.
  if (!table_) {
    table_ = Run("nft add table inet korvel_test") &&
             Run("nft add chain inet korvel_test out '{ type filter hook output priority 0; }'");
    if (!table_) return false;
  }
  const std::string p = std::to_string(port);
  return Run("nft add rule inet korvel_test out tcp sport " + p + " drop") &&
         Run("nft add rule inet korvel_test out tcp dport " + p + " drop");
}

}  // namespace korvel::test
