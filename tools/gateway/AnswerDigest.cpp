// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "gateway/AnswerDigest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "base/Base64.h"
#include "base/JSONValue.h"

namespace korvel::gateway {
namespace {

constexpr std::size_t kMinSlice = 8;

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("OpenSSL: ") + what + " failed");
}

// How many backslashes a piece of the wire form holds, each of which must start a "\/";
// nothing when one starts any other escape (the text then holds a character that is no letter).
std::optional<std::size_t> SlashEscapes(std::string_view wire) {
  std::size_t count = 0;
  const char* p = wire.data();
  const char* const end = p + wire.size();
  while ((p = static_cast<const char*>(std::memchr(p, '\\', static_cast<std::size_t>(end - p)))) !=
         nullptr) {
    if (end - p < 2 || p[1] != '/') return std::nullopt;
    ++count;
    p += 2;
  }
  return count;
}

DigestContext NewSha256() {
  DigestContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  Check(context != nullptr, "EVP_MD_CTX_new");
  Check(EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1, "EVP_DigestInit_ex");
  return context;
}

// A lone letter completes no byte, and "=" only completes the last group.
bool WholeGroups(std::uint64_t letters, std::size_t padding) {
  return letters % 4 != 1 && (padding == 0 || (letters + padding) % 4 == 0);
}

// Hashes the bytes the decoder still holds and gives the digest of all `decoded` so far.
ContentDigest Final(EVP_MD_CTX* context, Base64Decoder& decoder, char* bytes,
                    std::uint64_t decoded) {
  const std::size_t n = decoder.Finish(bytes);
  Check(EVP_DigestUpdate(context, bytes, n) == 1, "EVP_DigestUpdate");
  decoded += n;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  Check(EVP_DigestFinal_ex(context, digest, &digest_size) == 1, "EVP_DigestFinal_ex");
  ContentDigest result;
  result.bytes = decoded;
  constexpr char kHex[] = "0123456789abcdef";
  for (unsigned int i = 0; i < digest_size; ++i) {
    result.sha256 += kHex[digest[i] >> 4];
    result.sha256 += kHex[digest[i] & 15];
  }
  return result;
}

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

}  // namespace

std::optional<ContentDigest> DigestOfResults(std::string_view answer, std::size_t slice) {
  // A slice holds at least a whole escape ("\uXXXX"), so that each one moves on.
  slice = std::max(slice, kMinSlice);
  const auto document = JSONValue::Parse(answer);
  // {"callId":..,"answer":..,"results":{"success":..,"message":..,"results":CONTENT},..}
  const JSONValue* frame = document && document->IsObject() ? document->Find("results") : nullptr;
  const JSONValue* results = frame && frame->IsObject() ? frame->Find("results") : nullptr;
  if (results == nullptr || !results->IsString()) return std::nullopt;
  std::string_view wire = results->RawText().Stored();
  const bool escaped = results->RawText().Escaped();

  // The "=" completion ends the text; it is no letter and is left out of the slices.
  std::size_t padding = 0;
  while (padding < 2 && padding < wire.size() && wire[wire.size() - 1 - padding] == '=') ++padding;
  wire.remove_suffix(padding);

  const DigestContext context = NewSha256();
  const std::unique_ptr<char[]> letters(new char[slice + 16]);
  const std::unique_ptr<char[]> bytes(new char[Base64Decoder::Room(slice)]);
  Base64Decoder decoder;
  std::uint64_t letter_count = 0;
  std::uint64_t decoded = 0;
  while (!wire.empty()) {
    std::string_view piece = wire.substr(0, slice);
    std::size_t consumed = piece.size();
    std::size_t escapes = 0;
    if (escaped) {
      piece = std::string_view(letters.get(), Base64LettersOfJSON(piece, letters.get(), consumed));
      const auto slashes = SlashEscapes(wire.substr(0, consumed));
      if (!slashes) return std::nullopt;
      escapes = *slashes;
    } else if (Base64LetterCount(piece) != piece.size()) {
      return std::nullopt;
    }
    // Every character of the wire is a letter or the backslash of a "\/": nothing was skipped.
    if (piece.size() + escapes != consumed) return std::nullopt;
    letter_count += piece.size();
    const std::size_t n = decoder.Decode(piece, bytes.get());
    Check(EVP_DigestUpdate(context.get(), bytes.get(), n) == 1, "EVP_DigestUpdate");
    decoded += n;
    wire.remove_prefix(consumed);
  }
  if (!WholeGroups(letter_count, padding)) return std::nullopt;
  return Final(context.get(), decoder, bytes.get(), decoded);
}

}  // namespace korvel::gateway

