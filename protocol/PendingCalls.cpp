// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "protocol/PendingCalls.h"

namespace korvel {

void PendingCalls::Add(std::int32_t call_id, std::string call_name, AnswerHandler on_answer) {
  calls_.insert_or_assign(call_id, Call{std::move(call_name), std::move(on_answer)});
}

std::optional<AnswerHandler> PendingCalls::Take(std::int32_t call_id, std::string_view call_name) {
  const auto call = calls_.find(call_id);
  if (call == calls_.end() || call->second.name != call_name || !call->second.on_answer)
    return std::nullopt;
  // An answered call leaves the table: a repeated answer must not act twice.
  AnswerHandler on_answer = std::move(call->second.on_answer);
  calls_.erase(call);
  return on_answer;
}

}  // namespace korvel
