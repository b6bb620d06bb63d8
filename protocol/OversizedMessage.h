// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A message longer than the connection keeps (MessageReader::kMaxText) is read and dropped as
// it arrives. What its answer needs is kept as it passes: the top object's members "call",
// "callId" and "answer", wherever they stand in the message (the gateway writes them first,
// but JSON does not fix the order), as long as their values are short. The rest of the text
// is only followed closely enough to tell those members from the same names deeper down:
// strings are skipped at memchr's speed.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

class OversizedMessage {
 public:
  // The next bytes of the message, from its first on.
  void Feed(std::string_view bytes);

  // The members kept, as the text of a JSON object, in the order met:
  // {"call":"filesystem.file.write","callId":7}. The first of a name counts, as lookups take
  // it; a value longer than kMaxValue stands as "". "{}" when the message is no object or has
  // none of them; not always valid JSON when the message is not.
  std::string Outline() const;

  // The value kept of the member `name` as Outline writes it; nothing when none was kept.
  std::optional<std::string> Kept(std::string_view name) const;

  static constexpr std::size_t kMaxValue = 1024;

 private:
  enum class Capturing { kOff, kOn, kTooLong };

  // One byte outside the strings skipped whole.
  void Step(char c);
  // Skips the string being read from `at` on; the index after its closing quote, or the end.
  std::size_t SkipString(std::string_view bytes, std::size_t at);
  void StartValue();
  void Capture(char c);
  void EndMember();

  bool started_ = false;  // the top object is open
  bool over_ = false;     // it has closed, or the message is no object
  int depth_ = 0;
  bool in_string_ = false;
  bool escape_ = false;
  bool key_next_ = false;
  bool reading_key_ = false;
  bool in_value_ = false;
  std::string key_;
  Capturing capture_ = Capturing::kOff;
  std::string value_;
  std::size_t spaces_ = 0;  // read after value_, kept if more of the value follows
  struct Member {
    std::string name;
    std::string value;  // its JSON text
  };
  std::vector<Member> kept_;
};

}  // namespace korvel
