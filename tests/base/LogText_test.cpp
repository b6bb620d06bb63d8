// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/LogText.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(LogText, ControlsAndBrokenUTF8AreSpeltOut) {
  const struct {
    std::string_view text, logged;
  } cases[] = {
      {"C:\\home\\ann\\notes.txt", "C:\\home\\ann\\notes.txt"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"a\x1B[2Jb", "a\\x1B[2Jb"},
      {"line\r\nnext\ttab", "line\\x0D\\x0Anext\\x09tab"},
      {std::string_view("nul\0end", 7), "nul\\x00end"},
      {"del\x7F", "del\\x7F"},
      {"csi\xC2\x9B"
       "31m",
       "csi\\xC2\\x9B31m"},                       // C1 control, well-formed UTF-8
      {"nbsp\xC2\xA0", "nbsp\xC2\xA0"},           // the first printable one after them
      {"lone\xFF\xC3", "lone\\xFF\\xC3"},         // invalid and cut short
      {"over\xC0\xAF", "over\\xC0\\xAF"},         // overlong "/"
      {"sur\xED\xA0\x80", "sur\\xED\\xA0\\x80"},  // a surrogate
      {"\\x1B stays", "\\x1B stays"},             // already escaped text is left as it is
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(LogText(c.text), c.logged) << c.logged;
}

}  // namespace
}  // namespace korvel
