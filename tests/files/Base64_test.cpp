/*
 * Checks AppendBase64JSON and Base64Decoder against test::ReferenceBase64 and against short
 * hand-written texts. The encoder is compared after Escaped has given the reference its JSON
 * spelling, both for whole inputs and for input appended in chunks. The decoder is run through
 * Decode, which takes a whole text at once, and then piece by piece, where one decoder must carry
 * its state from slice to slice until Finish. The counting functions are held to the lengths that
 * the real conversions give.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "FileServiceFixture.h"
#include "files/Base64.h"

namespace korvel {
namespace {

// Base64 has no other character that JSON escapes, so spelling "/" as "\/" is enough to compare
// with the encoder byte for byte.
std::string Escaped(const std::string& base64) {
  std::string text;
  for (char c : base64) {
    if (c == '/') text += '\\';
    text += c;
  }
  return text;
}

// The same length and seed give the same bytes on each call, so a test can build its input again
// instead of keeping a copy.
std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(rng());
  return bytes;
}

// The buffer is sized for the worst case before decoding. Finish writes behind the n bytes already
// there, and the final resize cuts off the room that was not used.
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
    // The text already in the output must survive, since the encoder appends.
    std::string out = "prefix";
    AppendBase64JSON(bytes, out);
    EXPECT_EQ(out, "prefix" + Escaped(expected)) << bytes.size();
    // Length plus slash count gives the size of the escaped text: three 0xFF bytes make 4 letters,
    // all "/", hence 8 characters.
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
  // Each chunk but the last is 3333 bytes, a multiple of 3, so no "=" lands in the middle. The
  // last one holds 100000 - 30 * 3333 = 10 bytes and brings the padding.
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
  // Pieces of 1, 2 or 3 characters are shorter than a group of four letters, so the decoder has to
  // keep bits between calls.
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

}  // namespace
}  // namespace korvel
