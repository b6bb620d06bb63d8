// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// TCP settings that make a connected socket notice a peer that went away without a word
// (sleep, a change of network, a NAT entry dropped, a host lost), without sending anything
// new on the connection itself.

#include <chrono>
#include <optional>
#include <system_error>

namespace korvel {

// How soon TCP gives up on a peer that stopped answering. With the defaults a dead link is
// reported about a minute after the peer was last heard, whether the link was idle or had data
// waiting for an acknowledgement.
struct DeadLinkTimings {
  // An idle connection is probed after `idle` without traffic, then every `interval`.
  std::chrono::seconds idle{30};
  std::chrono::seconds interval{10};
  // Unanswered probes that end the connection (where `unacknowledged` does not decide first).
  int probes = 3;
  // The connection ends when data sent, a probe included, stays unacknowledged this long. On
  // Linux this also decides when probing gives up, in place of `probes`.
  std::chrono::milliseconds unacknowledged{60000};
};

// Turns on keepalive probes and the timeout on unacknowledged data for the connected TCP
// socket `fd`. Returns the first setting the system refused; the others are still applied.
std::error_code DetectDeadLink(int fd, const DeadLinkTimings& timings);

// How long ago the peer of the connected TCP socket `fd` was last heard from: data or an
// acknowledgement of ours received. Nothing when the system does not tell.
std::optional<std::chrono::milliseconds> SincePeerHeard(int fd);

}  // namespace korvel
