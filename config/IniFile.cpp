// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "config/IniFile.h"

#include <array>
#include <system_error>

#include "base/Ascii.h"
#include "base/UTF8.h"
#include "platform/FileContents.h"

namespace korvel {
namespace {

// Windows-1252 0x80-0x9F; the five bytes it leaves undefined stand for the C1 controls of the
// same number, as Windows decodes them, so that they come back unchanged.
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Stands for a surrogate without its partner in DecodeUTF16. It appears in the decoded text only;
// the line's raw bytes stay as they were.
constexpr char32_t kReplacement = 0xFFFD;

// Both flags can be set for the same text; the IniFile constructor gathers them over all lines to
// settle the encoding.
struct EightBitText {
  std::string utf8;
  bool has_foreign_bytes = false;  // bytes that are not UTF-8, taken as Windows-1252
  bool has_multi_byte = false;     // well-formed multi-byte UTF-8 sequences
};

// Decides byte by byte, so one stray byte does not change how its neighbours are read: a lone 0xE9
// becomes "é" even beside a valid UTF-8 sequence. The result is well-formed UTF-8, as Encode
// requires.
EightBitText DecodeEightBit(std::string_view bytes) {
  EightBitText result;
  result.utf8.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      result.utf8 += static_cast<char>(b);
      ++i;
    } else if (char32_t ignored; std::size_t length = DecodeUTF8(bytes.substr(i), ignored)) {
      result.utf8.append(bytes.substr(i, length));
      result.has_multi_byte = true;
      i += length;
    } else {
      // From 0xA0 up, Windows-1252 and Unicode share their numbers; only 0x80-0x9F needs the
      // table, where 0x80 gives U+20AC.
      AppendUTF8(b < 0xA0 ? kWindows1252High[b - 0x80] : char32_t{b}, result.utf8);
      result.has_foreign_bytes = true;
      ++i;
    }
  }
  return result;
}

// Calls f for each character of well-formed UTF-8 text.
template <typename F>
void ForEachCodePoint(std::string_view utf8, F f) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte alone gives the length, with no check of what follows, hence the need for
    // well-formed input. E2 82 AC has length 3: 0x02, then 0x82, then 0x20AC as each following
    // byte adds six bits.
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1   ? lead
                 : length == 2 ? lead & 0x1F
                 : length == 3 ? lead & 0x0F
                               : lead & 0x07;
    for (std::size_t k = 1; k < length; ++k)
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    f(c);
    i += length;
  }
}

std::size_t UnitSize(IniEncoding encoding) {
  return encoding == IniEncoding::UTF16LE || encoding == IniEncoding::UTF16BE ? 2 : 1;
}

// `i` is a byte offset, not a unit index. In UTF-16 the byte at i + 1 is read too, so callers must
// stay on whole units.
char16_t UnitAt(std::string_view bytes, std::size_t i, IniEncoding encoding) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  switch (encoding) {
    case IniEncoding::UTF16LE:
      return static_cast<char16_t>(byte(i) | byte(i + 1) << 8);
    case IniEncoding::UTF16BE:
      return static_cast<char16_t>(byte(i) << 8 | byte(i + 1));
    default:
      return byte(i);
  }
}

void AppendUnit(std::string& out, char16_t unit, IniEncoding encoding) {
  char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
  if (encoding == IniEncoding::UTF16LE) {
    out += low;
    out += high;
  } else {
    out += high;
    out += low;
  }
}

std::string DecodeUTF16(std::string_view bytes, IniEncoding encoding) {
  std::string text;
  text.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char16_t unit = UnitAt(bytes, i, encoding);
    // The pair needs four bytes, hence i + 3. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
      char16_t next = UnitAt(bytes, i + 2, encoding);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        AppendUTF8(0x10000 + ((char32_t{unit} - 0xD800) << 10) + (next - 0xDC00), text);
        // With the loop's own step this skips both halves of the pair.
        i += 2;
        continue;
      }
    }
    // Only this unit is consumed, so whatever follows an unpaired high surrogate is still decoded
    // on its own.
    AppendUTF8(unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : char32_t{unit}, text);
  }
  return text;
}

