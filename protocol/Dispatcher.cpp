// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "protocol/Dispatcher.h"

#include <charconv>
#include <utility>

#include "base/Errors.h"
#include "base/JSONEscape.h"
#include "base/JsonAccess.h"
#include "base/LargeBuffer.h"
#include "protocol/MessageReader.h"

namespace korvel {
namespace {

// The call number of a message: the text value of `callId` as a whole 32-bit number.
std::int32_t ReadCallID(const JSONValue& message) {
  const std::string text = GetValueStr(&message, "callId", "", false);
  std::int32_t value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+' && last - first > 1 && first[1] != '-') ++first;
  const auto [end, ec] = std::from_chars(first, last, value);
  if (first == last || ec != std::errc() || end != last)
    throw EConvertError("'" + text + "' n'est pas une valeur entière correcte");
  return value;
}

// The answer to a text that is not JSON, which quotes the whole text. Written in one pass into
// one buffer whose room is taken once: the text may be as large as the biggest message the
// gateway sends, and a buffer that grows while it fills would hold it two or three times.
std::string InvalidMessageAnswer(std::string_view text) {
  constexpr std::string_view kHead =
      R"({"callId":0,"answer":"","results":{"success":false,"message":")";
  constexpr std::string_view kMessage = "Exception [Exception] : Message JSON non valide: ";
  constexpr std::string_view kTail = R"("},"success":true})";
  constexpr std::size_t kEscapeRoom = 16;
  std::string out;
  ReserveLarge(out, kHead.size() + EscapedSizeBound(kMessage) + EscapedSizeBound(text) +
                        kTail.size() + kEscapeRoom);
  out += kHead;
  AppendEscaped(kMessage, out);
  AppendEscaped(text, out);
  out += kTail;
  return out;
}

// A received text that is not JSON; its answer is built apart (see InvalidMessageAnswer).
struct InvalidMessage {};

// Stops writing a streamed answer that nobody will send.
struct StreamAbandoned {};

JSONValue AnswerValue(std::int32_t call_id, std::string_view answer, bool success,
                      const std::string& message, std::optional<JSONValue> results,
                      std::optional<JSONValue> extra_params = std::nullopt) {
  JSONValue outer = JSONValue::Object();
  try {
    JSONValue inner = JSONValue::Object();
    AddPairInt(outer, "callId", call_id);
    outer.AddPair("answer", std::string(answer));
    AddPairBool(inner, "success", success);
    inner.AddPair("message", message);
    if (results) inner.AddPair("results", std::move(*results));
    if (extra_params) inner.AddPair("extraParams", std::move(*extra_params));
    outer.AddPair("results", std::move(inner));
    AddPairBool(outer, "success", true);
  } catch (const std::exception& e) {
    AddPairBool(outer, "success", false);
    outer.AddPair("message", ParenthesizedErrorText(e));
  }
  return outer;
}

}  // namespace

std::string AnswerText(std::int32_t call_id, std::string_view answer, bool success,
                       const std::string& message, std::optional<JSONValue> results,
                       std::optional<JSONValue> extra_params) {
  return ToASCIIJSON(
      AnswerValue(call_id, answer, success, message, std::move(results), std::move(extra_params)));
}

std::string OversizedFailure() {
  return BracketedErrorText(EWSCException(MessageReader::TooLargeText()));
}

Dispatcher::Dispatcher(IMainThread& main_thread, const Router& router, Send send, Log log)
    : main_thread_(main_thread), router_(router), send_(std::move(send)), log_(std::move(log)) {}

Dispatcher::~Dispatcher() {
  ++connection_;
}

std::int32_t Dispatcher::SendCall(const std::string& call_name, AnswerHandler on_answer,
                                  const std::function<std::string(std::int32_t)>& build) {
  const std::int32_t id = ++seq_call_id_;
  std::string text = build(id);
  // Registered before it is written, so that an answer arriving at once finds its entry.
  pending_.Add(id, call_name, std::move(on_answer));
  send_(std::move(text));
  return id;
}

