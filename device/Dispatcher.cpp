// The message envelope: sending texts, the device's pending calls, the dispatcher of received
// texts and the answer builder.

#include <algorithm>
#include <charconv>

#include "device/UJSONHelper.h"
#include "device/UWebSocketOstrana.h"

namespace korvel {
namespace {

// The call number of a message: the text value of `callId` as a whole 32-bit number.
std::int32_t ReadCallID(const JSONValue& message) {
  // A missing `callId` reads as empty text, which the test below turns into an error.
  const std::string text = GetValueStr(&message, "callId", "", false);
  std::int32_t value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // from_chars takes no leading plus sign, so one is skipped: "+7" reads as 7. A lone "+" and
  // "+-7" keep theirs and are refused.
  if (first != last && *first == '+' && last - first > 1 && first[1] != '-') ++first;
  const auto [end, ec] = std::from_chars(first, last, value);
  // Reading must stop exactly at the end: "12a" stops at the "a" and fails, and a number beyond 32
  // bits sets `ec`.
  if (first == last || ec != std::errc() || end != last)
    throw EConvertError("'" + text + "' n'est pas une valeur entière correcte");
  return value;
}

// The part of a pending-call entry before or after its equals sign.
std::string_view EntryNumber(const std::string& entry) {
  // "3=device.login" gives "3"; an entry without an equals sign is returned whole. The view points
  // into `entry` and must not outlive it.
  return std::string_view(entry).substr(0, entry.find('='));
}
std::string_view EntryName(const std::string& entry) {
  const auto eq = entry.find('=');
  return eq == std::string::npos ? std::string_view() : std::string_view(entry).substr(eq + 1);
}

}  // namespace

// Each call takes a new number, which lets DispatchAnswer tell apart two pending calls of the same
// name.
std::int32_t TWebSocketClientOstrana::NextCallID() {
  return ++FSeqCallID;
}

std::int32_t TWebSocketClientOstrana::SendCall(
    const std::string& call_name, TAnswerEvent on_answer,
    const std::function<std::string(std::int32_t)>& build) {
  const std::int32_t id = NextCallID();
  // Built before the entry is added: if `build` throws, no pending call is left behind, only an
  // unused number.
  std::string text = build(id);
  // Registered before it is written, so that an answer arriving at once finds its entry.
  FCallList.emplace_back(std::to_string(id) + "=" + call_name,
                         std::make_unique<TCallObject>(id, call_name, std::move(on_answer)));
  WriteData(std::move(text));
  return id;
}

void TWebSocketClientOstrana::WriteData(std::string text) {
  const auto shared = std::make_shared<const std::string>(std::move(text));
  if (OnMessageBeforeSent) OnMessageBeforeSent(*this, *shared);
  FWSC->SendText(shared);
  // Reached only when SendText returns normally; an exception from it skips this hook.
  if (OnMessageSent) OnMessageSent(*this, *shared);
}

void TWebSocketClientOstrana::DoLog(const std::string& text) {
  if (OnLog) OnLog(*this, text);
}

void TWebSocketClientOstrana::WSCMessage(std::string text) {
  if (OnMessage) OnMessage(*this, text);
  try {
    const std::optional<JSONValue> message = JSONValue::Parse(text);
    if (!message) throw Exception("Message JSON non valide: " + std::move(text));
    if (!message->IsObject()) throw EInvalidCast("Transtypage de classe incorrect");
    // A message with both keys is taken as an answer, and one with neither is ignored.
    if (message->Find("answer") != nullptr) {
      DispatchAnswer(*message);
    } else if (message->Find("call") != nullptr) {
      DispatchCall(*message);
    }
  } catch (const std::exception& e) {
    try {
      // The failure may have come before any call number was read, so the error goes out under
      // number 0 with an empty name.
      SendAnswer(0, "", false, BracketedErrorText(e));
    } catch (const std::exception&) {
      // Nothing more can be said to a gateway we cannot write to; the next message goes on.
    }
  }
}

void TWebSocketClientOstrana::DispatchAnswer(const JSONValue& message) {
  // The number is read and written out again so that "+7" or "007" matches the entry "7".
  const std::string number = std::to_string(ReadCallID(message));
  const auto entry = std::find_if(FCallList.begin(), FCallList.end(),
                                  [&](const auto& e) { return EntryNumber(e.first) == number; });
  if (entry == FCallList.end()) return;
  // The name must match as well as the number; otherwise the call stays pending.
  if (EntryName(entry->first) != message.Find("answer")->Text()) return;
  if (!entry->second->FCallAnswer) return;

  bool success = false;
  std::string text;
  if (const JSONValue* results = message.Find("results")) {
    if (!results->IsObject()) throw EInvalidCast("Transtypage de classe incorrect");
    const JSONValue* flag = results->Find("success");
    // Only the JSON value true counts as success; the text "true" or the number 1 is a failure.
    success = flag != nullptr && flag->Type() == JSONType::True;
    if (const JSONValue* m = results->Find("message")) {
      text = m->Text();
    } else {
      text = success ? "OK" : "ERREUR : <erreur inconnue>";
    }
  } else {
    text = "Erreur JSON : \"params\" non transmis";
  }
  // An answered call leaves the table: a repeated answer must not act twice.
  const TAnswerEvent callback = std::move(entry->second->FCallAnswer);
  // Erased before the callback runs, so the callback may send calls that add to FCallList; `entry`
  // must not be used after this.
  FCallList.erase(entry);
  callback(success, text);
}

void TWebSocketClientOstrana::DispatchCall(const JSONValue& message) {
  const JSONValue* params = message.Find("params");
  const std::string name = message.Find("call")->Text();
  // An unreadable number throws before the route is looked up, and WSCMessage then answers under
  // number 0.
  const std::int32_t id = ReadCallID(message);
  const auto route = FRoutes.find(name);
  // An unknown call still gets a failed answer under its own number and name, so the gateway is
  // not left waiting.
  if (route == FRoutes.end()) {
    SendAnswer(id, name, false, "fonction non supportée");
    return;
  }
  (this->*route->second)(id, name, params);
}

void TWebSocketClientOstrana::SendAnswer(std::int32_t call_id, const std::string& answer,
                                         bool success, const std::string& message,
                                         std::optional<JSONValue> results,
                                         std::optional<JSONValue> extra_params) {
  // Two levels of success go out: the inner one is the call's outcome, the outer one says whether
  // this envelope could be built. A refused call thus has false inside and true outside.
  JSONValue outer = JSONValue::Object();
  try {
    JSONValue inner = JSONValue::Object();
    AddPairInt(outer, "callId", call_id);
    outer.AddPair("answer", answer);
    AddPairBool(inner, "success", success);
    inner.AddPair("message", message);
    if (results) inner.AddPair("results", std::move(*results));
    if (extra_params) inner.AddPair("extraParams", std::move(*extra_params));
    outer.AddPair("results", std::move(inner));
    AddPairBool(outer, "success", true);
  } catch (const std::exception& e) {
    // `inner` joins `outer` only once complete, so if filling it throws, the message carries the
    // error in place of partial results.
    AddPairBool(outer, "success", false);
    outer.AddPair("message", ParenthesizedErrorText(e));
  }
  WriteData(ToASCIIJSON(outer));
}

}  // namespace korvel
