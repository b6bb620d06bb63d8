// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// What is kept of a message dropped as it arrives: the top object's call, callId and answer,
// wherever they stand, whatever pieces the message came in.

#include "protocol/OversizedMessage.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace korvel {
namespace {

std::string OutlineOf(std::string_view text, std::size_t piece) {
  OversizedMessage message;
  while (!text.empty()) {
    const std::size_t n = std::min(piece, text.size());
    message.Feed(text.substr(0, n));
    text.remove_prefix(n);
  }
  return message.Outline();
}

TEST(OversizedMessage, KeepsTheTopMembersThatSayWhatTheMessageIs) {
  const std::string long_name(OversizedMessage::kMaxValue + 1, 'n');
  const std::string just_long_enough(OversizedMessage::kMaxValue - 2, 'n');
  const struct {
    std::string text;
    std::string outline;
  } cases[] = {
      {R"({"call":"filesystem.dir.read","callId":7,"params":{"library":"documents"}})",
       R"({"call":"filesystem.dir.read","callId":7})"},
      // After the long member, and deeper members of the same names left alone.
      {R"({"params":{"call":"no","callId":1,"x":["}",{"answer":"]"}]},"callId":"9","call":"a"})",
       R"({"callId":"9","call":"a"})"},
      {R"({"answer":"device.login","callId":1,"results":{"success":true}})",
       R"({"answer":"device.login","callId":1})"},
      // The first of a name counts, as lookups take it.
      {R"({"call":"a","call":"b","callId":1,"callId":2})", R"({"call":"a","callId":1})"},
      // A value too long to keep stands as an empty text; the longest kept is kept whole.
      {R"({"call":")" + long_name + R"(","callId":3})", R"({"call":"","callId":3})"},
      {R"({"call":")" + just_long_enough + R"(","callId":3})",
       R"({"call":")" + just_long_enough + R"(","callId":3})"},
      {" {\r\n \"call\" :\t\"x\" ,\n \"callId\" : 5 } ", R"({"call":"x","callId":5})"},
      // Values of any kind, escapes and structure inside strings included.
      {R"({"callId":[1,{"a":"}\"]"}],"call":"x\"y\\"})",
       R"({"callId":[1,{"a":"}\"]"}],"call":"x\"y\\"})"},
      {R"({"params":{"content":"a\\\\\"},\\"},"call":"y","callId":1})",
       R"({"call":"y","callId":1})"},
      // A key written with escapes is another key to this reading.
      {R"({"c\u0061ll":"x","callId":2})", R"({"callId":2})"},
      {R"({"callId":1}{"call":"x"})", R"({"callId":1})"},
      {R"({"params":{}})", "{}"},
      {R"(["call","x"])", "{}"},
      {R"("call")", "{}"},
      {"hello", "{}"},
      {"", "{}"},
  };
  for (const auto& c : cases) {
    for (std::size_t piece = 1; piece <= c.text.size() + 1; ++piece) {
      ASSERT_EQ(OutlineOf(c.text, piece), c.outline) << c.text << " in pieces of " << piece;
    }
  }
}

// Random messages whose long strings hold quotes, runs of backslashes and structure, cut
// anywhere: the members kept are exactly those written.
TEST(OversizedMessage, FindsTheMembersInMessagesCutAnywhere) {
  std::mt19937 rng(5);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  const auto random_string = [&] {
    static const std::vector<std::string> parts = {
        "a", "QUJD", "\\/", "\\\"", "\\\\", "\\\\\\\\", "{",    "}",       "[",
        "]", ",",    ":",   " ",    "\\n",  "\\u00e9",  "call", "\\\\\\\""};
    std::string text = "\"";
    const std::size_t n = pick(4) == 0 ? 5000 : pick(30);
    for (std::size_t i = 0; i < n; ++i) text += parts[pick(parts.size())];
    return text + "\"";
  };
  std::function<std::string(int)> random_value = [&](int depth) -> std::string {
    switch (depth > 2 ? pick(3) : pick(5)) {
      case 0:
        return random_string();
      case 1:
        return std::to_string(rng() % 100000);
      case 2:
        return pick(2) == 0 ? "true" : "null";
      case 3: {
        std::string array = "[";
        for (std::size_t i = pick(4); i > 0; --i) array += random_value(depth + 1) + ",";
        return array + "0]";
      }
      default: {
        std::string object = "{";
        for (std::size_t i = pick(4); i > 0; --i) {
          static const char* keys[] = {"\"call\"", "\"callId\"", "\"answer\"", "\"x\""};
          object += std::string(keys[pick(4)]) + ":" + random_value(depth + 1) + ",";
        }
        return object + "\"z\":1}";
      }
    }
  };
  for (int round = 0; round < 400; ++round) {
    std::string text = "{";
    std::string outline = "{";
    std::vector<std::string> seen;
    for (std::size_t i = pick(8); i > 0; --i) {
      static const char* keys[] = {"call", "callId", "answer", "params", "note"};
      const std::string key = keys[pick(5)];
      const std::string value = random_value(1);
      if (text.size() > 1) text += pick(2) == 0 ? "," : " , ";
      text += "\"" + key + "\":" + value;
      const bool kept = key == "call" || key == "callId" || key == "answer";
      if (kept && std::find(seen.begin(), seen.end(), key) == seen.end()) {
        seen.push_back(key);
        if (outline.size() > 1) outline += ',';
        outline +=
            "\"" + key + "\":" + (value.size() > OversizedMessage::kMaxValue ? "\"\"" : value);
      }
    }
    text += "}";
    outline += "}";
    OversizedMessage message;
    for (std::string_view rest = text; !rest.empty();) {
      const std::size_t n = std::min(rest.size(), 1 + pick(pick(2) == 0 ? 8 : 3000));
      message.Feed(rest.substr(0, n));
      rest.remove_prefix(n);
    }
    ASSERT_EQ(message.Outline(), outline) << text;
  }
}

}  // namespace
}  // namespace korvel