// `utf8` is well-formed.
std::string Encode(std::string_view utf8, IniEncoding encoding) {
  std::string out;
  switch (encoding) {
    case IniEncoding::UTF8:
      out = utf8;
      break;
    case IniEncoding::Windows1252:
      ForEachCodePoint(utf8, [&](char32_t c) {
        // U+0080 to U+009F are left to the table: U+0081 is in it and keeps its byte, but U+0085
        // is not, because byte 0x85 means U+2026, and so becomes "?".
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
          out += static_cast<char>(c);
          return;
        }
        for (std::size_t k = 0; k < kWindows1252High.size(); ++k) {
          if (kWindows1252High[k] == c) {
            out += static_cast<char>(0x80 + k);
            return;
          }
        }
        out += '?';
      });
      break;
    case IniEncoding::UTF16LE:
    case IniEncoding::UTF16BE:
      ForEachCodePoint(utf8, [&](char32_t c) {
        // The reverse of the pairing in DecodeUTF16: 0x1F600 less 0x10000 is 0xF600, whose upper
        // bits 0x3D and lower ten bits 0x200 give D83D DE00.
        if (c >= 0x10000) {
          AppendUnit(out, static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)), encoding);
          AppendUnit(out, static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)), encoding);
        } else {
          AppendUnit(out, static_cast<char16_t>(c), encoding);
        }
      });
      break;
  }
  return out;
}

// "\r" counts as blank because the constructor takes only one off before "\n"; a further one stays
// in the line and must not end up in a name or value.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// "[name]" (the closing bracket may be missing); the name, trimmed.
std::optional<std::string_view> SectionName(std::string_view text) {
  text = Trim(text);
  // Nothing means "not a header", whereas "[]" is a header with an empty name. Text after the
  // closing bracket is ignored.
  if (text.empty() || text.front() != '[') return std::nullopt;
  text.remove_prefix(1);
  return Trim(text.substr(0, text.find(']')));
}

// Both are views into the parsed text and must not outlive it.
struct KeyLine {
  std::string_view key, value;
};

std::optional<KeyLine> ParseKeyLine(std::string_view text) {
  // The first "=" splits the line, so "a=b=c" has key "a" and value "b=c". A line without one is
  // not a key line, and FindKey passes over it.
  std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return KeyLine{Trim(text.substr(0, equals)), Trim(text.substr(equals + 1))};
}

// Decimal, or hexadecimal after "0x" or "$", with an optional sign; hexadecimal covers the
// 32 bits, so "$FFFFFFFF" is -1.
std::optional<std::int32_t> ParseInteger(std::string_view s) {
  s = Trim(s);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  unsigned base = 10;
  if (!s.empty() && s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  // A sign or prefix with no digits after it is not a number.
  if (s.empty()) return std::nullopt;
  // A negative decimal may reach one further than a positive one, which admits -2147483648.
  const std::uint64_t limit = base == 16 ? 0xFFFFFFFFu : negative ? 0x80000000u : 0x7FFFFFFFu;
  std::uint64_t value = 0;
  for (char c : s) {
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      return std::nullopt;
    value = value * base + digit;
    // Testing after each digit keeps `value` at 32 bits before the next multiplication, so the
    // 64-bit arithmetic cannot overflow however long the text is.
    if (value > limit) return std::nullopt;
  }
  std::uint32_t bits = static_cast<std::uint32_t>(value);
  // Negation is done on unsigned bits because 0x80000000 has no positive signed counterpart; it
  // maps to itself, which is -2147483648.
  if (negative) bits = ~bits + 1;
  return static_cast<std::int32_t>(bits);
}

}  // namespace

