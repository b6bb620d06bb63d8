// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The table of the calls this device answers: a call name leads to the handler that computes
// the call's result, and says on which thread it runs. Handlers are registered by the layers
// that own them (the file service, the SMS relay); the dispatcher answers each call once from
// what its handler returns or throws.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/JSONValue.h"
#include "platform/FileContents.h"
#include "protocol/ReceivedContent.h"

namespace korvel {

// One call of the gateway as its handler sees it. `params` is nullptr when absent.
struct CallRequest {
  std::int32_t id = 0;
  std::string_view name;
  const JSONValue* params = nullptr;
  // Raises the client's log event (on the main thread, in order with the answers).
  std::function<void(std::string text)> log;
  // True once nobody waits for the answer any more (the connection ended, the client is
  // going): a long handler may stop early.
  std::function<bool()> abandoned;
  // The call's `content` when it was taken out of the message while it arrived; `params` then
  // holds an empty string in its place. Null otherwise.
  ReceivedContent* content = nullptr;
};

// What a handler that did not throw answers.
struct CallResult {
  bool success = true;
  std::string message;
  std::optional<JSONValue> results;

  static CallResult Success(JSONValue results) { return {true, "", std::move(results)}; }
  static CallResult Failure(std::string message) { return {false, std::move(message), {}}; }
};

// Where a handler runs: the main thread, or the worker that takes the file service's calls one
// at a time, in arrival order, so that the disk never holds up the main thread.
enum class CallThread { Main, Worker };

struct Route {
  std::function<CallResult(const CallRequest&)> handler;
  CallThread thread = CallThread::Main;
  // A failure answer carries an empty object as its results (listings do, for their callers).
  bool failure_has_results = false;
  // Where a long `content` member of the call's `params` goes while the message arrives: a new
  // file beside its destination, or null to keep the content in the message. Runs on the
  // connection's thread, before the rest of the message is there.
  std::function<std::unique_ptr<FileBeside>(const JSONValue* params)> open_content;
};

class Router {
 public:
  void Register(std::string name, Route route);
  // The route of a call name, matched exactly; nullptr for a name nobody registered.
  const Route* Find(std::string_view name) const;
  // Where the long content of a call goes while it arrives, as its route says (open_content);
  // null when the route keeps it in the message. Safe on any thread once routes are registered.
  std::unique_ptr<FileBeside> OpenContent(const JSONValue& message) const;

 private:
  std::map<std::string, Route, std::less<>> routes_;
};

}  // namespace korvel
