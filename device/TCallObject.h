#pragma once
// One call of the device's own that waits for the gateway's answer.

#include <cstdint>
#include <functional>
#include <string>

namespace korvel {

// Invoked with the outcome of one of the device's calls: success flag and message.
using TAnswerEvent = std::function<void(bool success, const std::string& message)>;

class TCallObject {
 public:
  TCallObject(std::int32_t call_id, std::string call_name, TAnswerEvent call_answer)
      : FCallID(call_id), FCallName(std::move(call_name)), FCallAnswer(std::move(call_answer)) {}

  std::int32_t FCallID;
  std::string FCallName;
  TAnswerEvent FCallAnswer;
};

}  // namespace korvel
