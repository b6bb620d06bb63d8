// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/SocketOptions.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

namespace korvel {
namespace {

void Set(int fd, int level, int name, int value, std::error_code& first_error) {
  if (setsockopt(fd, level, name, &value, sizeof value) == 0 || first_error) return;
  first_error = std::error_code(errno, std::system_category());
}

}  // namespace

std::error_code DetectDeadLink(int fd, const DeadLinkTimings& timings) {
  std::error_code error;
  Set(fd, SOL_SOCKET, SO_KEEPALIVE, 1, error);
  Set(fd, IPPROTO_TCP, TCP_KEEPIDLE, static_cast<int>(timings.idle.count()), error);
  Set(fd, IPPROTO_TCP, TCP_KEEPINTVL, static_cast<int>(timings.interval.count()), error);
  Set(fd, IPPROTO_TCP, TCP_KEEPCNT, timings.probes, error);
  Set(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, static_cast<int>(timings.unacknowledged.count()), error);
  return error;
}

std::optional<std::chrono::milliseconds> SincePeerHeard(int fd) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return std::nullopt;
  // A shorter answer (qemu-user gives only an int's worth) leaves the times at 0, which would
  // read as heard just now.
  if (length < offsetof(tcp_info, tcpi_last_ack_recv) + sizeof info.tcpi_last_ack_recv)
    return std::nullopt;
  return std::chrono::milliseconds(std::min(info.tcpi_last_data_recv, info.tcpi_last_ack_recv));
}

}  // namespace korvel
