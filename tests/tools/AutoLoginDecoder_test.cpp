// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The account service's decoder of auto-login values against the product's scrambler: what one
// side scrambles the other reads back, and what is not such a value is refused.

#include "gateway/AutoLoginDecoder.h"

#include <gtest/gtest.h>

#include "account/PasswordScrambler.h"
#include "account/SignInAddresses.h"

namespace korvel::gateway {
namespace {

using namespace std::chrono;

TEST(AutoLoginDecoder, ReadsBackWhatTheProductScrambles) {
  struct Case {
    const char* login;
    const char* password;
    const char* login_read;  // what arrives: characters outside Windows-1252 become "?"
    const char* password_read;
  };
  const Case cases[] = {
      {"ann@example.com", "mot de passe", "ann@example.com", "mot de passe"},
      {"", "", "", ""},
      {"a&b=c", "p=q&r=&", "a&b=c", "p=q&r=&"},
      {"x&date=y", "z", "x&date=y", "z"},
      {"ann", "a&passwd=b", "ann", "a&passwd=b"},
      {"ann", "pw&date=2020-01-01", "ann", "pw&date=2020-01-01"},
      {"élodie", "çàé€Œ…", "élodie", "çàé€Œ…"},
      {"用户", "пароль😀", "??", "???????"},
  };
  const year_month_day date = 2026y / December / 17d;
  for (const Case& c : cases) {
    const std::string value =
        account::CryptString(account::AutoLoginText(c.login, c.password, date));
    const std::optional<AutoLogin> read = DecodeAutoLogin(value);
    ASSERT_TRUE(read) << c.login;
    EXPECT_EQ(read->login, c.login_read);
    EXPECT_EQ(read->password, c.password_read);
    EXPECT_EQ(read->date, "2026-12-17");
  }
}

// "login=a&passwd=b&passwd=c&date=..." comes from the identifier "a&passwd=b" as well as from
// the identifier "a": the first "&passwd=" decides.
TEST(AutoLoginDecoder, AnIdentifierHoldingThePasswordMarkerIsReadByTheFirstOne) {
  const std::string value =
      account::CryptString(account::AutoLoginText("a&passwd=b", "c", 2026y / December / 17d));
  const std::optional<AutoLogin> read = DecodeAutoLogin(value);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->login, "a");
  EXPECT_EQ(read->password, "b&passwd=c");
}

TEST(AutoLoginDecoder, RefusesValuesThatAreNotScrambledSignInTexts) {
  const std::string good = account::CryptString("login=a&passwd=b&date=2026-12-17");
  ASSERT_TRUE(DecodeAutoLogin(good));
  for (const std::string& bad :
       {good.substr(1), good + "0", good.substr(0, 10) + "G" + good.substr(11),
        good.substr(0, 10) + " " + good.substr(11), std::string("zz")}) {
    EXPECT_FALSE(DecodeAutoLogin(bad)) << bad;
  }
  // Lower-case digits are the same value.
  std::string lower = good;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_TRUE(DecodeAutoLogin(lower));

  for (const char* text : {"", "login=a", "login=a&passwd=b", "user=a&passwd=b&date=2026-12-17",
                           "login=a&date=2026-12-17", "login=a&date=2026-12-17&passwd=b"}) {
    EXPECT_FALSE(DecodeAutoLogin(account::CryptString(text))) << text;
  }
}

// Every byte value, with constants whose key products overflow 16 and 32 bits.
TEST(AutoLoginDecoder, UnscramblesEveryByteWithAnyConstants) {
  std::vector<std::uint8_t> all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
  all.insert(all.end(), all.rbegin(), all.rend());
  const std::uint32_t constants[][3] = {{0, 0, 0}, {0xFFFF, 0xFFFF, 0xFFFF}, {12345, 54321, 777}};
  for (const auto& [start, multiplier, addend] : constants) {
    std::vector<std::uint8_t> bytes = all;
    const std::string hex = account::CryptBytes(bytes, start, multiplier, addend);
    EXPECT_EQ(Unscramble(hex, start, multiplier, addend), all) << start;
  }
}

}  // namespace
}  // namespace korvel::gateway
