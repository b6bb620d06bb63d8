// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "account/PasswordScrambler.h"

#include <gtest/gtest.h>

#include "account/Windows1252.h"
#include "deployment/Deployment.h"

namespace korvel::account {
namespace {

using namespace std::string_view_literals;

// Worked by hand. "AB": 'A' (41) ^ 12 = 53, key = (53 + 1234) * 3 + 5 = 379A, 'B' (42) ^ 37 = 75.
// "A" under key 4100 ciphers to zero. "01 00": 01 ^ FF = FE, key = (FE + FF00) * 100 = FFFE00,
// which wraps past 16 bits; its bits 8 to 15 are FE, so 00 ^ FE = FE.
TEST(PasswordScrambler, MatchesHandWorkedVectors) {
  struct Vector {
    std::string_view text;
    std::uint32_t start_key, multiplier, addend;
    std::string_view hex;
  };
  const Vector vectors[] = {
      {"AB"sv, 0x1234, 3, 5, "5375"sv},
      {"A"sv, 0x4100, 7, 9, "00"sv},
      {"\x01\x00"sv, 0xFF00, 0x100, 0, "FEFE"sv},
      {""sv, 0x1234, 3, 5, ""sv},
  };
  for (const Vector& v : vectors) {
    EXPECT_EQ(CryptString(v.text, v.start_key, v.multiplier, v.addend), v.hex) << v.hex;
  }
}

TEST(PasswordScrambler, CryptBytesLeavesTheCipheredBytesInTheArray) {
  std::vector<std::uint8_t> bytes = {'A', 'B'};
  EXPECT_EQ(CryptBytes(bytes, 0x1234, 3, 5), "5375");
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x53, 0x75}));
}

TEST(PasswordScrambler, OutputIsUpperCaseHexTwoDigitsPerCharacterAndStable) {
  const std::string text = "login=Zoé&passwd=€uro&date=2026-12-17";
  const std::string scrambled = CryptString(text);
  EXPECT_EQ(scrambled.size(), 2 * EncodeWindows1252(text).size());
  EXPECT_EQ(scrambled.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(CryptString(text), scrambled);
}

TEST(PasswordScrambler, APrefixScramblesToAPrefix) {
  const std::string whole = CryptString("login=ann&passwd=x&date=2026-01-02");
  EXPECT_EQ(whole.substr(0, 12), CryptString("login="));
  EXPECT_EQ(CryptString("login=bob").substr(0, 12), whole.substr(0, 12));
}

TEST(PasswordScrambler, UsesTheDeploymentConstantsAndWindows1252) {
  EXPECT_EQ(CryptString("é€"),
            CryptString(
                "\xE9\x80"sv,
                [](std::string_view t) { return std::vector<std::uint8_t>(t.begin(), t.end()); },
                deployment::kScramblerStartKey, deployment::kScramblerMultiplier,
                deployment::kScramblerAddend));
}

TEST(Windows1252, EncodesEachCharacterInOneByte) {
  struct Case {
    std::string_view utf8;
    std::vector<std::uint8_t> bytes;
    bool decodes_back;
  };
  const Case cases[] = {
      {"a&=", {'a', '&', '='}, true}, {"é", {0xE9}, true}, {"€Šœ", {0x80, 0x8A, 0x9C}, true},
      {"\xC2\x81", {0x81}, true},  // U+0081, kept as the byte of the same value
      {"中😀", {'?', '?'}, false},  // outside the code page
      {"\x81", {'?'}, false},      // a stray continuation byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeWindows1252(c.utf8), c.bytes) << c.utf8;
    if (c.decodes_back) {
      EXPECT_EQ(DecodeWindows1252(c.bytes), c.utf8) << c.utf8;
    }
  }
}

}  // namespace
}  // namespace korvel::account
