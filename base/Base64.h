// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Base64 (RFC 4648, standard alphabet, "=" completion, no line breaks). File contents are
// large, so their encoder writes straight into an answer text, in the form the text takes
// inside a JSON string, and their decoder works on pieces, never on the whole text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvel {

// The length of the base64 text of `bytes` bytes.
constexpr std::uint64_t Base64Length(std::uint64_t bytes) {
  return (bytes + 2) / 3 * 4;
}

// How many "/" the base64 text of `bytes` holds. `bytes` starts on a 3-byte group of the
// content, and holds whole groups unless it ends the content.
std::uint64_t Base64SlashCount(std::string_view bytes);

// Appends the base64 text of `bytes` with every "/" written as "\/", as inside a JSON string.
// Same rule as Base64SlashCount for where `bytes` starts and ends; the text appended is
// Base64Length + Base64SlashCount characters long.
void AppendBase64JSON(std::string_view bytes, std::string& out);

// How many letters of the base64 alphabet a text holds; the JSON form reads the text as the
// wire form of a JSON string, each escape standing for its character.
std::uint64_t Base64LetterCount(std::string_view text);
std::uint64_t Base64LetterCountJSON(std::string_view wire);

// Copies the letters of a piece of a JSON string's wire form into `out`, which has room for
// wire.size() + 16 bytes: each escape stands for its character, every byte that is no letter
// is dropped. An escape the piece does not hold whole is left for the next piece, which
// starts at `consumed`. Returns the number of letters copied.
std::size_t Base64LettersOfJSON(std::string_view wire, char* out, std::size_t& consumed);

// Copies the letters of a piece of base64 in the strict wire form of a JSON string: letters of
// the alphabet, each "/" written as "\/". Stops at the first byte that does not start a letter
// or an escaped slash held whole in the piece: a "/" without its backslash, any other byte or
// escape, or a backslash that ends the piece. `consumed` tells where it stopped; `out` has room
// for wire.size() + 16 bytes. Returns the number of letters copied ("/" for each "\/").
// The letters and where it stopped give back the text taken exactly, so a reader may keep
// only the decoded bytes of it.
std::size_t Base64LettersOfStrictJSON(std::string_view wire, char* out, std::size_t& consumed);

// The number of bytes that `letters` letters of the alphabet decode to: whole groups give
// three bytes, a final group of two or three letters one or two.
constexpr std::uint64_t Base64DecodedLength(std::uint64_t letters) {
  return letters / 4 * 3 + (letters % 4) * 3 / 4;
}

// Lenient decoding of a text given in pieces: every byte outside the alphabet ("=", line
// breaks, spaces, anything else) is skipped, and a final incomplete group gives the whole
// bytes its letters complete. It never fails.
class Base64Decoder {
 public:
  // The room `Decode` may use for a piece of `chars` characters.
  static constexpr std::size_t Room(std::size_t chars) { return (chars + 3) / 4 * 3 + 8; }

  // Decodes the next piece into `out`, which has Room(text.size()) bytes; returns how many
  // bytes it produced. Letters of an unfinished group wait for the next piece.
  std::size_t Decode(std::string_view text, char* out);
  // The bytes of the letters still waiting (at most two); the decoder is then empty again.
  std::size_t Finish(char* out);

 private:
  std::uint32_t pending_ = 0;
  int pending_letters_ = 0;
};

// The plain base64 text of a few bytes (a stored secret).
std::string EncodeBase64(std::string_view bytes);
// Strict decoding of such a text: the canonical length, the alphabet only, "=" only at the
// end. Nothing for any other text.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace korvel
