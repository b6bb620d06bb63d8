// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The message envelope: the device's own calls and their answers, the dispatcher of the texts
// the gateway sends, and the answers to the gateway's calls.
//
// Everything here runs on the main thread, except the handlers routed to the worker: those run
// on the worker thread one at a time, in arrival order, build their answer text there and hand
// it back to the main thread to be sent. A streamed result (JSONValue::Streamed, a large file)
// is written into a StreamedText instead, which the main thread hands to the connection once
// its first piece is ready, while the worker goes on writing. Messages long enough to take a while
// to parse are parsed on the worker too; the messages after one of them wait until it has been
// routed, so routing keeps the order of arrival.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/JSONValue.h"
#include "platform/MainThread.h"
#include "protocol/CallWorker.h"
#include "protocol/PendingCalls.h"
#include "protocol/ReceivedContent.h"
#include "protocol/Router.h"
#include "protocol/StreamedText.h"

namespace korvel {

// The text of an answer: {"callId", "answer", "results": {"success", "message", "results"?,
// "extraParams"?}, "success"}. A value that cannot be put in gives the outer "success" false
// and a "message" instead of the inner object.
std::string AnswerText(std::int32_t call_id, std::string_view answer, bool success,
                       const std::string& message, std::optional<JSONValue> results = std::nullopt,
                       std::optional<JSONValue> extra_params = std::nullopt);

// The failure that answers a message past the bound on messages (MessageReader::kMaxText); it
// names the bound.
std::string OversizedFailure();

class Dispatcher {
 public:
  // Sends one text on the connection (on the main thread).
  using Send = std::function<void(std::string text)>;
  // Raises the log event (on the main thread).
  using Log = std::function<void(const std::string& text)>;
  // Sends one text still being written (on the main thread); `summary` is the answer's text
  // with its long value replaced by that value's summary.
  using SendStream =
      std::function<void(std::shared_ptr<StreamedText> text, const std::string& summary)>;

  // The pieces of a streamed answer handed over, in bytes at least.
  static constexpr std::size_t kStreamPiece = 256 * 1024;

  // Messages at least this long are parsed on the worker.
  static constexpr std::size_t kLargeMessage = 1024 * 1024;

  Dispatcher(IMainThread& main_thread, const Router& router, Send send, Log log);
  // Abandons the calls in progress; the worker finishes the one it runs and sends nothing.
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Lets streamed results go out while they are written; without it they are written whole.
  void SetStreamSender(SendStream send_stream) { send_stream_ = std::move(send_stream); }

  // Handles one text received from the gateway, with its content when that was taken out of it
  // while it arrived.
  void Receive(std::string text, std::shared_ptr<ReceivedContent> content = nullptr);
  // Handles a text received past the bound on messages, dropped as it arrived, of which only
  // `outline` is left (OversizedMessage::Outline): a call is answered with the bound's failure
  // (OversizedFailure), and an answer to a call of the device's own reaches its callback as
  // that failure.
  void ReceiveOversized(std::string outline);

  // Registers a call of the device's own under the next call number, then sends it. `build`
  // makes the call's text from the number; returns that number.
  std::int32_t SendCall(const std::string& call_name, AnswerHandler on_answer,
                        const std::function<std::string(std::int32_t)>& build);

  // Builds the answer to a call and sends it.
  void SendAnswer(std::int32_t call_id, const std::string& answer, bool success,
                  const std::string& message, std::optional<JSONValue> results = std::nullopt,
                  std::optional<JSONValue> extra_params = std::nullopt);

  // The connection the received messages came on has ended: their answers are not sent, and
  // calls still queued for the worker are skipped.
  void ConnectionEnded();

  // Releases the pending calls without invoking their callbacks.
  void ClearPendingCalls() { pending_.Clear(); }

  // Whether received messages are still being parsed, waiting, or answered on the worker.
  bool Busy() const { return in_worker_ > 0 || !held_.empty(); }

 private:
  void RouteHeld();
  void RouteOversized(const std::string& outline);
  void ParseOnWorker(std::shared_ptr<const std::string> text,
                     std::shared_ptr<ReceivedContent> content);
  // Sends a text, and gives up silently when the connection cannot take it.
  void SendQuietly(std::string text);
  void Route(const std::shared_ptr<const std::string>& text, std::optional<JSONValue> message,
             std::shared_ptr<ReceivedContent> content = nullptr);
  void DispatchAnswer(const JSONValue& message);
  void DispatchCall(const std::shared_ptr<const std::string>& text, JSONValue message,
                    std::shared_ptr<ReceivedContent> content);
  void RunOnWorker(const korvel::Route& route, std::int32_t call_id, std::string call_name,
                   std::shared_ptr<const std::string> text,
                   std::shared_ptr<const JSONValue> message,
                   std::shared_ptr<ReceivedContent> content);
  // Hands a text made on the worker to the main thread, which sends it unless the connection
  // it answers has ended meanwhile.
  void SendFromWorker(std::string text, std::uint64_t connection);
  // Writes a streamed result's answer on the worker; see the .cpp.
  std::string StreamAnswer(std::int32_t call_id, const std::string& call_name, CallResult result,
                           std::uint64_t connection, const std::function<bool()>& abandoned);
  // Has the main thread hand a streamed answer to the connection, unless it has ended.
  void HandOverStream(std::shared_ptr<StreamedText> stream, std::string summary,
                      std::uint64_t connection);
  std::function<void(std::string)> WorkerLog();

  IMainThread& main_thread_;
  const Router& router_;
  Send send_;
  SendStream send_stream_;
  Log log_;

  std::int32_t seq_call_id_ = 0;
  PendingCalls pending_;

  // Received texts not routed yet: they wait behind a message being parsed on the worker.
  struct Received {
    std::string text;
    std::shared_ptr<ReceivedContent> content;
    bool oversized = false;  // `text` is the outline of a message that was dropped
  };
  std::deque<Received> held_;
  bool parsing_ = false;
  // Tasks given to the worker whose outcome has not come back to the main thread.
  int in_worker_ = 0;
  // Counts the ends of connections; work started for an older value answers nobody.
  std::atomic<std::uint64_t> connection_{0};

  // Expires with the dispatcher: work queued to the main thread checks it first.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
  // Last, so that it stops before anything its tasks use.
  CallWorker worker_;
};

}  // namespace korvel
