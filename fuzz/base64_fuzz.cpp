// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Holds every base64 path the processor runs against the portable one on the same input: the
// encoder in its JSON form, the letter counts and filters, and the lenient decoder fed in
// pieces. On the portable path it also checks that decoding gives back what was encoded.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "Pieces.h"
#include "base/Base64.h"
#include "base/Base64Path.h"

namespace korvel {
namespace {

using fuzz::Check;

struct Filtered {
  std::string letters;
  std::size_t consumed = 0;

  bool operator==(const Filtered&) const = default;
};

// What every path must compute alike.
struct Results {
  std::string json;
  std::uint64_t slashes = 0;
  std::uint64_t letters = 0;
  std::uint64_t letters_json = 0;
  Filtered of_json;
  Filtered of_strict_json;
  std::string decoded;

  bool operator==(const Results&) const = default;
};

template <typename Filter>
Filtered Filter(std::string_view wire, Filter filter) {
  Filtered result;
  result.letters.resize(wire.size() + 16);
  result.letters.resize(filter(wire, result.letters.data(), result.consumed));
  return result;
}

std::string DecodeInPieces(std::string_view text, const std::vector<std::size_t>& pieces) {
  Base64Decoder decoder;
  std::string bytes;
  for (const std::string_view piece : fuzz::Pieces(text, pieces)) {
    const std::size_t at = bytes.size();
    bytes.resize(at + Base64Decoder::Room(piece.size()));
    bytes.resize(at + decoder.Decode(piece, bytes.data() + at));
  }
  const std::size_t at = bytes.size();
  bytes.resize(at + 8);
  bytes.resize(at + decoder.Finish(bytes.data() + at));
  return bytes;
}

Results Run(std::string_view input, const std::vector<std::size_t>& pieces) {
  Results r;
  AppendBase64JSON(input, r.json);
  r.slashes = Base64SlashCount(input);
  r.letters = Base64LetterCount(input);
  r.letters_json = Base64LetterCountJSON(input);
  r.of_json = Filter(input, Base64LettersOfJSON);
  r.of_strict_json = Filter(input, Base64LettersOfStrictJSON);
  r.decoded = DecodeInPieces(input, pieces);
  return r;
}

// The encoder's own output, decoded and filtered, gives back the input.
void CheckRoundTrip(std::string_view input, const Results& r,
                    const std::vector<std::size_t>& pieces) {
  Check(r.json.size() == Base64Length(input.size()) + r.slashes);
  Check(DecodeInPieces(r.json, pieces) == input);
  // The JSON form is the strict form: it is taken whole up to its "=" completion.
  const Filtered strict = Filter(r.json, Base64LettersOfStrictJSON);
  std::string_view rest = std::string_view(r.json).substr(strict.consumed);
  Check(rest.find_first_not_of('=') == std::string_view::npos && rest.size() <= 2);
  Check(Base64DecodedLength(strict.letters.size()) == input.size());
  Check(DecodeInPieces(strict.letters, pieces) == input);
  Check(Base64LetterCountJSON(r.json) == strict.letters.size());

  const std::string plain = EncodeBase64(input);
  Check(DecodeBase64(plain) == std::string(input));
}

}  // namespace
}  // namespace korvel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvel;
  FuzzedDataProvider in(data, size);
  const std::vector<std::size_t> pieces = fuzz::TakePieceSizes(in, 3, 100);
  const std::string input = in.ConsumeRemainingBytesAsString();

  const std::vector<Base64Path> paths = SupportedBase64Paths();
  UseBase64Path(paths.front());
  const Results portable = Run(input, pieces);
  CheckRoundTrip(input, portable, pieces);
  for (std::size_t i = 1; i < paths.size(); ++i) {
    UseBase64Path(paths[i]);
    fuzz::Check(Run(input, pieces) == portable);
    CheckRoundTrip(input, portable, pieces);
  }
  return 0;
}
