#include "device/JSONEscape.h"

#include <cstdint>
#include <cstring>

#include "device/JSONValue.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvel {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

#if defined(__SSE2__)
inline unsigned Mask(__m128i m) { return static_cast<unsigned>(_mm_movemask_epi8(m)); }
#endif

// Bytes that the writer cannot copy as they are: controls, '"', '/', '\\' and non-ASCII.
inline bool NeedsEscape(unsigned char c) {
  return c < 0x20 || c >= 0x80 || c == '"' || c == '/' || c == '\\';
}

const char* FindEscapeNeeded(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i slash = _mm_set1_epi8('/');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed compare: bytes >= 0x80 are negative, so this catches controls and non-ASCII.
    const __m128i low_or_high = _mm_cmplt_epi8(v, space);
    const __m128i special = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, slash)),
        _mm_or_si128(_mm_cmpeq_epi8(v, backslash), low_or_high));
    if (const unsigned m = Mask(special)) return p + __builtin_ctz(m);
    p += 16;
  }
#endif
  while (p < end && !NeedsEscape(static_cast<unsigned char>(*p))) ++p;
  return p;
}

std::size_t CountEscapeNeeded(const char* p, const char* end) {
  std::size_t n = 0;
  while ((p = FindEscapeNeeded(p, end)) != end) {
    ++n;
    ++p;
  }
  return n;
}

void AppendUnit(std::uint32_t unit, std::string& out) {
  const char esc[6] = {'\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF],
                       kHex[(unit >> 4) & 0xF], kHex[unit & 0xF]};
  out.append(esc, 6);
}

// Decodes one UTF-8 sequence at p; returns its length, or 0 when it is not valid UTF-8.
std::size_t DecodeUTF8(const unsigned char* p, const unsigned char* end, char32_t& cp) {
  const unsigned char c = p[0];
  std::size_t len;
  char32_t min;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - p) < len) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

std::uint32_t ReadUnit(const char* p) {
  return static_cast<std::uint32_t>(HexValue(p[0]) << 12 | HexValue(p[1]) << 8 |
                                    HexValue(p[2]) << 4 | HexValue(p[3]));
}

}  // namespace

const char* FindStringStop(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i control_max = _mm_set1_epi8(0x1F);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(v, control_max), control_max);
    const __m128i stop = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), control);
    if (const unsigned m = Mask(stop)) return p + __builtin_ctz(m);
    p += 16;
  }
#endif
  while (p < end) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\' || c < 0x20) return p;
    ++p;
  }
  return end;
}

void AppendEscaped(std::string_view utf8, std::string& out) {
  const char* p = utf8.data();
  const char* const end = p + utf8.size();
  // Large texts get their room once: an escape is at most six characters per byte.
  if (utf8.size() > 4096) out.reserve(out.size() + utf8.size() + 5 * CountEscapeNeeded(p, end));
  while (p < end) {
    const char* stop = FindEscapeNeeded(p, end);
    out.append(p, static_cast<std::size_t>(stop - p));
    if (stop == end) break;
    const auto c = static_cast<unsigned char>(*stop);
    p = stop + 1;
    switch (c) {
      case '\b':
        out += "\\b";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\f':
        out += "\\f";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '"':
        out += "\\\"";
        continue;
      case '/':
        out += "\\/";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      default:
        break;
    }
    if (c < 0x80) {
      AppendUnit(c, out);
      continue;
    }
    char32_t cp = 0;
    const std::size_t len = DecodeUTF8(reinterpret_cast<const unsigned char*>(stop),
                                       reinterpret_cast<const unsigned char*>(end), cp);
    if (len == 0) {
      AppendUnit(0xFFFD, out);
      continue;
    }
    p = stop + len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      AppendUnit(0xD800 + (cp >> 10), out);
      AppendUnit(0xDC00 + (cp & 0x3FF), out);
    } else {
      AppendUnit(cp, out);
    }
  }
}

void AppendUTF8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The wire text has been validated by the parser: every backslash starts a complete escape.
void ForEachDecodedPiece(std::string_view wire, const std::function<void(std::string_view)>& sink) {
  const char* p = wire.data();
  const char* const end = p + wire.size();
  std::string unit;
  while (p < end) {
    const char* bs = static_cast<const char*>(std::memchr(p, '\\', static_cast<std::size_t>(end - p)));
    if (bs == nullptr) bs = end;
    if (bs > p) sink(std::string_view(p, static_cast<std::size_t>(bs - p)));
    if (bs == end) break;
    unit.clear();
    const char e = bs[1];
    p = bs + 2;
    switch (e) {
      case 'b':
        unit = "\b";
        break;
      case 'f':
        unit = "\f";
        break;
      case 'n':
        unit = "\n";
        break;
      case 'r':
        unit = "\r";
        break;
      case 't':
        unit = "\t";
        break;
      case 'u': {
        char32_t cp = ReadUnit(p);
        p += 4;
        if (cp >= 0xD800 && cp <= 0xDBFF && end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
          const std::uint32_t low = ReadUnit(p + 2);
          if (low >= 0xDC00 && low <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            p += 6;
          }
        }
        // A lone surrogate has no UTF-8 form.
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
        AppendUTF8(cp, unit);
        break;
      }
      default:  // '"', '\\', '/'
        unit = std::string(1, e);
        break;
    }
    sink(unit);
  }
}

}  // namespace korvel
