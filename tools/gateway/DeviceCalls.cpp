// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "gateway/DeviceCalls.h"

#include <algorithm>
#include <future>
#include <stdexcept>
#include <utility>

#include "base/JSONValue.h"

namespace korvel::gateway {

namespace {

// How an answer the device writes begins, up to its call number, and what follows that.
constexpr std::string_view kAnswerHead = R"({"callId":)";
constexpr std::string_view kAnswerName = R"(,"answer":)";
// The room each read of a streamed answer reuses.
constexpr std::size_t kPieceRoom = std::size_t{256} << 10;
// From this size on, an answer is matched from its first bytes rather than parsed.
constexpr std::size_t kLongAnswer = std::size_t{1} << 20;

enum class HeadKind { kMore, kOther, kAnswer };

// Reads the call number of an answer from its first bytes, as the device writes it:
// {"callId":N,"answer":... kMore when the bytes so far cannot tell and more may come.
HeadKind ReadHead(std::string_view head, bool whole, std::string& id) {
  const auto starts = [&head](std::size_t at, std::string_view expected) {
    const std::size_t n = std::min(head.size() - at, expected.size());
    return head.compare(at, n, expected.substr(0, n)) == 0;
  };
  if (!starts(0, kAnswerHead)) return HeadKind::kOther;
  const std::size_t comma =
      head.size() > kAnswerHead.size() ? head.find(',', kAnswerHead.size()) : head.npos;
  if (comma != head.npos) {
    if (!starts(comma, kAnswerName)) return HeadKind::kOther;
    if (head.size() - comma >= kAnswerName.size()) {
      id = head.substr(kAnswerHead.size(), comma - kAnswerHead.size());
      return HeadKind::kAnswer;
    }
  }
  return whole ? HeadKind::kOther : HeadKind::kMore;
}

}  // namespace

std::string DeviceLink::CallAndWait(const std::string& name, const std::string& params_json,
                                    std::chrono::milliseconds timeout) {
  std::shared_future<std::string> answer = Call(name, params_json);
  if (answer.wait_for(timeout) != std::future_status::ready)
    throw std::runtime_error("no answer to " + name);
  return answer.get();
}

std::string DeviceCalls::CallHead(std::int32_t id, const std::string& name) {
  std::string text = "{\"call\":";
  WriteASCIIString(name, text);
  text += ",\"callId\":";
  text += std::to_string(id);
  return text;
}

std::string DeviceCalls::CallText(std::int32_t id, const std::string& name,
                                  const std::string& params_json) {
  std::string text;
  // One copy of the params, which can hold a whole file.
  text.reserve(params_json.size() + name.size() + 64);
  text += CallHead(id, name);
  if (!params_json.empty()) {
    text += ",\"params\":";
    text += params_json;
  }
  text += "}";
  return text;
}

void DeviceCalls::Await(const std::string& id, OnAnswer on_answer) {
  pending_[id] = std::move(on_answer);
}

void DeviceCalls::AwaitStreamed(const std::string& id, std::shared_ptr<AnswerSink> sink) {
  streamed_[id] = std::move(sink);
}

bool DeviceCalls::Deliver(const std::string& id, std::string& text) {
  if (const auto waiting = pending_.find(id); waiting != pending_.end()) {
    auto on_answer = std::move(waiting->second);
    pending_.erase(waiting);
    on_answer(std::move(text));
    return true;
  }
  if (const auto waiting = streamed_.find(id); waiting != streamed_.end()) {
    const std::shared_ptr<AnswerSink> sink = std::move(waiting->second);
    streamed_.erase(waiting);
    sink->Piece(text);
    sink->End(true);
    return true;
  }
  return false;
}

bool DeviceCalls::DeliverLong(std::string& text) {
  if (text.size() < kLongAnswer) return false;
  std::string id;
  return ReadHead(text, true, id) == HeadKind::kAnswer && Deliver(id, text);
}

DeviceCalls::Head DeviceCalls::TakeHead(std::string_view head, bool whole, bool done) {
  std::string id;
  const HeadKind kind = ReadHead(head, whole, id);
  if (kind == HeadKind::kMore) return Head::kMore;
  const auto waiting = kind == HeadKind::kAnswer ? streamed_.find(id) : streamed_.end();
  if (waiting == streamed_.end()) return Head::kOther;
  std::shared_ptr<AnswerSink> sink = std::move(waiting->second);
  streamed_.erase(waiting);
  if (!head.empty()) sink->Piece(head);
  if (done) {
    sink->End(true);
  } else {
    if (piece_.empty()) piece_.resize(kPieceRoom);
    streaming_ = std::move(sink);
  }
  return Head::kStreamed;
}

void DeviceCalls::OnPiece(std::size_t n, bool done) {
  if (n > 0) streaming_->Piece(std::string_view(piece_.data(), n));
  if (done) std::exchange(streaming_, nullptr)->End(true);
}

void DeviceCalls::FailAll() {
  auto pending = std::move(pending_);
  pending_.clear();
  for (auto& [id, on_answer] : pending) on_answer(std::nullopt);
  auto streamed = std::move(streamed_);
  streamed_.clear();
  if (streaming_) std::exchange(streaming_, nullptr)->End(false);
  for (auto& [id, sink] : streamed) sink->End(false);
}

}  // namespace korvel::gateway
