// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The device's own calls that wait for the gateway's answer, by call number.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace korvel {

// Invoked with the outcome of one of the device's calls: success flag and message.
using AnswerHandler = std::function<void(bool success, const std::string& message)>;

class PendingCalls {
 public:
  void Add(std::int32_t call_id, std::string call_name, AnswerHandler on_answer);
  // Takes the callback of the call with that number and name out of the table. Nothing, and
  // the table unchanged, when no such call waits or it has no callback.
  std::optional<AnswerHandler> Take(std::int32_t call_id, std::string_view call_name);
  // Releases every callback without invoking it.
  void Clear() { calls_.clear(); }
  std::size_t Size() const { return calls_.size(); }

 private:
  struct Call {
    std::string name;
    AnswerHandler on_answer;
  };
  std::map<std::int32_t, Call> calls_;
};

}  // namespace korvel