void Dispatcher::SendAnswer(std::int32_t call_id, const std::string& answer, bool success,
                            const std::string& message, std::optional<JSONValue> results,
                            std::optional<JSONValue> extra_params) {
  send_(AnswerText(call_id, answer, success, message, std::move(results), std::move(extra_params)));
}

void Dispatcher::ConnectionEnded() {
  ++connection_;
  held_.clear();
}

void Dispatcher::Receive(std::string text, std::shared_ptr<ReceivedContent> content) {
  held_.push_back({std::move(text), std::move(content)});
  RouteHeld();
}

void Dispatcher::ReceiveOversized(std::string outline) {
  held_.push_back({std::move(outline), nullptr, true});
  RouteHeld();
}

void Dispatcher::RouteHeld() {
  const std::weak_ptr<const bool> alive = alive_;
  while (!parsing_ && !held_.empty()) {
    auto text = std::make_shared<const std::string>(std::move(held_.front().text));
    std::shared_ptr<ReceivedContent> content = std::move(held_.front().content);
    const bool oversized = held_.front().oversized;
    held_.pop_front();
    if (oversized) {
      RouteOversized(*text);
      if (alive.expired()) return;
      continue;
    }
    if (text->size() >= kLargeMessage) {
      ParseOnWorker(std::move(text), std::move(content));
      return;
    }
    Route(text, JSONValue::Parse(*text), std::move(content));
    // A callback may have ended the owner.
    if (alive.expired()) return;
  }
}

void Dispatcher::ParseOnWorker(std::shared_ptr<const std::string> text,
                               std::shared_ptr<ReceivedContent> content) {
  parsing_ = true;
  ++in_worker_;
  const std::uint64_t connection = connection_;
  worker_.Post([this, text = std::move(text), content = std::move(content), connection]() mutable {
    auto message = std::make_shared<std::optional<JSONValue>>(JSONValue::Parse(*text));
    auto invalid_answer = std::make_shared<std::string>();
    if (!*message) {
      // Built here, not on the main thread: it is as long as the message, which can go now.
      *invalid_answer = InvalidMessageAnswer(*text);
      text.reset();
    }
    main_thread_.Post([this, alive = std::weak_ptr<const bool>(alive_), text = std::move(text),
                       message = std::move(message), invalid_answer, content = std::move(content),
                       connection]() mutable {
      if (alive.expired()) return;
      --in_worker_;
      parsing_ = false;
      if (connection == connection_) {
        if (*message) {
          Route(text, std::move(*message), std::move(content));
        } else {
          SendQuietly(std::move(*invalid_answer));
        }
      }
      if (!alive.expired()) RouteHeld();
    });
  });
}

void Dispatcher::SendQuietly(std::string text) {
  try {
    send_(std::move(text));
  } catch (const std::exception&) {
    // Nothing more can be said to a gateway we cannot write to; the next message goes on.
  }
}

void Dispatcher::Route(const std::shared_ptr<const std::string>& text,
                       std::optional<JSONValue> message, std::shared_ptr<ReceivedContent> content) {
  try {
    if (!message) throw InvalidMessage();
    if (!message->IsObject()) throw EInvalidCast("Transtypage de classe incorrect");
    if (message->Find("answer") != nullptr) {
      DispatchAnswer(*message);
    } else if (message->Find("call") != nullptr) {
      DispatchCall(text, std::move(*message), std::move(content));
    }
  } catch (const InvalidMessage&) {
    SendQuietly(InvalidMessageAnswer(*text));
  } catch (const std::exception& e) {
    SendQuietly(AnswerText(0, "", false, BracketedErrorText(e)));
  }
}

