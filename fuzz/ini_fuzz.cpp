// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The INI reader and writer as a round trip: a file parsed from arbitrary bytes, changed by
// writes the fuzzer chooses, written to bytes and parsed again reads back every value it held
// in memory, and writes the same bytes again.
//
// The property keeps to what the format carries:
// - names: printable ASCII without blanks around them; a section name without "]", a key
//   without "=" that does not start with "[" (its line would read as a section header);
// - values: ReadValue gives the whole value without the blanks around it, line breaks
//   written as spaces (ReadString's cut to kMaxValueLength applies on reading only);
// - a Windows-1252 file cannot carry a character the code page lacks (written "?"), nor two
//   characters whose bytes form a UTF-8 sequence, which the reader takes as UTF-8: such values
//   are left out of the comparison.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzCheck.h"
#include "base/UTF8.h"
#include "config/IniFile.h"

namespace korvel {
namespace {

using fuzz::Check;

bool IsName(std::string_view name, std::string_view forbidden) {
  for (const char c : name)
    if (c < 0x20 || c > 0x7E || forbidden.find(c) != std::string_view::npos) return false;
  return name.empty() || (name.front() != ' ' && name.back() != ' ');
}

bool IsSectionName(std::string_view name) {
  return IsName(name, "]");
}

bool IsKeyName(std::string_view name) {
  return IsName(name, "=") && (name.empty() || name.front() != '[');
}

bool IsUTF8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t ignored;
    const std::size_t length =
        static_cast<unsigned char>(text[i]) < 0x80 ? 1 : DecodeUTF8(text.substr(i), ignored);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// What ReadValue gives for a UTF-8 value once written.
std::string AsWritten(std::string value) {
  for (char& c : value)
    if (c == '\r' || c == '\n') c = ' ';
  const std::size_t first = value.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return value.substr(first, value.find_last_not_of(" \t") + 1 - first);
}

// The Windows-1252 byte of a character; nothing when the code page lacks it.
std::optional<unsigned char> Windows1252Byte(char32_t c) {
  static constexpr std::array<char32_t, 32> kHigh = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
  for (std::size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] == c) return static_cast<unsigned char>(0x80 + i);
  return std::nullopt;
}

// Whether a Windows-1252 file carries the UTF-8 text: every character in the code page, and no
// byte that may lead a UTF-8 sequence followed by one that may continue it.
bool Windows1252Carries(std::string_view utf8) {
  unsigned char previous = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = c < 0x80 ? 1 : DecodeUTF8(utf8.substr(i), c);
    const std::optional<unsigned char> byte = Windows1252Byte(c);
    if (length == 0 || !byte) return false;
    if (previous >= 0xC2 && *byte >= 0x80 && *byte <= 0xBF) return false;
    previous = *byte;
    i += length;
  }
  return true;
}

// Section and key pairs named in the text, to read back whatever the file held.
std::vector<std::pair<std::string, std::string>> NamesIn(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> names;
  std::string section;
  while (!text.empty()) {
    std::string_view line = text.substr(0, text.find('\n'));
    text.remove_prefix(std::min(text.size(), line.size() + 1));
    const std::size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) continue;
    line.remove_prefix(start);
    if (line.front() == '[') {
      section = std::string(line.substr(1, line.find(']') - 1));
    } else if (const std::size_t equals = line.find('='); equals != std::string_view::npos) {
      names.emplace_back(section, line.substr(0, equals));
    }
  }
  return names;
}

}  // namespace
}  // namespace korvel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvel;
  FuzzedDataProvider in(data, size);
  const std::string original = in.ConsumeRandomLengthString();
  IniFile file(original);
  std::vector<std::pair<std::string, std::string>> names = NamesIn(original);

  while (in.remaining_bytes() > 0) {
    std::string section = in.ConsumeRandomLengthString(40);
    std::string key = in.ConsumeRandomLengthString(40);
    if (!IsSectionName(section) || !IsKeyName(key)) continue;
    if (in.ConsumeBool()) {
      const bool value = in.ConsumeBool();
      file.WriteBool(section, key, value);
      Check(file.ReadBool(section, key, !value) == value);
    } else {
      const std::string value = in.ConsumeRandomLengthString(3000);
      file.WriteString(section, key, value);
      const std::optional<std::string> read = file.ReadValue(section, key);
      Check(read.has_value());
      if (IsUTF8(value)) Check(*read == AsWritten(value));
    }
    names.emplace_back(std::move(section), std::move(key));
  }

  const std::string bytes = file.ToBytes();
  const IniFile again(bytes);
  Check(again.ToBytes() == bytes);
  // An 8-bit file may come back in the other 8-bit encoding, which reads alike: its encoding
  // depends on whether any UTF-8 sequence is left in it, and a rewritten line may take away
  // the last one.
  const auto is_utf16 = [](IniEncoding e) {
    return e == IniEncoding::UTF16LE || e == IniEncoding::UTF16BE;
  };
  Check(is_utf16(file.Encoding()) ? again.Encoding() == file.Encoding()
                                  : !is_utf16(again.Encoding()));
  const bool legacy = file.Encoding() == IniEncoding::Windows1252;
  for (const auto& [section, key] : names) {
    const std::optional<std::string> value = file.ReadValue(section, key);
    if (value && legacy && !Windows1252Carries(*value)) continue;
    Check(again.ReadValue(section, key) == value);
  }
  return 0;
}
