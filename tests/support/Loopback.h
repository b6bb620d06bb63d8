// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Ports of the loopback (127.0.0.1) for tests that serve or refuse connections themselves.

#include <cstdint>

namespace korvel::test {

// A TCP socket bound to a free port of the loopback, not listening yet: the port stays the
// test's while the socket is open, and connections to it are refused until it listens.
// `fd` is -1 when no socket could be bound.
struct LoopbackSocket {
  int fd = -1;
  std::uint16_t port = 0;
};
LoopbackSocket BindLoopback();

// A port of the loopback that nothing listens on at the time of the call.
std::uint16_t FreeLoopbackPort();

}  // namespace korvel::test