// Only the members that say what the message was are left of it: its call is answered as one
// that failed, with its number and name. When they cannot be told (they were not there, or
// not short), the message is answered as one whose call cannot be read: number 0, no name.
void Dispatcher::RouteOversized(const std::string& outline) {
  const std::string failure = OversizedFailure();
  try {
    const std::optional<JSONValue> message = JSONValue::Parse(outline);
    if (message && message->Find("answer") != nullptr) {
      const std::int32_t id = ReadCallID(*message);
      std::optional<AnswerHandler> on_answer = pending_.Take(id, message->Find("answer")->Text());
      if (on_answer) (*on_answer)(false, failure);
      return;
    }
    if (message && message->Find("call") != nullptr) {
      const std::string name = message->Find("call")->Text();
      const std::int32_t id = ReadCallID(*message);
      const korvel::Route* route = router_.Find(name);
      const bool with_results = route != nullptr && route->failure_has_results;
      SendQuietly(AnswerText(id, name, false, failure,
                             with_results ? std::optional(JSONValue::Object()) : std::nullopt));
      return;
    }
  } catch (const std::exception&) {
    // A number that cannot be read: answered below.
  }
  SendQuietly(AnswerText(0, "", false, failure));
}

void Dispatcher::DispatchAnswer(const JSONValue& message) {
  const std::int32_t id = ReadCallID(message);
  std::optional<AnswerHandler> on_answer = pending_.Take(id, message.Find("answer")->Text());
  if (!on_answer) return;

  bool success = false;
  std::string text;
  if (const JSONValue* results = message.Find("results")) {
    if (!results->IsObject()) throw EInvalidCast("Transtypage de classe incorrect");
    const JSONValue* flag = results->Find("success");
    success = flag != nullptr && flag->Type() == JSONType::True;
    if (const JSONValue* m = results->Find("message")) {
      text = m->Text();
    } else {
      text = success ? "OK" : "ERREUR : <erreur inconnue>";
    }
  } else {
    text = "Erreur JSON : \"params\" non transmis";
  }
  (*on_answer)(success, text);
}

void Dispatcher::DispatchCall(const std::shared_ptr<const std::string>& text, JSONValue message,
                              std::shared_ptr<ReceivedContent> content) {
  std::string name = message.Find("call")->Text();
  const std::int32_t id = ReadCallID(message);
  const korvel::Route* route = router_.Find(name);
  if (route == nullptr) {
    SendAnswer(id, name, false, "fonction non supportée");
    return;
  }
  // A content that comes with a call that takes none was not received: its message went past
  // the bound, and only its beginning is left, which the call's handler must not act on.
  if (content != nullptr && !route->open_content) {
    SendAnswer(id, name, false, OversizedFailure(),
               route->failure_has_results ? std::optional(JSONValue::Object()) : std::nullopt);
    return;
  }
  if (route->thread == CallThread::Worker) {
    RunOnWorker(*route, id, std::move(name), text,
                std::make_shared<const JSONValue>(std::move(message)), std::move(content));
    return;
  }
  CallRequest request{id, name, message.Find("params"), log_, [] { return false; }, content.get()};
  std::string answer;
  try {
    CallResult result = route->handler(request);
    answer = AnswerText(id, name, result.success, result.message, std::move(result.results));
  } catch (const std::exception& e) {
    answer =
        AnswerText(id, name, false, BracketedErrorText(e),
                   route->failure_has_results ? std::optional(JSONValue::Object()) : std::nullopt);
  }
  send_(std::move(answer));
}