namespace korvel::gateway {

// The digester reads the structure of the answer as it comes, keeping its text, until the
// string at results.results begins. That string's characters, while they are letters, "\/"
// and a final "=" completion, are decoded and hashed instead of kept; the kept text has a "."
// in their place. At the end the kept text is parsed as DigestOfResults parses the whole: it
// is valid JSON exactly when the answer is, since only letters were left out. When its
// results.results is the string streamed, the streamed digest stands; when it is another (a
// name written with escapes, a repeated member), the kept text holds that one whole and
// DigestOfResults reads it there.
struct AnswerDigester::State {
  // Where the text is: in the JSON structure, or in the content string at results.results.
  enum class Mode { kText, kContent };
  // An object or array open at depth 1 or 2, the depths that lead to the content.
  struct Level {
    bool object = false;
    bool expect_key = false;
    bool under_results = false;  // the object is the value of "results" at depth 1
    std::string key;             // the last member name, as written, up to kKeyMax characters
  };
  static constexpr std::size_t kKeyMax = 8;
  static constexpr std::size_t kSlice = std::size_t{256} << 10;

  std::size_t TextPart(std::string_view piece);
  std::size_t ContentPart(std::string_view piece);
  std::size_t EndContent(std::size_t at, bool at_backslash);
  void Hash(std::string_view clean);
  std::optional<ContentDigest> Result();

  std::string kept;
  Mode mode = Mode::kText;
  std::size_t depth = 0;
  Level levels[3];
  bool in_string = false;
  bool in_key = false;
  bool escape = false;

