// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/PrivateNetwork.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>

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

bool PrivateNetwork::MakeTable() {
  // On the loopback both directions pass the output hook.
  if (!table_) {
    table_ = Run("nft add table inet korvel_test") &&
             Run("nft add chain inet korvel_test out '{ type filter hook output priority 0; }'");
  }
  return table_;
}

bool PrivateNetwork::DropTcpPort(std::uint16_t port) {
  if (!entered_ || !MakeTable()) return false;
  const std::string p = std::to_string(port);
  return Run("nft add rule inet korvel_test out tcp sport " + p + " drop") &&
         Run("nft add rule inet korvel_test out tcp dport " + p + " drop");
}

bool PrivateNetwork::AddAddress(const std::string& address) {
  if (!entered_) return false;
  // On the loopback: every kernel has it (a dummy interface needs a module). Without duplicate
  // address detection an IPv6 address is usable at once.
  const bool v6 = address.find(':') != std::string::npos;
  return Run("ip addr add " + address + " dev lo" + (v6 ? " nodad" : ""));
}

bool PrivateNetwork::DropTcpTo(const std::string& address) {
  if (!entered_ || !MakeTable()) return false;
  const char* family = address.find(':') != std::string::npos ? "ip6" : "ip";
  return Run(std::string("nft add rule inet korvel_test out ") + family + " daddr " + address +
             " meta l4proto tcp counter drop");
}

std::uint64_t PrivateNetwork::DroppedTo() const {
  if (!table_) return 0;
  FILE* out = popen("nft list chain inet korvel_test out 2>/dev/null", "r");
  if (out == nullptr) return 0;
  std::string listing;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, out)) > 0;) listing.append(buffer, n);
  pclose(out);
  std::uint64_t packets = 0;
  const std::regex counter("counter packets ([0-9]+)");
  for (std::sregex_iterator it(listing.begin(), listing.end(), counter), end; it != end; ++it)
    packets += std::stoull((*it)[1].str());
  return packets;
}

}  // namespace korvel::test
