// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "account/SignInAddresses.h"

#include <gtest/gtest.h>

#include "account/PasswordScrambler.h"

namespace korvel::account {
namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;

// Checks the sign-in addresses character by character: the plain login text of a date, its
// scrambled form as the autologin value, and the test for a bare root address. The expected value
// comes from CryptString itself, so what is fixed here is the text fed to it and its place in the
// address, not the scrambling.
TEST(SignInAddresses, CarryTheScrambledTextOfTheDay) {
  const auto date = year{2027} / month{1} / day{5};
  // The & and = of the login and password stay as they are, and month and day are padded to two
  // digits.
  EXPECT_EQ(AutoLoginText("a&b=c", "p=q&r", date), "login=a&b=c&passwd=p=q&r&date=2027-01-05");

  const std::string value = CryptString("login=ann&passwd=s3cret&date=2027-01-05");
  EXPECT_EQ(AccountPageAddress("korvel.localhost:8443", "ann", "s3cret", date),
            "https://account-application.korvel.localhost:8443/?autologin=" + value +
                "&theme=neptune%2Fdefaut");
  EXPECT_EQ(WorkspaceAddress("example.com", "ann", "s3cret", date),
            "https://www.example.com/?autologin=" + value + "#workspace");
  EXPECT_EQ(WorkspaceBaseAddress("example.com"), "https://www.example.com/");
}

TEST(SignInAddresses, ANewDayGivesANewValue) {
  // One day apart across a year end, all else equal, so the date alone must change the value.
  EXPECT_NE(AccountPageAddress("d", "ann", "x", year{2026} / month{12} / day{31}),
            AccountPageAddress("d", "ann", "x", year{2027} / month{1} / day{1}));
}

TEST(SignInAddresses, BareRootOfAnyHostOfTheDomain) {
  struct Case {
    const char* url;
    bool bare_root;
  };
  const Case cases[] = {
      {"https://www.korvel.localhost:8443/", true},
      {"https://account-application.korvel.localhost:8443/", true},
      {"https://www.korvel.localhost:8443/?x=1", false},
      {"https://www.korvel.localhost:8443/#workspace", false},
      {"https://www.korvel.localhost:8443/files/", false},
      {"https://www.KORVEL.localhost:8443/", false},
      {"https://korvel.localhost:8443/", false},  // the domain itself is no host of it
      {"https://www.example.com/", false},
  };
  for (const Case& c : cases) {
    // The domain is given with its port; the host comparison is case-sensitive.
    EXPECT_EQ(IsBareRootOfServiceDomain(c.url, "korvel.localhost:8443"), c.bare_root) << c.url;
  }
}

}  // namespace
}  // namespace korvel::account
