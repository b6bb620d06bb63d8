// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A TCP connection to a host by any of its addresses, raced as Happy Eyeballs v2 does
// (RFC 8305): the name is resolved for IPv6 and IPv4 at once, the addresses are tried in turn by
// family, IPv6 first, the next one 250 ms after the previous one unless that one has connected
// (at once when it has failed), the earlier ones keep running, and the first connection wins.
// One address that does not answer then costs a quarter of a second, not the whole attempt.
// Plain Asio, no Beast: runs on the executor it is given, which must be single-threaded.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvel {

class AddressRace {
 public:
  using tcp = boost::asio::ip::tcp;
  // How long an address may connect before the next one is tried beside it.
  static constexpr std::chrono::milliseconds kAttemptDelay{250};

  // The outcome of a race: see Start.
  using Done = std::function<void(tcp::socket socket, const std::string& error)>;

  // Resolves `host` and connects to `port` on one of its addresses, each given `per_address` to
  // connect. `done` runs once, on the executor, with the connected socket and an empty error,
  // or with a closed socket and the failure in French: "Résolution du nom HOST impossible : ..."
  // or "Connexion à HOST:PORT impossible : " and the reason the last address failed for.
  // Nothing runs once Cancel() has been called.
  static std::shared_ptr<AddressRace> Start(const boost::asio::any_io_executor& executor,
                                            const std::string& host, std::uint16_t port,
                                            std::chrono::milliseconds per_address, Done done);

  // Stops resolving and connecting: every socket of the race closes, `done` is not called.
  void Cancel();

  // The order the addresses are tried in: the resolver's order within each family, the families
  // taking turns, IPv6 first.
  static std::vector<tcp::endpoint> Interleaved(const std::vector<tcp::endpoint>& endpoints);

  struct State;

 private:
  explicit AddressRace(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace korvel
