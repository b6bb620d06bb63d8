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

  DigestContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  Check(context != nullptr, "EVP_MD_CTX_new");
  Check(EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1, "EVP_DigestInit_ex");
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
  // A lone letter completes no byte, and "=" only completes the last group.
  if (letter_count % 4 == 1 || (padding > 0 && (letter_count + padding) % 4 != 0)) {
    return std::nullopt;
  }
  const std::size_t n = decoder.Finish(bytes.get());
  Check(EVP_DigestUpdate(context.get(), bytes.get(), n) == 1, "EVP_DigestUpdate");
  decoded += n;

  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  Check(EVP_DigestFinal_ex(context.get(), digest, &digest_size) == 1, "EVP_DigestFinal_ex");
  ContentDigest result;
  result.bytes = decoded;
  constexpr char kHex[] = "0123456789abcdef";
  for (unsigned int i = 0; i < digest_size; ++i) {
    result.sha256 += kHex[digest[i] >> 4];
    result.sha256 += kHex[digest[i] & 15];
  }
  return result;
}

std::string DigestLine(std::string_view answer) {
  const auto digest = DigestOfResults(answer);
  if (!digest) return "digest none";
  return "digest sha256=" + digest->sha256 + " bytes=" + std::to_string(digest->bytes);
}

}  // namespace korvel::gateway