std::string IniFile::CutValue(std::string text) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // inside a character
    // True at the first byte of character 2048, so the cut falls between characters and never
    // inside a multi-byte sequence.
    if (characters++ == kMaxValueLength) {
      text.resize(i);
      break;
    }
  }
  return text;
}

IniFile::IniFile(std::string_view bytes) {
  auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
  if (starts("\xFF\xFE")) {
    encoding_ = IniEncoding::UTF16LE;
    preamble_ = "\xFF\xFE";
  } else if (starts("\xFE\xFF")) {
    encoding_ = IniEncoding::UTF16BE;
    preamble_ = "\xFE\xFF";
  } else if (starts("\xEF\xBB\xBF")) {
    preamble_ = "\xEF\xBB\xBF";
  }
  // Taken off so that the mark does not become part of the first line's text; ToBytes puts it
  // back.
  bytes.remove_prefix(preamble_.size());
  const std::size_t unit = UnitSize(encoding_);
  bytes = bytes.substr(0, bytes.size() - bytes.size() % unit);  // a cut-off half character goes

  bool foreign_bytes = false, multi_byte = false, newline_seen = false;
  std::size_t start = 0;
  while (start < bytes.size()) {
    // The search goes unit by unit, since in UTF-16 a 0x0A byte can be half of another character,
    // such as U+010A.
    std::size_t end = start;
    while (end < bytes.size() && UnitAt(bytes, end, encoding_) != u'\n') end += unit;
    std::size_t content_end = end;
    if (end < bytes.size()) {
      // The first test keeps an empty line from looking at the unit before its own start.
      if (content_end > start && UnitAt(bytes, content_end - unit, encoding_) == u'\r')
        content_end -= unit;
      end += unit;
    }
    Line line;
    // `raw` and `end` together hold each byte from `start` to `end`, which is what lets ToBytes
    // give unchanged lines back exactly.
    line.raw = bytes.substr(start, content_end - start);
    line.end = bytes.substr(content_end, end - content_end);
    if (unit == 2) {
      line.text = DecodeUTF16(line.raw, encoding_);
    } else {
      EightBitText decoded = DecodeEightBit(line.raw);
      line.text = std::move(decoded.utf8);
      foreign_bytes |= decoded.has_foreign_bytes;
      multi_byte |= decoded.has_multi_byte;
    }
    // The first terminated line sets the style for added lines: two units mean "\r\n". Without any
    // line end, the default "\n" stays.
    if (!newline_seen && !line.end.empty()) {
      newline_seen = true;
      newline_ = line.end.size() == 2 * unit ? "\r\n" : "\n";
    }
    lines_.push_back(std::move(line));
    start = end;
  }
  // Legacy 8-bit text keeps its code page; text that is UTF-8 in part stays UTF-8, which the
  // per-byte fallback reads back whole.
  if (unit == 1 && foreign_bytes && !multi_byte) encoding_ = IniEncoding::Windows1252;
}

IniFile IniFile::LoadFromFile(const std::string& path) {
  std::error_code error;
  std::optional<std::string> bytes = ReadFileContents(path, error);
  if (bytes) return IniFile(*bytes);
  // Only a missing file counts as empty. Taking another read error for an empty file would let a
  // later save replace settings that are still there.
  if (error == std::errc::no_such_file_or_directory) return IniFile();
  throw EIniFileException("Impossible de lire " + path);
}

void IniFile::SaveToFile(const std::string& path) const {
  std::error_code error;
  if (!ReplaceFileContents(path, ToBytes(), 0600, error))
    throw EIniFileException("Impossible d'écrire dans " + path);
}

std::string IniFile::ToBytes() const {
  std::string bytes = preamble_;
  for (const Line& line : lines_) {
    bytes += line.raw;
    bytes += line.end;
  }
  return bytes;
}

