// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The SHA-256 and the length of the bytes an answer carries as base64 in the "results" string
// of its "results" object (a filesystem.file.read answer), so that an operator or a benchmark can
// check a transfer of gigabytes without printing it. The text is decoded a slice at a time: the
// extra memory stays a few megabytes whatever the size of the answer.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::gateway {

struct ContentDigest {
  std::string sha256;  // lower-case hexadecimal
  std::uint64_t bytes = 0;
};

// The digest of the content the answer's results.results holds when it is a string of
// base64: letters of the alphabet, "/" written plain or as "\/", and "=" completion at the end
// only. Nothing for an answer that is no JSON object, or whose results.results is missing, no
// string, or any other text. `slice` is how many characters of the text are decoded at a time (at
// least 8).
std::optional<ContentDigest> DigestOfResults(std::string_view answer,
                                             std::size_t slice = std::size_t{1} << 20);

// The same digest of an answer given in pieces as it arrives, however it is cut: the content
// is decoded and hashed as it comes, and only the rest of the text is kept (a few hundred bytes
// for a file.read), so that an answer of gigabytes is checked without being held.
class AnswerDigester {
 public:
  AnswerDigester();
  ~AnswerDigester();
  AnswerDigester(const AnswerDigester&) = delete;
  AnswerDigester& operator=(const AnswerDigester&) = delete;

  // The next piece of the answer's text.
  void Feed(std::string_view piece);
  // What DigestOfResults gives for the whole text fed; once only.
  std::optional<ContentDigest> Finish();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// The line printed after an answer with --digest: "digest sha256=<hex> bytes=<n>", or
// "digest none" when the answer carries no base64 content.
std::string DigestLine(std::string_view answer);
std::string DigestLine(const std::optional<ContentDigest>& digest);

}  // namespace korvel::gateway
