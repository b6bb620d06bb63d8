// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/JSONEscape.h"

#include <cstdint>
#include <cstring>

#include "base/Ascii.h"
#include "base/JSONValue.h"
#include "base/LargeBuffer.h"
#include "base/UTF8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvel {
namespace {

#if defined(__SSE2__)
inline unsigned Mask(__m128i m) {
  return static_cast<unsigned>(_mm_movemask_epi8(m));
}

// The bytes of a 16-byte block that the writer must escape, split by how much they grow:
// '"', '/' and '\\' by one character; controls and non-ASCII (negative as signed bytes) by up
// to five.
struct EscapeClasses {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i slash = _mm_set1_epi8('/');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);

  __m128i GrowByOne(__m128i v) const {
    return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, slash)),
                        _mm_cmpeq_epi8(v, backslash));
  }
  __m128i GrowByFive(__m128i v) const { return _mm_cmplt_epi8(v, space); }
};

inline std::size_t SumLanes(__m128i v) {
  return static_cast<std::size_t>(_mm_cvtsi128_si64(v) +
                                  _mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
}
#endif

// Bytes that the writer cannot copy as they are: controls, '"', '/', '\\' and non-ASCII.
inline bool NeedsEscape(unsigned char c) {
  return c < 0x20 || c >= 0x80 || c == '"' || c == '/' || c == '\\';
}

// An upper bound of the escaped size: '"', '/' and '\\' take one more character, controls
// and non-ASCII bytes at most five more (\u00XX, or up to six characters per byte of a
// sequence).
std::size_t EscapedSizeBound(const char* p, const char* end) {
  std::size_t size = static_cast<std::size_t>(end - p);
#if defined(__SSE2__)
  const EscapeClasses classes;
  const __m128i zero = _mm_setzero_si128();
  while (end - p >= 16) {
    // Per-lane counters (a match is -1, so subtracting adds one), summed every 255 blocks.
    __m128i ones = zero;
    __m128i fives = zero;
    for (int i = 0; i < 255 && end - p >= 16; ++i, p += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      ones = _mm_sub_epi8(ones, classes.GrowByOne(v));
      fives = _mm_sub_epi8(fives, classes.GrowByFive(v));
    }
    size += SumLanes(_mm_sad_epu8(ones, zero)) + 5 * SumLanes(_mm_sad_epu8(fives, zero));
  }
#endif
  for (; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '/' || c == '\\') {
      size += 1;
    } else if (c < 0x20 || c >= 0x80) {
      size += 5;
    }
  }
  return size;
}

char* WriteUnit(std::uint32_t unit, char* w) {
  *w++ = '\\';
  *w++ = 'u';
  *w++ = kUpperHexDigits[(unit >> 12) & 0xF];
  *w++ = kUpperHexDigits[(unit >> 8) & 0xF];
  *w++ = kUpperHexDigits[(unit >> 4) & 0xF];
  *w++ = kUpperHexDigits[unit & 0xF];
  return w;
}

std::uint32_t ReadUnit(const char* p) {
  return static_cast<std::uint32_t>(HexDigitValue(p[0]) << 12 | HexDigitValue(p[1]) << 8 |
                                    HexDigitValue(p[2]) << 4 | HexDigitValue(p[3]));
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
    const __m128i stop =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), control);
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

std::size_t EscapedSizeBound(std::string_view utf8) {
  return EscapedSizeBound(utf8.data(), utf8.data() + utf8.size());
}

void AppendEscaped(std::string_view utf8, std::string& out) {
  const char* p = utf8.data();
  const char* const end = p + utf8.size();
  // Room for the worst case once (plus one block of slack for whole-block stores), then plain
  // stores: no growth inside the loop.
  constexpr std::size_t kSlack = 16;
  const std::size_t start = out.size();
  const std::size_t bound = start + EscapedSizeBound(p, end) + kSlack;
  ReserveLarge(out, bound);
  out.resize(bound);
  char* w = out.data() + start;
#if defined(__SSE2__)
  const EscapeClasses classes;
#endif
  while (p < end) {
    const char* stop;
#if defined(__SSE2__)
    // Whole blocks are stored as they are; a block with a special byte keeps its plain prefix.
    if (end - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(w), v);
      const unsigned m = Mask(_mm_or_si128(classes.GrowByOne(v), classes.GrowByFive(v)));
      if (m == 0) {
        p += 16;
        w += 16;
        continue;
      }
      const unsigned plain = static_cast<unsigned>(__builtin_ctz(m));
      stop = p + plain;
      w += plain;
    } else
#endif
    {
      stop = p;
      while (stop < end && !NeedsEscape(static_cast<unsigned char>(*stop))) *w++ = *stop++;
      if (stop == end) break;
    }
    const auto c = static_cast<unsigned char>(*stop);
    p = stop + 1;
    char short_escape = 0;
    switch (c) {
      case '\b':
        short_escape = 'b';
        break;
      case '\t':
        short_escape = 't';
        break;
      case '\n':
        short_escape = 'n';
        break;
      case '\f':
        short_escape = 'f';
        break;
      case '\r':
        short_escape = 'r';
        break;
      case '"':
      case '/':
      case '\\':
        short_escape = static_cast<char>(c);
        break;
      default:
        break;
    }
    if (short_escape != 0) {
      *w++ = '\\';
      *w++ = short_escape;
      continue;
    }
    if (c < 0x80) {
      w = WriteUnit(c, w);
      continue;
    }
    char32_t cp = 0;
    const std::size_t len =
        DecodeUTF8(std::string_view(stop, static_cast<std::size_t>(end - stop)), cp);
    if (len == 0) {
      w = WriteUnit(0xFFFD, w);
      continue;
    }
    p = stop + len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      w = WriteUnit(0xD800 + (cp >> 10), w);
      w = WriteUnit(0xDC00 + (cp & 0x3FF), w);
    } else {
      w = WriteUnit(cp, w);
    }
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
}

// The wire text has been validated by the parser: every backslash starts a complete escape.
void ForEachDecodedPiece(std::string_view wire, const std::function<void(std::string_view)>& sink) {
  const char* p = wire.data();
  const char* const end = p + wire.size();
  std::string unit;
  while (p < end) {
    const char* bs =
        static_cast<const char*>(std::memchr(p, '\\', static_cast<std::size_t>(end - p)));
    if (bs == nullptr) bs = end;
    if (bs > p) sink(std::string_view(p, static_cast<std::size_t>(bs - p)));
    if (bs == end) break;
    unit.clear();
    const char e = bs[1];
    p = bs + 2;
    switch (e) {
      case 'b':
        unit += '\b';
        break;
      case 'f':
        unit += '\f';
        break;
      case 'n':
        unit += '\n';
        break;
      case 'r':
        unit += '\r';
        break;
      case 't':
        unit += '\t';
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
        unit += e;
        break;
    }
    sink(unit);
  }
}

}  // namespace korvel
