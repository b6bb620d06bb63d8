#pragma once
// The SHA-256 and the length of the bytes an answer carries as base64 in the "results" string
// of its "results" object (a filesystem.file.read answer), so that an operator or a benchmark can
// check a transfer of gigabytes without printing it. The text is decoded a slice at a time: the
// extra memory stays a few megabytes whatever the size of the answer.

#include <cstddef>
#include <cstdint>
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

// The line printed after an answer with --digest: "digest sha256=<hex> bytes=<n>", or
// "digest none" when the answer carries no base64 content.
std::string DigestLine(std::string_view answer);

}  // namespace korvel::gateway