  bool content_seen = false;
  bool content_bad = false;
  std::size_t content_at = 0;  // where the "." stands in `kept`
  bool backslash = false;      // the last piece ended on the backslash of a "\/"
  std::uint64_t letters = 0;
  unsigned padding = 0;
  Base64Decoder decoder;
  DigestContext sha = NewSha256();
  std::unique_ptr<char[]> bytes{new char[Base64Decoder::Room(kSlice)]};
  std::uint64_t decoded = 0;
};

std::size_t AnswerDigester::State::TextPart(std::string_view piece) {
  for (std::size_t i = 0; i < piece.size(); ++i) {
    const char c = piece[i];
    Level* level = depth >= 1 && depth <= 2 ? &levels[depth] : nullptr;
    if (in_string) {
      if (escape) {
        escape = false;
      } else if (c == '\\') {
        escape = true;
      } else if (c == '"') {
        in_string = false;
        in_key = false;
        continue;
      }
      if (in_key && level->key.size() < kKeyMax) level->key += c;
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        if (level != nullptr && level->object && level->expect_key) {
          in_key = true;
          level->key.clear();
        } else if (depth == 2 && !content_seen && level->under_results && level->key == "results") {
          kept.append(piece.data(), i + 1);
          content_at = kept.size();
          kept += '.';
          content_seen = true;
          in_string = false;
          mode = Mode::kContent;
          return i + 1;
        }
        break;
      case '{':
      case '[':
        if (++depth <= 2) {
          const bool under_results =
              depth == 2 && levels[1].object && levels[1].key == "results" && c == '{';
          levels[depth] = Level{c == '{', c == '{', under_results, {}};
        }
        break;
      case '}':
      case ']':
        if (depth > 0) --depth;
        break;
      case ':':
        if (level != nullptr) level->expect_key = false;
        break;
      case ',':
        if (level != nullptr && level->object) level->expect_key = true;
        break;
      default:
        break;
    }
  }
  kept.append(piece);
  return piece.size();
}

// The content's characters up to its closing quote or the end of the piece. Letters, "\/" and
// a final "=" completion are hashed; at any other character the content is no base64, and
// the rest of the string is read and kept as any text.
std::size_t AnswerDigester::State::ContentPart(std::string_view piece) {
  const void* quote = std::memchr(piece.data(), '"', piece.size());
  const std::size_t span =
      quote == nullptr ? piece.size()
                       : static_cast<std::size_t>(static_cast<const char*>(quote) - piece.data());
  std::size_t i = 0;
  if (!backslash && padding == 0) {
    // Whole runs of letters and "\/", checked at once.
    std::size_t fast = span;
    if (const void* equals = std::memchr(piece.data(), '=', span))
      fast = static_cast<std::size_t>(static_cast<const char*>(equals) - piece.data());
    if (fast > 0 && piece[fast - 1] == '\\') --fast;
    const std::string_view run = piece.substr(0, fast);
    const auto escapes = SlashEscapes(run);
    const std::uint64_t run_letters = Base64LetterCount(run);
    if (escapes && run_letters + *escapes == run.size()) {
      letters += run_letters;
      i = fast;
    }
  }
  for (; i < span; ++i) {
    const char c = piece[i];
    if (backslash) {
      backslash = false;
      if (c != '/' || padding > 0) return EndContent(i, true);
      ++letters;
    } else if (IsLetter(c)) {
      if (padding > 0) return EndContent(i, false);
      ++letters;
    } else if (c == '=') {
      if (++padding > 2) return EndContent(i, false);
    } else if (c == '\\') {
      backslash = true;
    } else {
      return EndContent(i, false);
    }
  }
  // The decoder passes over the backslashes and the "=".
  Hash(piece.substr(0, span));
  if (span == piece.size()) return span;
  if (backslash) return EndContent(span, true);
  kept += '"';
  mode = Mode::kText;
  return span + 1;
}

// The content is no base64 from `at` on (from the backslash before it when `at_backslash`): the
// rest of the string is kept and read as text.
std::size_t AnswerDigester::State::EndContent(std::size_t at, bool at_backslash) {
  content_bad = true;
  backslash = false;
  mode = Mode::kText;
  in_string = true;
  escape = at_backslash;
  if (at_backslash) kept += '\\';
  return at;
}

void AnswerDigester::State::Hash(std::string_view clean) {
  while (!clean.empty()) {
    const std::string_view slice = clean.substr(0, kSlice);
    const std::size_t n = decoder.Decode(slice, bytes.get());
    Check(EVP_DigestUpdate(sha.get(), bytes.get(), n) == 1, "EVP_DigestUpdate");
    decoded += n;
    clean.remove_prefix(slice.size());
  }
}

std::optional<ContentDigest> AnswerDigester::State::Result() {
  const auto document = JSONValue::Parse(kept);
  if (!document) return std::nullopt;
  const JSONValue* frame = document->IsObject() ? document->Find("results") : nullptr;
  const JSONValue* results = frame && frame->IsObject() ? frame->Find("results") : nullptr;
  const bool streamed = content_seen && results != nullptr && results->IsString() &&
                        results->RawText().Stored().data() == kept.data() + content_at;
  if (!streamed) return DigestOfResults(kept);
  if (content_bad || !WholeGroups(letters, padding)) return std::nullopt;
  return Final(sha.get(), decoder, bytes.get(), decoded);
}

AnswerDigester::AnswerDigester() : state_(std::make_unique<State>()) {}

AnswerDigester::~AnswerDigester() = default;

void AnswerDigester::Feed(std::string_view piece) {
  while (!piece.empty()) {
    piece.remove_prefix(state_->mode == State::Mode::kContent ? state_->ContentPart(piece)
                                                              : state_->TextPart(piece));
  }
}

std::optional<ContentDigest> AnswerDigester::Finish() {
  return state_->Result();
}

std::string DigestLine(const std::optional<ContentDigest>& digest) {
  if (!digest) return "digest none";
  return "digest sha256=" + digest->sha256 + " bytes=" + std::to_string(digest->bytes);
}

std::string DigestLine(std::string_view answer) {
  return DigestLine(DigestOfResults(answer));
}

}  // namespace korvel::gateway