void Dispatcher::RunOnWorker(const korvel::Route& route, std::int32_t call_id,
                             std::string call_name, std::shared_ptr<const std::string> text,
                             std::shared_ptr<const JSONValue> message,
                             std::shared_ptr<ReceivedContent> content) {
  ++in_worker_;
  const std::uint64_t connection = connection_;
  worker_.Post([this, &route, call_id, call_name = std::move(call_name), text = std::move(text),
                message = std::move(message), content = std::move(content), connection]() mutable {
    const auto abandoned = [this, connection] { return connection != connection_; };
    std::string answer;
    if (!abandoned()) {
      const CallRequest request{call_id,     call_name, message->Find("params"),
                                WorkerLog(), abandoned, content.get()};
      // A result written while the answer is built (a file's content) may still fail; it is
      // then answered as a failure like the rest.
      try {
        CallResult result = route.handler(request);
        if (send_stream_ && result.results && result.results->IsStreamed()) {
          answer = StreamAnswer(call_id, call_name, std::move(result), connection, abandoned);
        } else {
          answer = AnswerText(call_id, call_name, result.success, result.message,
                              std::move(result.results));
        }
      } catch (const std::exception& e) {
        answer = AnswerText(
            call_id, call_name, false, BracketedErrorText(e),
            route.failure_has_results ? std::optional(JSONValue::Object()) : std::nullopt);
      }
    }
    // The received message may be large: it goes before the answer is handed over.
    message.reset();
    text.reset();
    content.reset();
    SendFromWorker(std::move(answer), connection);
  });
}

void Dispatcher::SendFromWorker(std::string text, std::uint64_t connection) {
  auto shared = std::make_shared<std::string>(std::move(text));
  main_thread_.Post([this, alive = std::weak_ptr<const bool>(alive_), shared, connection] {
    if (alive.expired()) return;
    --in_worker_;
    if (connection == connection_ && !shared->empty()) SendQuietly(std::move(*shared));
  });
}

// The answer is handed over once its first piece is ready, so that a failure before that (a
// file that cannot be read at all) is still answered as a failure: it is thrown, and a text
// that turned out short is returned whole, to be sent as any other. Once handed over, the
// text is finished here and nothing is returned; a failure then fails the text, which ends
// the connection rather than let a cut answer pass for a whole one.
std::string Dispatcher::StreamAnswer(std::int32_t call_id, const std::string& call_name,
                                     CallResult result, std::uint64_t connection,
                                     const std::function<bool()>& abandoned) {
  std::string summary = AnswerText(call_id, call_name, result.success, result.message,
                                   JSONValue::String(result.results->Text()));
  auto stream = std::make_shared<StreamedText>();
  bool handed_over = false;
  const JSONValue::Drain drain = [&](std::string& out) {
    if (out.size() < kStreamPiece) return;
    if (!handed_over) {
      handed_over = true;
      HandOverStream(stream, std::move(summary), connection);
    }
    std::string next = stream->Spare();
    if (next.capacity() == 0) next.reserve(2 * kStreamPiece);
    if (!stream->Push(std::exchange(out, std::move(next)), abandoned)) throw StreamAbandoned();
  };
  std::string out;
  try {
    AnswerValue(call_id, call_name, result.success, result.message, std::move(result.results))
        .WriteASCII(out, drain);
  } catch (const StreamAbandoned&) {
    return {};
  } catch (...) {
    if (!handed_over) throw;
    stream->Fail();
    return {};
  }
  if (!handed_over) return out;
  if (stream->Push(std::move(out), abandoned)) stream->Finish();
  return {};
}

void Dispatcher::HandOverStream(std::shared_ptr<StreamedText> stream, std::string summary,
                                std::uint64_t connection) {
  main_thread_.Post([this, alive = std::weak_ptr<const bool>(alive_), stream = std::move(stream),
                     summary = std::move(summary), connection] {
    if (alive.expired() || connection != connection_) return stream->Cancel();
    try {
      send_stream_(stream, summary);
    } catch (const std::exception&) {
      stream->Cancel();
    }
  });
}

std::function<void(std::string)> Dispatcher::WorkerLog() {
  return [this, alive = std::weak_ptr<const bool>(alive_)](std::string text) {
    main_thread_.Post([this, alive, text = std::move(text)] {
      if (!alive.expired()) log_(text);
    });
  };
}

}  // namespace korvel
