// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "protocol/AddressRace.h"

#include <algorithm>
#include <boost/asio/error.hpp>
#include <boost/asio/steady_timer.hpp>

#include "protocol/NetworkErrorText.h"

namespace korvel {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// Runs one race from name lookup to a single outcome. Resolve leads to OnResolved, which fixes the
// order of addresses and starts the first; StartNext then gives each its own socket and deadline,
// while the stagger timer or a failure in OnAttempt brings in the next. Both success and failure
// go through Finish, which stops whatever is left. The pending handlers own the state through
// shared pointers and share its counters without a lock, so they must not run concurrently.
struct AddressRace::State : std::enable_shared_from_this<State> {
  State(const asio::any_io_executor& executor, const std::string& host_, std::uint16_t port_,
        std::chrono::milliseconds per_address_, Done done_)
      : resolver(executor),
        stagger(executor),
        host(host_),
        port(port_),
        per_address(per_address_),
        done(std::move(done_)) {}

  // One address being connected to, with its own deadline.
  struct Attempt {
    explicit Attempt(const asio::any_io_executor& executor)
        : socket(executor), deadline(executor) {}
    tcp::socket socket;
    asio::steady_timer deadline;
    bool timed_out = false;
  };

  // Kept out of the constructor because shared_from_this() needs a shared_ptr that already owns
  // the object.
  void Resolve() {
    resolver.async_resolve(host, std::to_string(port), tcp::resolver::numeric_service,
                           [self = shared_from_this()](const error_code& ec,
                                                       const tcp::resolver::results_type& found) {
                             self->OnResolved(ec, found);
                           });
  }

  void OnResolved(const error_code& ec, const tcp::resolver::results_type& found) {
    // Cancelling cannot recall a handler already queued with its result, so the flag has to be
    // tested as well.
    if (finished) return;
    std::vector<tcp::endpoint> endpoints;
    for (const auto& entry : found) endpoints.push_back(entry.endpoint());
    if (ec || endpoints.empty()) {
      return Finish(tcp::socket(resolver.get_executor()),
                    "Résolution du nom " + host +
                        " impossible : " + NetworkErrorText(ec ? ec : asio::error::host_not_found));
    }
    order = Interleaved(endpoints);
    StartNext();
  }

  // Starts connecting to the next address, and the one after it in kAttemptDelay unless an
  // attempt ends first.
  void StartNext() {
    // Requires next < order.size(). The same index serves order and attempts, since both advance
    // together.
    const std::size_t index = next++;
    attempts.push_back(std::make_unique<Attempt>(resolver.get_executor()));
    Attempt& attempt = *attempts.back();
    attempt.deadline.expires_after(per_address);
    attempt.deadline.async_wait([self = shared_from_this(), index](const error_code& ec) {
      if (ec || self->finished) return;
      Attempt& late = *self->attempts[index];
      // Set before the close, which ends the connect with an abort error: OnAttempt then reports a
      // timeout instead. It also rejects a connect that succeeded with its handler still queued.
      late.timed_out = true;
      error_code ignored;
      late.socket.close(ignored);
    });
    // Opens the socket for the address's family; a failure to open comes as the outcome.
    attempt.socket.async_connect(
        order[index],
        [self = shared_from_this(), index](const error_code& ec) { self->OnAttempt(index, ec); });
    if (next < order.size()) {
      const std::uint64_t armed = ++stagger_armed;
      stagger.expires_after(kAttemptDelay);
      stagger.async_wait([self = shared_from_this(), armed](const error_code& ec) {
        if (!ec && !self->finished && armed == self->stagger_armed) self->StartNext();
      });
    }
  }

  void OnAttempt(std::size_t index, const error_code& ec) {
    if (finished) return;
    Attempt& attempt = *attempts[index];
    attempt.deadline.cancel();
    if (!ec && !attempt.timed_out) return Finish(std::move(attempt.socket), {});
    last_error = attempt.timed_out ? error_code(asio::error::timed_out) : ec;
    error_code ignored;
    attempt.socket.close(ignored);
    // Compared with all addresses, not just those started: with three addresses and two failures,
    // the race still waits for the third.
    if (++failed == order.size()) {
      return Finish(tcp::socket(resolver.get_executor()),
                    "Connexion à " + host + ":" + std::to_string(port) +
                        " impossible : " + NetworkErrorText(last_error));
    }
    // No need to wait for the delay: the address that failed is out of the race.
    if (next < order.size()) {
      // Makes an expired wait whose handler is already queued stale. With two addresses, the first
      // failure raises 1 to 2 and starts the last address; the old handler, holding 1, would
      // otherwise call StartNext again and read order[2], past the end.
      ++stagger_armed;
      stagger.cancel();
      StartNext();
    }
  }

  void Finish(tcp::socket socket, const std::string& error) {
    // Taken out first because Stop clears done. The winning socket was moved into the parameter,
    // so Stop does not close it.
    Done finish = std::move(done);
    Stop();
    if (finish) finish(std::move(socket), error);
  }

  void Stop() {
    finished = true;
    // Releases what the callback captured, which breaks the ownership cycle when its owner also
    // holds the race.
    done = nullptr;
    resolver.cancel();
    stagger.cancel();
    for (const auto& attempt : attempts) {
      attempt->deadline.cancel();
      error_code ignored;
      attempt->socket.close(ignored);
    }
  }

  tcp::resolver resolver;
  asio::steady_timer stagger;
  std::uint64_t stagger_armed = 0;  // the stagger's latest wait; earlier ones are stale
  const std::string host;
  const std::uint16_t port;
  const std::chrono::milliseconds per_address;
  Done done;
  std::vector<tcp::endpoint> order;
  std::vector<std::unique_ptr<Attempt>> attempts;  // one per address started, in order
  std::size_t next = 0;
  std::size_t failed = 0;
  error_code last_error;
  bool finished = false;
};

std::shared_ptr<AddressRace> AddressRace::Start(const asio::any_io_executor& executor,
                                                const std::string& host, std::uint16_t port,
                                                std::chrono::milliseconds per_address, Done done) {
  auto state = std::make_shared<State>(executor, host, port, per_address, std::move(done));
  state->Resolve();
  // Dropping the returned handle does not stop the race, as the pending handlers keep the state
  // alive; only Cancel does.
  return std::shared_ptr<AddressRace>(new AddressRace(std::move(state)));
}

void AddressRace::Cancel() {
  state_->Stop();
}

std::vector<tcp::endpoint> AddressRace::Interleaved(const std::vector<tcp::endpoint>& endpoints) {
  std::vector<tcp::endpoint> v6;
  std::vector<tcp::endpoint> v4;
  for (const tcp::endpoint& endpoint : endpoints) {
    (endpoint.address().is_v6() ? v6 : v4).push_back(endpoint);
  }
  std::vector<tcp::endpoint> order;
  order.reserve(endpoints.size());
  // Once one family runs out, the other continues alone: IPv6 a, b, c with IPv4 d gives a, d, b,
  // c.
  for (std::size_t i = 0; i < std::max(v6.size(), v4.size()); ++i) {
    if (i < v6.size()) order.push_back(v6[i]);
    if (i < v4.size()) order.push_back(v4[i]);
  }
  return order;
}

}  // namespace korvel
