// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AgentStatus.h"

#include <utility>

namespace korvel {
namespace {

// Runs `extra` after what `handler` already did.
template <typename... Args, typename Extra>
void After(std::function<void(Args...)>& handler, Extra extra) {
  // The old handler is moved into the new lambda before the assignment, so the chain calls the old
  // one and not itself. An empty slot is allowed: only `extra` runs then.
  handler = [first = std::move(handler), extra = std::move(extra)](Args... args) {
    if (first) first(args...);
    extra(args...);
  };
}

}  // namespace

// An example with both parts: "Non connecté – Déconnecté, code 5 ; nouvelle tentative dans 10 s".
// Without an error, the retry follows the dash directly.
std::string StatusLine(const AgentStatus& status, std::int32_t retry_in_s) {
  if (status.state != kStateNotConnected) return status.state;
  std::string line = status.state;
  if (!status.last_error.empty()) line += " – " + status.last_error;
  if (retry_in_s > 0)
    line += (status.last_error.empty() ? " – " : " ; ") + std::string("nouvelle tentative dans ") +
            std::to_string(retry_in_s) + " s";
  return line;
}

// Call this after ReportClientEvents, whose plain assignments would discard these handlers.
// `status` is held by reference and must outlive them.
void FollowClientState(GatewayClient& client, AgentStatus& status, std::function<void()> on_change,
                       std::function<void(std::int32_t)> on_countdown) {
  const auto enter = [&status, on_change](const char* state, const std::string* error) {
    // A repeated state with no error, or with the same one, does not run `on_change` again.
    if (status.state == state && (!error || *error == status.last_error)) return;
    // `since` moves only with the state, so a second, different error while not connected keeps
    // the time the disconnection began.
    if (status.state != state) {
      status.state = state;
      status.since = std::time(nullptr);
    }
    // Connecting passes no error, so the last one stays stored; StatusLine leaves it out until the
    // state is not connected again.
    if (error) status.last_error = *error;
    on_change();
  };
  After(client.OnBeforeConnect, [enter](GatewayClient&) { enter(kStateConnecting, nullptr); });
  After(client.OnConnect, [enter](GatewayClient&) { enter(kStateConnected, nullptr); });
  After(client.OnDisconnect, [enter](GatewayClient&, std::int32_t code) {
    const std::string reason = "Déconnecté, code " + std::to_string(code);
    enter(kStateNotConnected, &reason);
  });
  // Every error ends the connection or the attempt.
  After(client.OnError,
        [enter](GatewayClient&, const std::string& error) { enter(kStateNotConnected, &error); });
  After(client.OnException, [enter](GatewayClient&, const Exception& e) {
    const std::string reason = e.Message();
    enter(kStateNotConnected, &reason);
  });
  // The countdown leaves `status` untouched; the seconds go only to the callback.
  After(client.OnReconnectCountdown,
        [on_countdown = std::move(on_countdown)](GatewayClient&, std::int32_t seconds) {
          on_countdown(seconds);
        });
}

}  // namespace korvel