std::optional<std::size_t> IniFile::FindSection(std::string_view section) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    std::optional<std::string_view> name = SectionName(lines_[i].text);
    if (name && EqualIgnoringAsciiCase(*name, section)) return i;
  }
  return std::nullopt;
}

// The index of the next section's header, or of the end of the file.
std::size_t IniFile::SectionEnd(std::size_t header) const {
  // Starts after `header`, which would otherwise stop the search at once.
  std::size_t i = header + 1;
  while (i < lines_.size() && !SectionName(lines_[i].text)) ++i;
  return i;
}

std::optional<std::size_t> IniFile::FindKey(std::size_t header, std::string_view key) const {
  // The search ends at the next header, so keys in a later section of the same name are not found.
  for (std::size_t i = header + 1, end = SectionEnd(header); i < end; ++i) {
    std::optional<KeyLine> line = ParseKeyLine(lines_[i].text);
    if (line && EqualIgnoringAsciiCase(line->key, key)) return i;
  }
  return std::nullopt;
}

std::optional<std::string> IniFile::ReadValue(std::string_view section,
                                              std::string_view key) const {
  std::optional<std::size_t> header = FindSection(section);
  if (!header) return std::nullopt;
  std::optional<std::size_t> line = FindKey(*header, key);
  if (!line) return std::nullopt;
  // FindKey returns only lines that ParseKeyLine accepts, so the result can be dereferenced. The
  // copy frees the caller from the lifetime of the line.
  return std::string(ParseKeyLine(lines_[*line].text)->value);
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view default_value) const {
  std::optional<std::string> value = ReadValue(section, key);
  if (!value) return std::string(default_value);
  return CutValue(std::move(*value));
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t default_value) const {
  // An absent key arrives as an empty text, which ParseInteger refuses, so absent and malformed
  // values take the same way to the default.
  std::optional<std::int32_t> number = ParseInteger(ReadString(section, key, std::string_view()));
  return number ? *number : default_value;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool default_value) const {
  // A word such as "true" is not an integer and gives the default; "2" is true.
  return ReadInteger(section, key, default_value ? 1 : 0) != 0;
}

IniFile::Line IniFile::MakeLine(const std::string& text) const {
  // The line end is encoded too: in UTF-16, each of its characters takes two bytes.
  return Line{Encode(text, encoding_), Encode(newline_, encoding_), text};
}

void IniFile::InsertLine(std::size_t index, const std::string& text) {
  // An unterminated last line must be closed first, or the new line would run on from it.
  if (index > 0 && lines_[index - 1].end.empty())
    lines_[index - 1].end = Encode(newline_, encoding_);
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), MakeLine(text));
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  // Decoding makes the caller's bytes well-formed UTF-8, which Encode depends on. The loop below
  // runs over the joined text, so it covers the key as well.
  std::string text = DecodeEightBit(key).utf8 + "=" + DecodeEightBit(value).utf8;
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';

  std::optional<std::size_t> header = FindSection(section);
  if (!header) {
    std::string header(1, '[');
    header += DecodeEightBit(section).utf8;
    header += ']';
    // The header goes in before its key, each at the current end of the file.
    InsertLine(lines_.size(), header);
    InsertLine(lines_.size(), text);
    return;
  }
  if (std::optional<std::size_t> found = FindKey(*header, key)) {
    Line& line = lines_[*found];
    // The line keeps its own end, which may differ from `newline_` or be empty on the last line.
    // The rest is rebuilt whole, so "Key = 1" becomes "Key=2", without the blanks.
    std::string end = std::move(line.end);
    line = MakeLine(text);
    line.end = std::move(end);
    return;
  }
  // After the section's last line that is not blank, so that blank lines before the next
  // section stay there.
  std::size_t at = SectionEnd(*header);
  while (at > *header + 1 && Trim(lines_[at - 1].text).empty()) --at;
  InsertLine(at, text);
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

}  // namespace korvel
