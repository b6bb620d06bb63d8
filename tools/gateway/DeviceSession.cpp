// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "gateway/DeviceSession.h"

#include <boost/asio/post.hpp>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <span>
#include <stdexcept>
#include <utility>

#include "base/JSONValue.h"
#include "base/JsonAccess.h"
#include "gateway/GatewayState.h"

namespace korvel::gateway {

namespace {

// Sorts what a device sends into answers, logins and plain messages, and numbers the calls sent to
// it. ReadWindow picks where the next read lands (a streamed answer's room, the small head buffer
// or the gatherer) and Sort must then take those bytes by the same state, before the next
// ReadWindow. Whole texts end in Handle, which tries the waiting calls first, then `device.login`,
// and keeps the rest for the driver. Call state is touched on the gateway's thread, while login,
// open state and received texts are guarded by the gateway's mutex. Finish ends it all once.
std::string RawCallId(const JSONValue& message) {
  const JSONValue* id = message.Find("callId");
  return id == nullptr ? "0" : ToASCIIJSON(*id);
}

// Only the JSON literal true counts: text that does not parse, a missing member, 1 or "true" all
// mean refusal.
bool ResultsSucceed(const std::string& results) {
  const auto parsed = JSONValue::Parse(results);
  if (!parsed || !parsed->IsObject()) return false;
  const JSONValue* success = parsed->Find("success");
  return success != nullptr && success->Type() == JSONType::True;
}

}  // namespace

// `make` runs before this returns, on the caller's thread, so it may capture the caller's
// arguments by reference and its exceptions reach the caller. `expect` may run later and must own
// what it captures.
template <typename Make, typename Expect>
void DeviceSession::SendCall(Make make, Expect expect) {
  const std::int32_t id = ++gw_.last_call_id;
  auto send = [self = shared_from_this(), id, expect = std::move(expect),
               out = make(id)]() mutable {
    // The answer's place is set before the call is queued, so that no answer can come in
    // unexpected. The key is the number in decimal: call 12 waits under "12", which Handle looks
    // up through the answer's callId.
    expect(*self, std::to_string(id));
    self->Send(std::move(out));
  };
  // Called from an answer callback, the call goes out at once.
  if (gw_.io.get_executor().running_in_this_thread()) {
    send();
  } else {
    boost::asio::post(gw_.io, std::move(send));
  }
}

std::shared_future<std::string> DeviceSession::Call(const std::string& name,
                                                    const std::string& params_json) {
  // The promise is shared because std::function needs a callable it can copy, and a promise can
  // only be moved. Waiting on the future from the gateway's thread would block the very thread
  // that delivers the answer.
  auto answer = std::make_shared<std::promise<std::string>>();
  std::shared_future<std::string> future = answer->get_future().share();
  CallThen(name, params_json, [answer](std::optional<std::string> text) {
    if (text) {
      answer->set_value(std::move(*text));
    } else {
      answer->set_exception(std::make_exception_ptr(std::runtime_error("device disconnected")));
    }
  });
  return future;
}

void DeviceSession::CallThen(const std::string& name, const std::string& params_json,
                             std::function<void(std::optional<std::string>)> on_answer) {
  SendCall([&](std::int32_t id) { return DeviceCalls::CallText(id, name, params_json); },
           [on_answer = std::move(on_answer)](DeviceSession& self, const std::string& id) mutable {
             // Finish fails the waiting calls only once; a call registered after it would wait
             // forever, so it is failed here instead.
             if (self.ended_) return on_answer(std::nullopt);
             self.calls_.Await(id, std::move(on_answer));
           });
}

void DeviceSession::AwaitStreamed(const std::string& id, std::shared_ptr<AnswerSink> sink) {
  if (ended_) return sink->End(false);
  calls_.AwaitStreamed(id, std::move(sink));
}

void DeviceSession::CallStreamed(const std::string& name, const std::string& params_json,
                                 std::shared_ptr<AnswerSink> sink) {
  SendCall([&](std::int32_t id) { return DeviceCalls::CallText(id, name, params_json); },
           [sink = std::move(sink)](DeviceSession& self, const std::string& id) {
             self.AwaitStreamed(id, sink);
           });
}

void DeviceSession::CallStreamedWithFile(const std::string& name, const FileParams& params,
                                         std::shared_ptr<AnswerSink> sink) {
  SendCall(
      [&](std::int32_t id) {
        // The text CallText would make; the file is mapped and counted here, on the caller's
        // thread, and read as the call goes out.
        return std::make_shared<FileCallFrames>(
            DeviceCalls::CallHead(id, name) + ",\"params\":" + params.before, params.file,
            params.after + "}", gw_.options.fragment_size);
      },
      [sink = std::move(sink)](DeviceSession& self, const std::string& id) {
        self.AwaitStreamed(id, sink);
      });
}

bool DeviceSession::Connected() const {
  std::lock_guard lock(gw_.mutex);
  return open_;
}

std::string DeviceSession::Login() const {
  std::lock_guard lock(gw_.mutex);
  return login_;
}

std::optional<ConnectedDevice> DeviceSession::DeviceOfLocked(const std::string& login) {
  if (!open_ || login_ != login) return std::nullopt;
  return ConnectedDevice{name_, uid_, shared_from_this()};
}

std::size_t DeviceSession::ReceivedCount() const {
  std::lock_guard lock(gw_.mutex);
  return received_.size();
}

std::string DeviceSession::Received(std::size_t index) const {
  std::lock_guard lock(gw_.mutex);
  // An index past the end gives the same empty string as an empty message; ReceivedCount tells
  // them apart.
  return index < received_.size() ? received_[index] : std::string();
}

bool DeviceSession::WaitForReceived(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(gw_.mutex);
  return gw_.changed.wait_for(lock, timeout, [&] { return received_.size() >= count; });
}

bool DeviceSession::WaitForClosed(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(gw_.mutex);
  // Waits on `finished_` and not on a false `open_`, which is also the state before the handshake.
  return gw_.changed.wait_for(lock, timeout, [&] { return finished_; });
}

void DeviceSession::Opened() {
  {
    std::lock_guard lock(gw_.mutex);
    open_ = true;
    ++gw_.handshakes;
  }
  gw_.changed.notify_all();
}

std::optional<boost::asio::mutable_buffer> DeviceSession::ReadWindow(std::size_t frame_hint) {
  // While a streamed call waits, each message is looked at from its first bytes.
  if (at_message_start_ && !calls_.Streaming() && calls_.StreamedWaiting()) heading_ = true;
  if (calls_.Streaming()) {
    const std::span<char> room = calls_.PieceRoom();
    return boost::asio::buffer(room.data(), room.size());
  }
  if (heading_) return boost::asio::buffer(head_.data() + head_used_, head_.size() - head_used_);
  try {
    return in_.Window(frame_hint);
  } catch (const std::exception&) {
    EndReading("no memory for what the frame announces");
    return std::nullopt;
  }
}

bool DeviceSession::Sort(std::size_t n, bool done, bool binary) {
  if (calls_.Streaming()) {
    calls_.OnPiece(n, done);
  } else if (heading_) {
    head_used_ += n;
    // Binary messages are read and dropped.
    if (binary) {
      // The head buffer is reused from its start for each part of the binary message, and
      // `heading_` stays set until the last part, so none of it reaches the gatherer.
      head_used_ = 0;
      heading_ = !done;
    } else if (!OnHead(std::string_view(head_.data(), head_used_), done)) {
      return false;
    }
  } else if (at_message_start_ && calls_.StreamedWaiting() && !binary) {
    // A streamed call went out while this read waited: the message's first bytes, read into
    // the gatherer, are looked at all the same.
    in_.Commit(n);
    const std::optional<std::string> first = TakeGathered("no memory for a message");
    if (!first || !OnHead(*first, done)) return false;
  } else {
    in_.Commit(n);
    if (binary) in_.Discard();
    if (done && !binary && !HandleGathered()) return false;
  }
  at_message_start_ = done;
  return true;
}

// Hands the message gathered to Handle; false when reading has ended.
bool DeviceSession::HandleGathered() {
  std::optional<std::string> text = TakeGathered("no memory to join a message");
  if (!text) return false;
  Handle(std::move(*text));
  return true;
}

// The bytes gathered so far, as one text; nothing, with reading ended for `why`, when there is
// no memory to join them.
std::optional<std::string> DeviceSession::TakeGathered(const char* why) {
  try {
    return in_.Take();
  } catch (const std::exception&) {
    EndReading(why);
    return std::nullopt;
  }
}

// The first bytes of a text, read while a streamed call waits: the message goes to that call's
// sink when it answers it, else to the gatherer as any other; with too few bytes to tell, they
// wait in `head_` for more. False when reading has ended.
bool DeviceSession::OnHead(std::string_view head, bool done) {
  // The second argument is true once no more bytes can help: the message is complete, or the head
  // is as long as `head_`, which has no room for more.
  const DeviceCalls::Head kind = calls_.TakeHead(head, done || head.size() >= head_.size(), done);
  if (kind == DeviceCalls::Head::kMore) {
    // `head` may be a view of `head_` itself, or of a text taken from the gatherer, so the ranges
    // can overlap.
    std::memmove(head_.data(), head.data(), head.size());
    head_used_ = head.size();
    heading_ = true;
    return true;
  }
  heading_ = false;
  head_used_ = 0;
  if (kind == DeviceCalls::Head::kStreamed) return true;
  try {
    // The bytes already looked at go first into the gatherer; with `heading_` now off, later reads
    // append the rest behind them.
    in_.Append(head);
  } catch (const std::exception&) {
    EndReading("no memory for a message");
    return false;
  }
  return !done || HandleGathered();
}

void DeviceSession::Handle(std::string text) {
  // Tried before parsing, so a text taken here is never parsed as a whole.
  if (calls_.DeliverLong(text)) return;
  const auto message = JSONValue::Parse(text);
  if (message && message->IsObject()) {
    const JSONValue* answer = message->Find("answer");
    const JSONValue* call = message->Find("call");
    if (answer == nullptr && call != nullptr && call->Text() == "device.login") {
      return HandleLogin(*message, text);
    }
    // An answer whose callId matches no waiting call is not dropped: it falls through to the
    // received texts.
    const JSONValue* id = answer != nullptr ? message->Find("callId") : nullptr;
    if (id != nullptr && calls_.Deliver(id->Text(), text)) return;
  }
  {
    std::lock_guard lock(gw_.mutex);
    received_.push_back(std::move(text));
  }
  gw_.changed.notify_all();
}

void DeviceSession::HandleLogin(const JSONValue& message, const std::string& text) {
  const JSONValue* params = message.Find("params");
  const JSONValue* config = params != nullptr ? params->Find("config") : nullptr;
  LoginRequest request{
      GetValueStr(params, "login", "", false), GetValueStr(params, "passwd", "", false),
      GetValueStr(config, "uid", "", false), GetValueStr(config, "name", "", false), text};
  LoginResponder responder;
  std::optional<std::string> results;
  {
    std::lock_guard lock(gw_.mutex);
    gw_.login_texts.push_back(text);
    responder = gw_.responder;
    if (!responder) {
      const auto account = gw_.accounts.find(request.login);
      results = account != gw_.accounts.end() && account->second == request.password
                    ? R"({"success":true,"message":""})"
                    : R"({"success":false,"message":"Identifiants incorrects"})";
    }
  }
  // Called on a copy, outside the mutex, so the responder may itself use methods that lock it. No
  // value leaves the login unanswered, while an empty string answers without results and counts as
  // refused.
  if (responder) results = responder(request);
  if (!results) {
    gw_.Log("device.login from " + request.login + ": left unanswered");
    return;
  }
  const bool accepted = !results->empty() && ResultsSucceed(*results);
  // The results are spliced in as raw JSON. With callId 7 and empty results the reply is
  // {"answer":"device.login","callId":7}.
  std::string reply = R"({"answer":"device.login","callId":)" + RawCallId(message);
  if (!results->empty()) reply += ",\"results\":" + *results;
  reply += "}";
  if (accepted) {
    {
      std::lock_guard lock(gw_.mutex);
      login_ = request.login;
      name_ = request.name;
      uid_ = request.uid;
      ++gw_.accepted_logins;
      gw_.last_device = shared_from_this();
      // Removes links that are gone and this one too, so a second login on the same link moves it
      // to the end and does not list it twice.
      std::erase_if(gw_.devices, [this](const std::weak_ptr<DeviceLink>& d) {
        return d.expired() || d.lock().get() == this;
      });
      gw_.devices.push_back(shared_from_this());
    }
    gw_.changed.notify_all();
  }
  gw_.Log("device.login from " + request.login + " (" + request.name +
          "): " + (accepted ? "accepted" : "refused"));
  // Queued after the login is recorded, so a device that has read its acceptance is already
  // listed.
  Queue(std::move(reply), Kind::kText);
}

// A message cut short may hold hundreds of megabytes: it goes at once, not with the link,
// which its driver may hold long after.
void DeviceSession::EndReading(const std::string& why) {
  // The gatherer's memory is released here, which is why no read may still be pending into it.
  in_ = IncomingMessage();
  Finish(why);
}

void DeviceSession::Finish(const std::string& why) {
  if (ended_) return;
  // Set before the calls fail, so that a callback making a new call sees it fail at once. FailAll
  // runs outside the mutex, since a callback may ask for Connected() or Login(), which lock it.
  ended_ = true;
  calls_.FailAll();
  bool was_open = false;
  {
    std::lock_guard lock(gw_.mutex);
    was_open = open_;
    open_ = false;
    finished_ = true;
  }
  gw_.changed.notify_all();
  // A link whose handshake never completed ends without a log line.
  if (was_open) gw_.Log("connection ended: " + why);
  CloseSocket();
}

}  // namespace korvel::gateway
