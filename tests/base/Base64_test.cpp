#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>

#include "base/Base64.h"
#include "base/JSONValue.h"
#include "support/ReferenceBase64.h"

namespace korvel {
namespace {

std::string Escaped(const std::string& base64) {
  std::string text;
  for (char c : base64) {
    if (c == '/') text += '\\';
    text += c;
  }
  return text;
}

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(rng());
  return bytes;
}

std::string Decode(std::string_view text) {
  Base64Decoder decoder;
  std::string out(Base64Decoder::Room(text.size()), '\0');
  std::size_t n = decoder.Decode(text, out.data());
  n += decoder.Finish(out.data() + n);
  out.resize(n);
  return out;
}

TEST(Base64, EncodesLikeTheStandardWithSlashesEscapedAndNoLineBreaks) {
  std::vector<std::string> inputs = {"",
                                     "f",
                                     "fo",
                                     "foo",
                                     "foob",
                                     "fooba",
                                     "foobar",
                                     std::string(1000, '\xFF'),
                                     std::string(7, '\xFB')};
  // Every length around the 6-byte steps and the 48 KiB blocks of the encoder.
  for (std::size_t n : {1u, 2u, 5u, 7u, 8u, 9u, 13u, 100u, 49151u, 49152u, 49153u, 200003u}) {
    inputs.push_back(RandomBytes(n, static_cast<unsigned>(n)));
  }
  for (const std::string& bytes : inputs) {
    const std::string expected = test::ReferenceBase64(bytes);
    std::string out = "prefix";
    AppendBase64JSON(bytes, out);
    EXPECT_EQ(out, "prefix" + Escaped(expected)) << bytes.size();
    const auto slashes =
        static_cast<std::uint64_t>(std::count(expected.begin(), expected.end(), '/'));
    EXPECT_EQ(Base64SlashCount(bytes), slashes) << bytes.size();
    EXPECT_EQ(Base64Length(bytes.size()), expected.size());
  }
  std::string out;
  AppendBase64JSON("\xFF\xFF\xFF", out);
  EXPECT_EQ(out, "\\/\\/\\/\\/");
}

TEST(Base64, EncodesAContentGivenInChunksOfWholeGroups) {
  const std::string bytes = RandomBytes(100000, 7);
  std::string out;
  for (std::size_t at = 0; at < bytes.size(); at += 3 * 1111) {
    AppendBase64JSON(std::string_view(bytes).substr(at, 3 * 1111), out);
  }
  EXPECT_EQ(out, Escaped(test::ReferenceBase64(bytes)));
}

TEST(Base64, DecodesLenientlySkippingWhatIsNotInTheAlphabet) {
  const struct {
    std::string_view text;
    std::string_view bytes;
  } cases[] = {
      {"", ""},
      {"QQ==", "A"},
      {"QUI=", "AB"},
      {"QUJD", "ABC"},
      {"Q", ""},                                       // one letter completes no byte
      {"QQ", "A"},                                     // two letters give one byte
      {"QUI", "AB"},                                   // three give two
      {"QU\r\nJD", "ABC"},                             // line breaks skipped
      {" Q U J D ", "ABC"},                            // spaces too
      {"QQ==QQ==", std::string_view("A\x04\x10", 3)},  // "=" skipped, decoding goes on
      {"!!!", ""},
      {"Q\xC3\xA9UJD", "ABC"},  // a non-ASCII character is no letter
      {"QUJDREVG", "ABCDEF"},
      {"QUJD\nREVG\nR0g=", "ABCDEFGH"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decode(c.text), c.bytes) << c.text;
    EXPECT_EQ(Base64DecodedLength(Base64LetterCount(c.text)), c.bytes.size()) << c.text;
  }
}

TEST(Base64, DecodesTheSameWhereverTheTextIsCut) {
  std::string text = test::ReferenceBase64(RandomBytes(3000, 11));
  // Line breaks every 76 characters, and some noise.
  for (std::size_t at = 76; at < text.size(); at += 78) text.insert(at, "\r\n");
  text.insert(500, "=*=");
  const std::string whole = Decode(text);
  EXPECT_EQ(whole, RandomBytes(3000, 11));
  EXPECT_EQ(Base64DecodedLength(Base64LetterCount(text)), whole.size());
  for (std::size_t piece : {1u, 2u, 3u, 5u, 7u, 64u, 999u}) {
    Base64Decoder decoder;
    std::string out;
    for (std::size_t at = 0; at < text.size(); at += piece) {
      const std::string_view slice = std::string_view(text).substr(at, piece);
      std::string room(Base64Decoder::Room(slice.size()), '\0');
      out.append(room.data(), decoder.Decode(slice, room.data()));
    }
    char last[8];
    out.append(last, decoder.Finish(last));
    EXPECT_EQ(out, whole) << piece;
  }
}

// The letters of a JSON string's wire text, the plain way: the JSON model decodes it, then
// every byte outside the alphabet goes.
std::string LettersTheSlowWay(std::string_view wire) {
  std::string letters;
  ForEachDecodedPiece(wire, [&](std::string_view piece) {
    for (char c : piece) {
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/') letters += c;
    }
  });
  return letters;
}

// Base64 text as a gateway may write it: escaped slashes, line breaks, and now and then any
// other escape or stray character.
std::string RandomWireText(std::size_t letters, unsigned seed) {
  std::mt19937 rng(seed);
  const std::string plain = test::ReferenceBase64(RandomBytes(letters * 3 / 4, seed));
  const char* extras[] = {"\\n",     "\\r\\n",  "\\t",     "\\b",      "\\f",
                          "\\\"",    "\\\\",    "\\\\/",   "\\\\n",    "\\u0041",
                          "\\u007a", "\\u002F", "\\u002b", "\\u00E9",  "\\uD83C\\uDF0A",
                          "\\u0000", " ",       "=",       "\xC3\xA9", "/"};
  std::string wire;
  for (char c : plain) {
    if (c == '/') wire += '\\';
    wire += c;
    if (rng() % 23 == 0) wire += extras[rng() % std::size(extras)];
  }
  return wire;
}

TEST(Base64, LettersOfAJSONWireTextAreThoseOfTheTextItStandsFor) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    const std::string wire = RandomWireText(2000 + seed * 37, seed);
    const std::string expected = LettersTheSlowWay(wire);
    EXPECT_EQ(Base64LetterCountJSON(wire), expected.size()) << seed;
    // Pieces of every size, cut anywhere, escapes included.
    for (std::size_t piece : {1u, 2u, 5u, 6u, 7u, 16u, 17u, 33u, 100u, 100000u}) {
      std::string letters;
      std::string_view left = wire;
      std::size_t take = piece;
      while (!left.empty()) {
        const std::string_view slice = left.substr(0, take);
        std::string room(slice.size() + 16, '\0');
        std::size_t consumed = 0;
        letters.append(room.data(), Base64LettersOfJSON(slice, room.data(), consumed));
        if (consumed == 0) {
          // The piece held only the start of an escape: the next one is longer.
          ASSERT_LT(slice.size(), 6u);
          take = 6;
          continue;
        }
        take = piece;
        left.remove_prefix(consumed);
      }
      EXPECT_EQ(letters, expected) << seed << " " << piece;
    }
  }
}

}  // namespace
}  // namespace korvel

namespace korvel {
namespace {

TEST(StoredBase64, RoundTripsAndDecodesOnlyCanonicalText) {
  for (const std::string& bytes : {std::string(), std::string("a"), std::string("ab"),
                                   std::string("\xFF\xFE\xFD\x00\x3F", 5)}) {
    EXPECT_EQ(EncodeBase64(bytes), test::ReferenceBase64(bytes));
    EXPECT_EQ(DecodeBase64(EncodeBase64(bytes)), bytes);
  }
  for (const char* refused : {"QQ", "QQ=", "Q===", "QQ=A", "QQ==QQ==", "QQ\n=", "Q Q=", "QQ\\/"})
    EXPECT_FALSE(DecodeBase64(refused).has_value()) << refused;
  EXPECT_EQ(DecodeBase64("/+8="), std::string("\xFF\xEF"));
}

}  // namespace
}  // namespace korvel
