// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A network namespace of the test's own, with its loopback up, entered by the calling thread:
// every socket that thread opens afterwards, and those of the threads it starts afterwards,
// live there. A packet filter inside it cuts chosen connections the way a lost peer does:
// packets vanish, nothing is reset. Leaving gives the namespace and its rules back to the
// kernel, which removes them with the last socket.

#include <cstdint>
#include <string>

namespace korvel::test {

class PrivateNetwork {
 public:
  // Enters a new namespace; when the system refuses, Ready() is false and Why() says why.
  PrivateNetwork();
  // Returns the calling thread to the namespace it came from.
  ~PrivateNetwork();
  PrivateNetwork(const PrivateNetwork&) = delete;
  PrivateNetwork& operator=(const PrivateNetwork&) = delete;

  bool Ready() const { return entered_ && why_.empty(); }
  const std::string& Why() const { return why_; }

  // Drops every TCP packet to or from the local port `port` from now on (nft); false when
  // the filter could not be set.
  bool DropTcpPort(std::uint16_t port);
  // Gives the namespace's loopback one more address (with its prefix: "10.77.0.1/24",
  // "fd77::1/64"), usable at once; false when it could not be added.
  bool AddAddress(const std::string& address);
  // Drops every TCP packet to `address` from now on, counting them; false when the filter
  // could not be set.
  bool DropTcpTo(const std::string& address);
  // How many packets DropTcpTo's rules have dropped so far.
  std::uint64_t DroppedTo() const;

 private:
  int original_ = -1;
  bool entered_ = false;
  bool table_ = false;

  bool MakeTable();
  std::string why_;
};

}  // namespace korvel::test
