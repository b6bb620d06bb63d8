// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// INI files as the settings file needs them: names matched without regard to case, the first
// of duplicate sections and keys counts, text values read up to 2047 characters, integers in
// decimal or hexadecimal ("0x", "$"). A file that starts with a UTF-16 byte-order mark is
// UTF-16 (little- or big-endian); any other is 8-bit text, UTF-8 with every byte that is not
// UTF-8 taken as Windows-1252. Writing keeps the file's encoding, its byte-order mark, its line
// ends and every line it does not change, byte for byte: a found key is rewritten in place, a
// missing key goes to the end of its section, a missing section to the end of the file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Errors.h"

namespace korvel {

// A settings file that cannot be read or written.
class EIniFileException : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EIniFileException"; }
};

enum class IniEncoding {
  UTF8,         // 8-bit text, all of it UTF-8 (or ASCII); also the encoding of new files
  Windows1252,  // 8-bit text in the legacy code page: a character it lacks is written "?"
  UTF16LE,
  UTF16BE,
};

class IniFile {
 public:
  static constexpr std::size_t kMaxValueLength = 2047;  // characters

  // `text` cut to kMaxValueLength characters, as text values are read.
  static std::string CutValue(std::string text);

  // An empty file, UTF-8, lines ending with "\n".
  IniFile() = default;
  // The file with these bytes; any bytes at all are accepted.
  explicit IniFile(std::string_view file_bytes);

  // A file that does not exist reads as empty. Throws EIniFileException when it cannot be read.
  static IniFile LoadFromFile(const std::string& path);
  // Replaces the file atomically (see ReplaceFileContents): a failure leaves the old file
  // whole and throws EIniFileException "Impossible d'écrire dans <path>". The file is then
  // readable and writable by its user alone (0600), whatever it was before: settings may hold
  // secrets.
  void SaveToFile(const std::string& path) const;

  std::string ToBytes() const;
  IniEncoding Encoding() const { return encoding_; }

  // The whole value of the first `key` in the first `section`, without the blanks around it,
  // as UTF-8; nothing when absent.
  std::optional<std::string> ReadValue(std::string_view section, std::string_view key) const;
  // The value cut to kMaxValueLength characters, or `default_value` when absent.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view default_value) const;
  // The value as a 32-bit integer; `default_value` when absent or not an integer.
  std::int32_t ReadInteger(std::string_view section, std::string_view key,
                           std::int32_t default_value) const;
  // Non-zero integers are true, zero false; `default_value` when absent or not an integer.
  bool ReadBool(std::string_view section, std::string_view key, bool default_value) const;

  // Sets `key=value` in `section`, names written as given. A line break in the value would
  // start a new line of the file, so each becomes a space.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  // "1" or "0".
  void WriteBool(std::string_view section, std::string_view key, bool value);

 private:
  struct Line {
    std::string raw;   // the bytes of the line in the file, without its line end
    std::string end;   // the bytes of its line end; empty on an unterminated last line
    std::string text;  // the line decoded to UTF-8
  };

  std::optional<std::size_t> FindSection(std::string_view section) const;
  std::size_t SectionEnd(std::size_t header) const;
  std::optional<std::size_t> FindKey(std::size_t header, std::string_view key) const;
  Line MakeLine(const std::string& text) const;
  void InsertLine(std::size_t index, const std::string& text);

  IniEncoding encoding_ = IniEncoding::UTF8;
  std::string preamble_;        // the byte-order mark, if any
  std::string newline_ = "\n";  // the line end of added lines: the file's first one
  std::vector<Line> lines_;
};

}  // namespace korvel
