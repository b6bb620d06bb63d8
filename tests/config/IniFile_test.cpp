// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "config/IniFile.h"

#include <gtest/gtest.h>

#include <random>

#include "ConfigFixture.h"

namespace korvel {
namespace {

using test::UTF16Bytes;

// Pins down how IniFile reads and rewrites ini text: which section and key are found, how values
// are cut or converted, and which bytes survive a write. Each test builds an IniFile from bytes;
// where it writes, it compares ToBytes() with the bytes expected, so that a change to an untouched
// line shows. The encoding is worked out from the bytes given and kept on output, and several
// tests parse the output again to check that it still reads the same.
std::string Repeat(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(IniFile, NamesIgnoreCaseAndTheFirstDuplicateCounts) {
  IniFile ini(
      "[Other]\nlogin=other\n[PARAMETRES]\nLOGIN = ann \nlogin=bob\n"
      "[parametres]\ndevicename=second\n");
  // The spaces around "LOGIN = ann " belong to neither the key nor the value.
  EXPECT_EQ(ini.ReadString("parametres", "login", "-"), "ann");
  EXPECT_EQ(ini.ReadString("Parametres", "Login", "-"), "ann");
  // Only the first section of a name is read.
  EXPECT_EQ(ini.ReadString("parametres", "devicename", "-"), "-");

  // A write replaces the line that a read would find, in the caller's spelling and without spaces:
  // "LOGIN = ann " becomes "login=zed", and the duplicate "login=bob" stays. devicename exists
  // only in the second [parametres], which is not read, so it counts as missing and is added to
  // the first.
  ini.WriteString("parametres", "login", "zed");
  ini.WriteString("parametres", "devicename", "pc");
  EXPECT_EQ(ini.ToBytes(),
            "[Other]\nlogin=other\n[PARAMETRES]\nlogin=zed\nlogin=bob\ndevicename=pc\n"
            "[parametres]\ndevicename=second\n");
}

TEST(IniFile, MissingKeysGoToTheEndOfTheirSectionMissingSectionsToTheEnd) {
  // The text uses CRLF, which the added lines must follow, and its last line has no line break.
  // "guid=G" goes before the blank line that ends its section, and "x=1" gets its missing CRLF
  // before "[new]" is added; otherwise the two would run together.
  IniFile ini("; réglages\r\n[parametres]\r\nlogin=ann\r\n\r\n[other]\r\nx=1");
  ini.WriteString("parametres", "guid", "G");
  ini.WriteString("new", "k", "v");
  EXPECT_EQ(ini.ToBytes(),
            "; réglages\r\n[parametres]\r\nlogin=ann\r\nguid=G\r\n\r\n[other]\r\nx=1\r\n"
            "[new]\r\nk=v\r\n");

  // With no text to copy from, new lines end in LF and the encoding is UTF-8.
  IniFile empty;
  empty.WriteString("parametres", "login", "ann");
  empty.WriteBool("parametres", "NotifOnConnect", false);
  EXPECT_EQ(empty.ToBytes(), "[parametres]\nlogin=ann\nNotifOnConnect=0\n");
  EXPECT_EQ(empty.Encoding(), IniEncoding::UTF8);
}

TEST(IniFile, TextValuesAreReadUpTo2047Characters) {
  // One to four UTF-8 bytes each, to show that the limit counts characters: 2048 "😀" are cut to
  // 2047, although each takes four bytes, or two units in UTF-16.
  for (std::string_view character : {"a", "é", "€", "😀"}) {
    for (std::size_t length : {2047u, 2048u, 5000u}) {
      IniFile ini("[s]\nk=" + Repeat(character, length) + "\n");
      EXPECT_EQ(ini.ReadString("s", "k", ""),
                Repeat(character, std::min<std::size_t>(length, 2047)))
          << character << " x " << length;
      // ReadValue has no such limit and returns the whole value.
      EXPECT_EQ(ini.ReadValue("s", "k"), Repeat(character, length));
    }
  }
}

TEST(IniFile, BooleansAreIntegersAndAnythingElseCountsAsAbsent) {
  struct Case {
    const char* value;
    bool whenDefaultOn, whenDefaultOff;
  };
  // Equal columns mean that the value was understood; true then false means that the default was
  // used. Any integer but zero is true, with "0x" or "$" for hexadecimal. The number must fit in
  // 32 bits: "$FFFFFFFF" does, "0x100000000" does not, and in decimal "2147483648" is already one
  // too many.
  const Case cases[] = {
      {"1", true, true},           {"0", false, false},
      {"2", true, true},           {"-1", true, true},
      {"00", false, false},        {" 0 ", false, false},
      {"0x0", false, false},       {"0X10", true, true},
      {"$0", false, false},        {"$ff", true, true},
      {"$FFFFFFFF", true, true},   {"-2147483648", true, true},
      {"yes", true, false},        {"", true, false},
      {"0x", true, false},         {"$", true, false},
      {"1.0", true, false},        {"0 1", true, false},
      {"2147483648", true, false}, {"0x100000000", true, false},
      {"0b1", true, false},
  };
  for (const Case& c : cases) {
    IniFile ini(std::string("[s]\nb=") + c.value + "\n");
    EXPECT_EQ(ini.ReadBool("s", "b", true), c.whenDefaultOn) << '"' << c.value << '"';
    EXPECT_EQ(ini.ReadBool("s", "b", false), c.whenDefaultOff) << '"' << c.value << '"';
  }
  IniFile absent("[s]\n");
  EXPECT_TRUE(absent.ReadBool("s", "b", true));
  EXPECT_FALSE(absent.ReadBool("s", "b", false));
}

TEST(IniFile, UTF16FilesStayUTF16InTheirByteOrder) {
  std::u16string before = u"\uFEFF[autre]\r\ncl\u00E9=valeur\r\njunk=";
  before += char16_t{0xD800};  // a lone surrogate, kept as it is in a line left alone
  before += u"x\r\n[parametres]\r\nLogin=Zo\u00EB\r\ndevicename=PC \U0001F600\r\n";
  // The expected text is the original with one line replaced and one added. [parametres] is the
  // last section, so its new key lands at the end of the file.
  std::u16string after = before;
  const std::u16string_view oldName = u"devicename=PC \U0001F600";
  after.replace(after.find(oldName), oldName.size(), u"devicename=\u03A9mega \U0001F600");
  after += u"guid=AB\r\n";

  for (bool bigEndian : {false, true}) {
    // The byte-order mark is the first character of the text itself, so it is encoded in the order
    // under test and tells IniFile which one to use.
    IniFile ini(UTF16Bytes(before, bigEndian));
    EXPECT_EQ(ini.Encoding(), bigEndian ? IniEncoding::UTF16BE : IniEncoding::UTF16LE);
    EXPECT_EQ(ini.ReadString("parametres", "login", ""), "Zoë");
    EXPECT_EQ(ini.ReadString("parametres", "devicename", ""), "PC 😀");
    EXPECT_EQ(ini.ReadString("autre", "clé", ""), "valeur");
    ini.WriteString("parametres", "devicename", "Ωmega 😀");
    ini.WriteString("parametres", "guid", "AB");
    EXPECT_EQ(ini.ToBytes(), UTF16Bytes(after, bigEndian)) << "big-endian: " << bigEndian;
  }
}

TEST(IniFile, EightBitFilesAreUTF8FallingBackToWindows1252) {
  struct Case {
    const char* name;
    std::string before;
    IniEncoding encoding;
    const char* readLogin;
    std::string after;  // once login is set to "Ωé€"
  };
  // Windows-1252 has no "Ω", so "Ωé€" is written there as "?", E9, 80. Its undefined byte 81 reads
  // as U+0081. In the mixed case the E7 in "Gar\xE7on" is not valid UTF-8, yet that line still
  // reads as "Garçon" and keeps its byte when login is written in UTF-8.
  const Case cases[] = {
      {"UTF-8", "[autre]\nnom=Garçon\n[parametres]\nlogin=Café\n", IniEncoding::UTF8, "Café",
       "[autre]\nnom=Garçon\n[parametres]\nlogin=Ωé€\n"},
      {"Windows-1252", "[autre]\nnom=Gar\xE7on\n[parametres]\nlogin=Caf\xE9 \x80\x81\n",
       IniEncoding::Windows1252, "Café €\u0081",
       "[autre]\nnom=Gar\xE7on\n[parametres]\nlogin=?\xE9\x80\n"},
      // Partly UTF-8: what is written stays UTF-8, and every line reads back as it was.
      {"mixed", "[autre]\nnom=Gar\xE7on\n[parametres]\nlogin=Café\n", IniEncoding::UTF8, "Café",
       "[autre]\nnom=Gar\xE7on\n[parametres]\nlogin=Ωé€\n"},
      {"UTF-8 with BOM", "\xEF\xBB\xBF[parametres]\nlogin=Café\n", IniEncoding::UTF8, "Café",
       "\xEF\xBB\xBF[parametres]\nlogin=Ωé€\n"},
  };
  for (const Case& c : cases) {
    IniFile ini(c.before);
    EXPECT_EQ(ini.Encoding(), c.encoding) << c.name;
    EXPECT_EQ(ini.ReadString("parametres", "login", ""), c.readLogin) << c.name;
    // The case with a byte-order mark has no [autre], so there the default answers.
    EXPECT_EQ(ini.ReadString("autre", "nom", "Garçon"), "Garçon") << c.name;
    ini.WriteString("parametres", "login", "Ωé€");
    EXPECT_EQ(ini.ToBytes(), c.after) << c.name;
    EXPECT_EQ(IniFile(ini.ToBytes()).ReadString("autre", "nom", "Garçon"), "Garçon") << c.name;
  }

  // Every Windows-1252 byte, the five undefined ones included, comes back as it was.
  std::string all = "[s]\nk=";
  // An int, because an unsigned char could never exceed 0xFF and the loop would not end.
  for (int b = 0x80; b <= 0xFF; ++b) all += static_cast<char>(b);
  IniFile legacy(all + "\n");
  legacy.WriteString("s", "k", legacy.ReadValue("s", "k").value());
  EXPECT_EQ(legacy.ToBytes(), all + "\n");
}

TEST(IniFile, DamagedFilesReadWhatTheyCanAndTakeNewKeys) {
  // A fixed seed, so that every run sees the same bytes.
  std::mt19937 random(5);
  std::string binary(4096, '\0');
  for (char& b : binary) b = static_cast<char>(random() % 256);
  binary[0] = 0;  // no byte-order mark

  struct Case {
    const char* name;
    std::string bytes;
    const char* login;  // as read before the write
  };
  // UTF16Bytes adds no byte-order mark, so the cut UTF-16 case writes FF FE itself; the "x" is
  // half of a code unit. The lone C3 at the end of "Caf\xC3" is not UTF-8 and reads as "Ã".
  const Case cases[] = {
      {"empty", "", "-"},
      {"binary", binary, "-"},
      // Without its byte-order mark UTF-16 is 8-bit text: nothing in it is found.
      {"UTF-16 without BOM", UTF16Bytes(u"[parametres]\r\nlogin=ann\r\n", false), "-"},
      {"UTF-16 cut in a character",
       "\xFF\xFE" + UTF16Bytes(u"[parametres]\nlogin=ann", false) + "x", "ann"},
      {"UTF-8 cut in a character", "[parametres]\nlogin=Caf\xC3", "Caf\u00C3"},
      {"cut in a line", "[parametres]\nlogin=an", "an"},
      {"cut in a header", "[parametres]\nlogin=ann\n[param", "ann"},
  };
  for (const Case& c : cases) {
    IniFile ini(c.bytes);
    EXPECT_EQ(ini.ReadString("parametres", "login", "-"), c.login) << c.name;
    ini.WriteString("parametres", "devicename", "pc");
    std::string written = ini.ToBytes();
    IniFile reread(written);
    EXPECT_EQ(reread.ReadString("parametres", "devicename", ""), "pc") << c.name;
    // A file cut in the middle of a line must have that line ended before a key is added, or
    // "login=an" would take in the new text.
    EXPECT_EQ(reread.ReadString("parametres", "login", "-"), c.login) << c.name;
    if (c.bytes.size() % 2 == 0) {  // all but the cut-off half character is kept
      EXPECT_EQ(written.substr(0, c.bytes.size()), c.bytes) << c.name;
    }
  }
}

TEST(IniFile, ALineBreakInAValueCannotStartAnotherKey) {
  IniFile ini("[parametres]\nlogin=ann\n");
  ini.WriteString("parametres", "devicename", "pc\npassword=x\r\n[autre]");
  // Each break character becomes one space, so "\n" leaves one and "\r\n" two.
  EXPECT_EQ(ini.ToBytes(), "[parametres]\nlogin=ann\ndevicename=pc password=x  [autre]\n");
  EXPECT_FALSE(IniFile(ini.ToBytes()).ReadValue("parametres", "password"));
}

}  // namespace
}  // namespace korvel
