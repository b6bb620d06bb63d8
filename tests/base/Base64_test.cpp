// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>

#include "base/Base64.h"
#include "base/Base64Path.h"
#include "base/JSONValue.h"
#include "support/ReferenceBase64.h"

namespace korvel {
namespace {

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
    inputs.push_back(test::RandomBytes(n, static_cast<unsigned>(n)));
  }
  for (const std::string& bytes : inputs) {
    const std::string expected = test::ReferenceBase64(bytes);
    std::string out = "prefix";
    AppendBase64JSON(bytes, out);
    EXPECT_EQ(out, "prefix" + test::EscapedSlashes(expected)) << bytes.size();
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
  const std::string bytes = test::RandomBytes(100000, 7);
  std::string out;
  for (std::size_t at = 0; at < bytes.size(); at += 3 * 1111) {
    AppendBase64JSON(std::string_view(bytes).substr(at, 3 * 1111), out);
  }
  EXPECT_EQ(out, test::EscapedSlashes(test::ReferenceBase64(bytes)));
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
  std::string text = test::ReferenceBase64(test::RandomBytes(3000, 11));
  // Line breaks every 76 characters, and some noise.
  for (std::size_t at = 76; at < text.size(); at += 78) text.insert(at, "\r\n");
  text.insert(500, "=*=");
  const std::string whole = Decode(text);
  EXPECT_EQ(whole, test::RandomBytes(3000, 11));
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

// A base64 text as a gateway may write it: escaped slashes and, one character in `one_in`
// (never when 0), any other escape or stray character.
std::string NoisyWireText(std::string_view plain, unsigned seed, unsigned one_in) {
  std::mt19937 rng(seed);
  const char* extras[] = {"\\n",     "\\r\\n",  "\\t",     "\\b",      "\\f",
                          "\\\"",    "\\\\",    "\\\\/",   "\\\\n",    "\\u0041",
                          "\\u007a", "\\u002F", "\\u002b", "\\u00E9",  "\\uD83C\\uDF0A",
                          "\\u0000", " ",       "=",       "\xC3\xA9", "/"};
  std::string wire;
  for (char c : plain) {
    if (c == '/') wire += '\\';
    wire += c;
    if (one_in != 0 && rng() % one_in == 0) wire += extras[rng() % std::size(extras)];
  }
  return wire;
}

std::string RandomWireText(std::size_t letters, unsigned seed) {
  return NoisyWireText(test::ReferenceBase64(test::RandomBytes(letters * 3 / 4, seed)), seed, 23);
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

namespace korvel {
namespace {

// Every path the processor runs (portable, AVX2, AVX-512) against the reference, whatever the
// fastest one is: each test runs once per path.
class Base64OnEachPath : public testing::TestWithParam<Base64Path> {
 protected:
  void SetUp() override {
    previous_ = CurrentBase64Path();
    ASSERT_EQ(UseBase64Path(GetParam()), GetParam());
  }
  void TearDown() override { UseBase64Path(previous_); }

 private:
  Base64Path previous_ = Base64Path::kPortable;
};

INSTANTIATE_TEST_SUITE_P(Paths, Base64OnEachPath, testing::ValuesIn(SupportedBase64Paths()),
                         [](const auto& info) { return std::string(Base64PathName(info.param)); });

// Contents whose base64 is full of "/" and "+" (runs of FF, of FB EF BE) among random bytes,
// so that the escapes land at every place of a vector block.
std::string SlashAndPlusRuns(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string bytes;
  while (bytes.size() < n) {
    const std::size_t run = 1 + rng() % 40;
    for (std::size_t i = 0; i < run; ++i) {
      switch (run % 3) {
        case 0:
          bytes += '\xFF';
          break;
        case 1:
          bytes += "\xFB\xEF\xBE"[i % 3];
          break;
        default:
          bytes += static_cast<char>(rng());
      }
    }
  }
  bytes.resize(n);
  return bytes;
}

const struct {
  const char* name;
  std::string (*make)(std::size_t, unsigned);
} kContents[] = {
    {"random", test::RandomBytes},
    {"runs of / and +", SlashAndPlusRuns},
    {"all FF", [](std::size_t n, unsigned) { return std::string(n, '\xFF'); }},
};

constexpr std::size_t kLongest = 300;
constexpr std::size_t kAlignments = 32;

// The content of each kind, every length up to kLongest, starting at every address modulo 32.
template <typename Check>
void ForEachLengthAndAlignment(Check check) {
  for (const auto& kind : kContents) {
    for (std::size_t offset = 0; offset < kAlignments; ++offset) {
      const std::string source = kind.make(offset + kLongest, static_cast<unsigned>(offset));
      for (std::size_t n = 0; n <= kLongest; ++n) {
        SCOPED_TRACE(testing::Message() << kind.name << ", offset " << offset << ", length " << n);
        check(std::string_view(source).substr(offset, n), offset);
        if (testing::Test::HasFailure()) return;
      }
    }
  }
}

// `text` placed at `offset` from a fresh allocation, for the readers' alignment.
std::string_view PlacedAt(std::string& buffer, std::string_view text, std::size_t offset) {
  buffer.assign(offset, '#');
  buffer += text;
  return std::string_view(buffer).substr(offset);
}

TEST_P(Base64OnEachPath, EncodesEveryLengthAndAlignmentLikeTheReference) {
  std::string out;
  ForEachLengthAndAlignment([&](std::string_view bytes, std::size_t) {
    const std::string expected = test::ReferenceBase64(bytes);
    out = "<";
    AppendBase64JSON(bytes, out);
    ASSERT_EQ(out, "<" + test::EscapedSlashes(expected));
    ASSERT_EQ(Base64SlashCount(bytes),
              static_cast<std::uint64_t>(std::count(expected.begin(), expected.end(), '/')));
  });
}

TEST_P(Base64OnEachPath, DecodesEveryLengthAndAlignmentWithOrWithoutNoise) {
  std::string buffer;
  ForEachLengthAndAlignment([&](std::string_view bytes, std::size_t offset) {
    const std::string plain = test::ReferenceBase64(bytes);
    // Line breaks and stray bytes here and there, or every other byte.
    std::string noisy;
    std::mt19937 rng(static_cast<unsigned>(bytes.size()));
    for (char c : plain) {
      noisy += c;
      if (rng() % (offset % 2 == 0 ? 29 : 2) == 0) noisy += "\r\n=*\x80\xC3\xA9 "[rng() % 8];
    }
    for (const std::string& text : {plain, noisy}) {
      const std::string_view placed = PlacedAt(buffer, text, offset);
      ASSERT_EQ(Decode(placed), bytes) << text;
      ASSERT_EQ(Base64DecodedLength(Base64LetterCount(placed)), bytes.size()) << text;
    }
  });
}

TEST_P(Base64OnEachPath, GathersTheLettersOfEveryLengthAndAlignmentOfAWireText) {
  std::string buffer;
  std::string letters(2 * 4 * kLongest + 16, '\0');
  ForEachLengthAndAlignment([&](std::string_view bytes, std::size_t offset) {
    const std::string plain = test::ReferenceBase64(bytes);
    for (unsigned one_in : {0u, 7u}) {
      const std::string wire = NoisyWireText(plain, static_cast<unsigned>(offset), one_in);
      const std::string_view placed = PlacedAt(buffer, wire, offset);
      const std::string expected = LettersTheSlowWay(wire);
      std::size_t consumed = 0;
      const std::size_t n = Base64LettersOfJSON(placed, letters.data(), consumed);
      ASSERT_EQ(std::string_view(letters.data(), n), expected) << wire;
      ASSERT_EQ(consumed, wire.size());
      ASSERT_EQ(Base64LetterCountJSON(placed), expected.size()) << wire;
    }
  });
}

// Contents given in chunks and texts in pieces cut across the encoder's 12 KiB blocks, the
// file service's read chunks and the vector blocks.
TEST_P(Base64OnEachPath, StreamsAcrossChunkBoundaries) {
  const std::string bytes = SlashAndPlusRuns(2 * 3 * 64 * 1024 + 7, 5);
  const std::string plain = test::ReferenceBase64(bytes);
  const std::string wire = test::EscapedSlashes(plain);
  for (std::size_t chunk : {3u, 30u, 12285u, 12288u, 12291u, 3u * 64 * 1024}) {
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
      AppendBase64JSON(std::string_view(bytes).substr(at, chunk), out);
    }
    ASSERT_EQ(out, wire) << chunk;
  }
  for (std::size_t piece : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 65u, 12289u, 256u * 1024}) {
    // The letters of each piece of the wire text gathered, then decoded, as file.write does.
    Base64Decoder decoder;
    std::string decoded;
    // An escape is two characters: a piece holds at least one whole.
    const std::size_t size = std::max<std::size_t>(piece, 2);
    std::string letters(size + 16, '\0');
    for (std::string_view left = wire; !left.empty();) {
      std::size_t consumed = 0;
      const std::size_t n = Base64LettersOfJSON(left.substr(0, size), letters.data(), consumed);
      std::string room(Base64Decoder::Room(n), '\0');
      decoded.append(room.data(), decoder.Decode(std::string_view(letters.data(), n), room.data()));
      left.remove_prefix(consumed);
    }
    char last[8];
    decoded.append(last, decoder.Finish(last));
    ASSERT_EQ(decoded, bytes) << piece;
  }
}

// The letters the lenient filter gathers from `wire`, given in pieces of `piece` bytes (a piece
// that holds only the start of an escape grows to six bytes).
std::string LettersOfJSONInPieces(std::string_view wire, std::size_t piece) {
  std::string letters;
  std::size_t take = piece;
  while (!wire.empty()) {
    const std::string_view slice = wire.substr(0, take);
    std::string room(slice.size() + 16, '\0');
    std::size_t consumed = 0;
    letters.append(room.data(), Base64LettersOfJSON(slice, room.data(), consumed));
    take = consumed == 0 ? 6 : piece;
    wire.remove_prefix(consumed);
  }
  return letters;
}

// A "\u" escape whose four characters are not all hexadecimal digits is no JSON (the parser
// refuses such a message first): the filter takes it whole, six bytes, as no letter, on every
// path and wherever the text is cut, and never reads outside its tables.
TEST_P(Base64OnEachPath, ABadHexadecimalEscapeStandsForNoLetter) {
  const std::string plain = test::ReferenceBase64(test::RandomBytes(60, 9));
  const struct {
    std::string_view escape;
    std::string_view letter;
  } escapes[] = {
      {"\\u0041", "A"},
      {"\\u007a", "z"},
      {"\\u002F", "/"},
      {"\\u002b", "+"},
      {"\\u00E9", ""},
      {"\\u004g", ""},
      {"\\u004G", ""},
      {"\\u00:1", ""},
      {"\\u0@41", ""},
      {"\\u 041", ""},
      {"\\u-041", ""},
      {"\\u0/41", ""},
      {"\\u\\/41", ""},
      {"\\uzzzz", ""},
      {"\\u00\"\"", ""},
      {"\\u\xC3\xA9"
       "AB",
       ""},
      {"\\u\xFF\xFF"
       "41",
       ""},
  };
  for (const auto& e : escapes) {
    for (std::size_t at = 0; at <= 70; ++at) {
      SCOPED_TRACE(testing::Message() << e.escape << " at " << at);
      const std::string wire = test::EscapedSlashes(plain.substr(0, at)) + std::string(e.escape) +
                               test::EscapedSlashes(plain.substr(at));
      const std::string expected = plain.substr(0, at) + std::string(e.letter) + plain.substr(at);
      EXPECT_EQ(Base64LetterCountJSON(wire), expected.size());
      for (std::size_t piece : {1u, 2u, 5u, 6u, 7u, 16u, 33u, 1000u}) {
        EXPECT_EQ(LettersOfJSONInPieces(wire, piece), expected) << piece;
      }
      if (testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace korvel

namespace korvel {
namespace {

struct StrictLetters {
  std::string letters;
  std::size_t consumed = 0;
};

// The strict wire form read the plain way: letters, "\/" for each "/", up to the first
// anything else.
StrictLetters StrictLettersTheSlowWay(std::string_view wire) {
  StrictLetters read;
  std::size_t& at = read.consumed;
  while (at < wire.size()) {
    const char c = wire[at];
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '+') {
      read.letters += c;
      ++at;
    } else if (c == '\\' && at + 1 < wire.size() && wire[at + 1] == '/') {
      read.letters += '/';
      at += 2;
    } else {
      break;
    }
  }
  return read;
}

StrictLetters StrictLettersOf(std::string_view wire) {
  StrictLetters read;
  read.letters.assign(wire.size() + 16, '\0');
  read.letters.resize(Base64LettersOfStrictJSON(wire, read.letters.data(), read.consumed));
  return read;
}

void ExpectStrictLettersLikeTheSlowWay(std::string_view wire) {
  const StrictLetters expected = StrictLettersTheSlowWay(wire);
  const StrictLetters read = StrictLettersOf(wire);
  EXPECT_EQ(read.letters, expected.letters) << wire;
  EXPECT_EQ(read.consumed, expected.consumed) << wire;
}

// A clean wire text with escaped slashes all over it.
std::string CleanWireText(std::size_t bytes, unsigned seed) {
  return test::EscapedSlashes(
      test::ReferenceBase64(SlashAndPlusRuns(bytes, seed)).substr(0, bytes * 4 / 3));
}

TEST_P(Base64OnEachPath, StrictLettersStopAtTheFirstByteOutsideTheStrictForm) {
  const std::string clean = CleanWireText(150, 3);
  ASSERT_EQ(StrictLettersOf(clean).consumed, clean.size());
  const struct {
    const char* name;
    std::string_view text;
    bool ends_piece;
  } stoppers[] = {
      {"bare slash", "/", false},
      {"escaped slash then a bare one", "\\//", false},
      {"backslash ending the piece", "\\", true},
      {"hexadecimal escape of a slash", "\\u002F", false},
      {"hexadecimal escape of a letter", "\\u0041", false},
      {"escaped backslash", "\\\\/", false},
      {"line feed escape", "\\n", false},
      {"padding", "=", false},
      {"closing quote", "\"", false},
      {"control byte", "\x01", false},
      {"non-ASCII byte", "\xC3\xA9", false},
  };
  for (const auto& stopper : stoppers) {
    for (std::size_t at = 0; at <= 70; ++at) {
      SCOPED_TRACE(testing::Message() << stopper.name << " at " << at);
      std::string wire = clean.substr(0, at);
      wire += stopper.text;
      if (!stopper.ends_piece) wire += clean.substr(at);
      ExpectStrictLettersLikeTheSlowWay(wire);
      EXPECT_LE(StrictLettersOf(wire).consumed, at + 2);
      if (testing::Test::HasFailure()) return;
    }
  }
}

// Letters without "/" and one escaped slash, at every place of texts of every length: the
// escape straddles each block boundary of the vector loops, as the last thing taken or before
// a bare "/".
TEST_P(Base64OnEachPath, StrictLettersTakeAnEscapedSlashAcrossEveryBlockBoundary) {
  const std::string letters = test::ReferenceBase64(std::string(100, '\0') + "\x12\x34\x56");
  for (std::size_t length = 2; length <= 100; ++length) {
    for (std::size_t at = 0; at + 2 <= length; ++at) {
      for (std::string_view after : {"", "/"}) {
        SCOPED_TRACE(testing::Message()
                     << "length " << length << ", escape at " << at << " " << after);
        std::string wire = letters.substr(letters.size() - length);
        wire.replace(at, 2, "\\/");
        wire.insert(at + 2, after);
        ExpectStrictLettersLikeTheSlowWay(wire);
        if (testing::Test::HasFailure()) return;
      }
    }
  }
}

// Clean texts cut at random places: each piece's letters and where it stopped continue into
// the next piece, and rebuild the text taken exactly.
TEST_P(Base64OnEachPath, StrictLettersOfPiecesComposeIntoThoseOfTheWhole) {
  std::mt19937 rng(17);
  for (std::size_t bytes = 0; bytes <= 5000; bytes += bytes < 200 ? 1 : bytes / 2) {
    const std::string wire = CleanWireText(bytes, static_cast<unsigned>(bytes));
    const std::string expected = StrictLettersTheSlowWay(wire).letters;
    std::string letters;
    std::string_view left = wire;
    while (!left.empty()) {
      std::size_t take = 1 + rng() % (rng() % 2 == 0 ? 8 : 200);
      // A piece of one backslash holds no whole escape: the next one holds more.
      if (left.size() >= 2 && left.substr(0, take) == "\\") take = 2;
      const StrictLetters read = StrictLettersOf(left.substr(0, take));
      ASSERT_EQ(test::EscapedSlashes(read.letters), left.substr(0, read.consumed)) << wire;
      ASSERT_GE(read.consumed + 1, std::min(take, left.size())) << wire;
      letters += read.letters;
      left.remove_prefix(read.consumed);
    }
    ASSERT_EQ(letters, expected) << wire;
  }
}

}  // namespace
}  // namespace korvel
