// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The calls the gateway's driver made to one device that wait for their answers, and the
// matching of what the device sends to them: an answer read whole goes to its call's callback;
// the answer to a streamed call goes to its AnswerSink a piece at a time as it is read, matched
// from its first bytes. Used on the gateway's thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "gateway/DevGateway.h"

namespace korvel::gateway {

class DeviceCalls {
 public:
  using OnAnswer = std::function<void(std::optional<std::string> answer)>;

  // The text of the call `name` numbered `id`, with its `params` JSON text (none when empty).
  static std::string CallText(std::int32_t id, const std::string& name,
                              const std::string& params_json);
  // Its beginning, up to where ",\"params\":" and the closing brace follow.
  static std::string CallHead(std::int32_t id, const std::string& name);

  // Where the answer to the call numbered `id` (as the answer carries it) goes.
  void Await(const std::string& id, OnAnswer on_answer);
  void AwaitStreamed(const std::string& id, std::shared_ptr<AnswerSink> sink);

  // Whether a streamed call waits for its answer to start.
  bool StreamedWaiting() const { return !streamed_.empty(); }
  // Whether a streamed answer is coming in: the reads then go to PieceRoom.
  bool Streaming() const { return streaming_ != nullptr; }

  // Hands an answer read whole to the call `id`; false when no call waits for it.
  bool Deliver(const std::string& id, std::string& text);
  // Hands over a long answer (a file's content) by the call number it starts with, as the
  // device writes it, without parsing the content; false when it is not one or none waits.
  bool DeliverLong(std::string& text);

  enum class Head { kMore, kOther, kStreamed };
  // The first bytes of a text, `whole` when no more of them are to be looked at, `done` when
  // they are the whole message. kStreamed: they begin the answer to a streamed call and went to
  // its sink, with the answer's end when `done`, else the rest follows through PieceRoom.
  // kMore: too few bytes to tell. kOther: any other text.
  Head TakeHead(std::string_view head, bool whole, bool done);
  // The room the next read of the streamed answer fills, and the `n` bytes read into it:
  // `done` when they end the answer.
  std::span<char> PieceRoom() { return piece_; }
  void OnPiece(std::size_t n, bool done);

  // The link ended: every call waiting gets nothing, every sink End(false).
  void FailAll();

 private:
  std::map<std::string, OnAnswer> pending_;
  // Streamed calls waiting for their answer, and the one whose answer is coming in.
  std::map<std::string, std::shared_ptr<AnswerSink>> streamed_;
  std::shared_ptr<AnswerSink> streaming_;
  std::string piece_;
};

}  // namespace korvel::gateway
