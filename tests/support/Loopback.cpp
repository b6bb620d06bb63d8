// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvel::test {

// Lets the kernel pick a port by binding to port 0 and reads the number back with getsockname.
// BindLoopback leaves the socket open for the caller to close; FreeLoopbackPort closes it at once
// and keeps only the number.
LoopbackSocket BindLoopback() {
  LoopbackSocket bound;
  bound.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bound.fd < 0 || bind(bound.fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      getsockname(bound.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (bound.fd >= 0) close(bound.fd);
    return {};
  }
  bound.port = ntohs(address.sin_port);
  return bound;
}

std::uint16_t FreeLoopbackPort() {
  const LoopbackSocket bound = BindLoopback();
  // When binding failed, fd is -1 and the result is port 0.
  if (bound.fd >= 0) close(bound.fd);
  return bound.port;
}

}  // namespace korvel::test
