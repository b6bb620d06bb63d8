#include "base/Base64.h"

#include "base/Ascii.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <tmmintrin.h>
#define KORVEL_BASE64_SSSE3 1
#endif

namespace korvel {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint32_t kSlash = 63;

// Two letters for each 12-bit value, in memory order.
constexpr std::array<std::uint16_t, 4096> MakePairs() {
  std::array<std::uint16_t, 4096> pairs{};
  for (unsigned v = 0; v < 4096; ++v) {
    const auto first = static_cast<unsigned char>(kAlphabet[v >> 6]);
    const auto second = static_cast<unsigned char>(kAlphabet[v & 63]);
    pairs[v] = static_cast<std::uint16_t>(first | second << 8);
  }
  return pairs;
}
constexpr std::array<std::uint16_t, 4096> kPairs = MakePairs();

// Letter values placed at the four positions of a 24-bit group; bit 31 marks a non-letter.
constexpr std::uint32_t kNotLetter = 0x80000000u;
constexpr std::array<std::uint32_t, 256> MakeValues(int shift) {
  std::array<std::uint32_t, 256> values{};
  for (auto& v : values) v = kNotLetter;
  for (std::uint32_t i = 0; i < 64; ++i) {
    values[static_cast<unsigned char>(kAlphabet[i])] = i << shift;
  }
  return values;
}
constexpr std::array<std::uint32_t, 256> kValue0 = MakeValues(18);
constexpr std::array<std::uint32_t, 256> kValue1 = MakeValues(12);
constexpr std::array<std::uint32_t, 256> kValue2 = MakeValues(6);
constexpr std::array<std::uint32_t, 256> kValue3 = MakeValues(0);

inline std::uint64_t LoadBigEndian48(const unsigned char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  return __builtin_bswap64(x) >> 16;
}

// For 8 sextets in the low 48 bits of x: the lowest bit of each sextet that is all ones (the
// value of "/"), the other bits clear.
inline std::uint64_t SlashMarks(std::uint64_t x) {
  const std::uint64_t two = x & (x >> 1);
  const std::uint64_t four = two & (two >> 2);
  return four & (two >> 4) & 0x041041041041ull;
}

// Marks sit 6 bits apart, so one multiplication adds them all up in bits 42 to 47.
inline unsigned CountMarks(std::uint64_t marks) {
  return static_cast<unsigned>((marks * 0x041041041041ull) >> 42) & 63;
}

inline char* PutSextet(std::uint32_t v, char* out) {
  if (v == kSlash) *out++ = '\\';
  *out++ = kAlphabet[v];
  return out;
}

inline char* PutGroup(std::uint32_t group, char* out) {
  out = PutSextet(group >> 18, out);
  out = PutSextet((group >> 12) & 63, out);
  out = PutSextet((group >> 6) & 63, out);
  return PutSextet(group & 63, out);
}

inline std::uint32_t Group(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
}

#if defined(KORVEL_BASE64_SSSE3)
// Sixteen bytes at a time with SSSE3 where the processor has it; the portable loops finish
// what is left and do everything on other processors.
const bool kHasSsse3 = __builtin_cpu_supports("ssse3");

// The 16 sextet values of the four 3-byte groups in the first 12 bytes of v, one per byte.
__attribute__((target("ssse3"))) inline __m128i Sextets(__m128i v) {
  // Each 32-bit lane gets b1 b0 b2 b1: its low half holds b0:b1, its high half b1:b2.
  v = _mm_shuffle_epi8(v, _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10));
  // s0 = b0:b1 >> 10 and s2 = b1:b2 >> 6 land in bytes 0 and 2 ...
  const __m128i even =
      _mm_mulhi_epu16(_mm_and_si128(v, _mm_set1_epi32(0x0FC0FC00)), _mm_set1_epi32(0x04000040));
  // ... s1 = (b0:b1 >> 4) & 63 and s3 = b2 & 63 in bytes 1 and 3.
  const __m128i odd =
      _mm_mullo_epi16(_mm_and_si128(v, _mm_set1_epi32(0x003F03F0)), _mm_set1_epi32(0x01000010));
  return _mm_or_si128(even, odd);
}

// The letters of 16 sextet values: each value plus the offset of its range of the alphabet.
__attribute__((target("ssse3"))) inline __m128i Letters(__m128i sextets) {
  // Range index: 0 for 26..51, 1..12 for 52..63, 13 for 0..25.
  __m128i range = _mm_subs_epu8(sextets, _mm_set1_epi8(51));
  range = _mm_or_si128(
      range, _mm_and_si128(_mm_cmpgt_epi8(_mm_set1_epi8(26), sextets), _mm_set1_epi8(13)));
  const __m128i offsets =
      _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                    '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
  return _mm_add_epi8(sextets, _mm_shuffle_epi8(offsets, range));
}

// Counts the "/" of whole groups while at least 16 bytes are readable.
__attribute__((target("ssse3"))) const unsigned char* CountSlashesSsse3(const unsigned char* p,
                                                                        std::size_t& left,
                                                                        std::uint64_t& total) {
  const __m128i slash = _mm_set1_epi8(63);
  std::size_t n = left;
  std::uint64_t count = 0;
  while (n >= 16) {
    // Byte counters hold up to 255 before they are added up.
    __m128i counters = _mm_setzero_si128();
    for (int round = 0; round < 255 && n >= 16; ++round, p += 12, n -= 12) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(Sextets(v), slash));
    }
    const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
    count += static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
  left = n;
  total += count;
  return p;
}

// How 8 letters spread out when each "/" among them (bit i of the index set for letter i)
// takes a backslash before it: where each output byte comes from (0x80: none), the
// backslashes to add, and the length of the result.
struct Expansion {
  alignas(16) std::array<std::uint8_t, 16> source;
  alignas(16) std::array<std::uint8_t, 16> backslashes;
  unsigned length;
};
constexpr std::array<Expansion, 256> MakeExpansions() {
  std::array<Expansion, 256> table{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    Expansion& e = table[mask];
    e.source.fill(0x80);
    unsigned at = 0;
    for (unsigned i = 0; i < 8; ++i) {
      if (mask & (1u << i)) e.backslashes[at++] = '\\';
      e.source[at++] = static_cast<std::uint8_t>(i);
    }
    e.length = at;
  }
  return table;
}
constexpr std::array<Expansion, 256> kExpansions = MakeExpansions();

__attribute__((target("ssse3"))) inline char* PutExpanded(__m128i letters, unsigned mask,
                                                          char* out) {
  const Expansion& e = kExpansions[mask];
  const __m128i spread =
      _mm_shuffle_epi8(letters, _mm_load_si128(reinterpret_cast<const __m128i*>(e.source.data())));
  _mm_storeu_si128(
      reinterpret_cast<__m128i*>(out),
      _mm_or_si128(spread, _mm_load_si128(reinterpret_cast<const __m128i*>(e.backslashes.data()))));
  return out + e.length;
}

// Encodes whole groups while at least 16 bytes are readable, "/" escaped. Each half writes 16
// bytes, of which up to 8 are scratch beyond its text: `out` has 16 bytes to spare.
__attribute__((target("ssse3"))) const unsigned char* EncodeSsse3(const unsigned char* in,
                                                                  std::size_t& left, char*& end) {
  const __m128i slash = _mm_set1_epi8(63);
  std::size_t n = left;
  char* out = end;
  for (; n >= 16; in += 12, n -= 12) {
    const __m128i sextets = Sextets(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
    const __m128i letters = Letters(sextets);
    const auto slashes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(sextets, slash)));
    out = PutExpanded(letters, slashes & 0xFF, out);
    out = PutExpanded(_mm_srli_si128(letters, 8), slashes >> 8, out);
  }
  left = n;
  end = out;
  return in;
}

// A byte is in [lo, hi] when, moved so that lo sits at -128, it is below -128 + the width.
__attribute__((target("ssse3"))) inline __m128i InRange(__m128i v, char lo, char hi) {
  const __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(-128 - lo)));
  return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(-128 + (hi - lo + 1))));
}

// 0xFF for each byte that is a letter of the alphabet.
__attribute__((target("ssse3"))) inline __m128i LetterBytes(__m128i v) {
  return _mm_or_si128(_mm_or_si128(InRange(v, 'A', 'Z'), InRange(v, 'a', 'z')),
                      _mm_or_si128(InRange(v, '/', '9'), _mm_cmpeq_epi8(v, _mm_set1_epi8('+'))));
}

// Decodes 16 letters into 12 bytes (writing 16) at a time, until a byte that is no letter or
// until fewer than 16 bytes remain.
__attribute__((target("ssse3"))) const unsigned char* DecodeSsse3(const unsigned char* p,
                                                                  const unsigned char* end,
                                                                  char*& produced) {
  char* out = produced;
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (_mm_movemask_epi8(LetterBytes(v)) != 0xFFFF) break;
    // Each letter plus the offset of its range: "A" to "Z", "a" to "z", then "0" to "9", "+"
    // and "/" told apart by comparisons.
    const __m128i upper = InRange(v, 'A', 'Z');
    const __m128i lower = InRange(v, 'a', 'z');
    const __m128i digit = InRange(v, '0', '9');
    const __m128i plus = _mm_cmpeq_epi8(v, _mm_set1_epi8('+'));
    const __m128i slash = _mm_cmpeq_epi8(v, _mm_set1_epi8('/'));
    const __m128i offset =
        _mm_or_si128(_mm_or_si128(_mm_and_si128(upper, _mm_set1_epi8(static_cast<char>(-'A'))),
                                  _mm_and_si128(lower, _mm_set1_epi8(26 - 'a'))),
                     _mm_or_si128(_mm_and_si128(digit, _mm_set1_epi8(52 - '0')),
                                  _mm_or_si128(_mm_and_si128(plus, _mm_set1_epi8(62 - '+')),
                                               _mm_and_si128(slash, _mm_set1_epi8(63 - '/')))));
    const __m128i values = _mm_add_epi8(v, offset);
    // a:b and c:d into 12-bit halves, then a:b:c:d into the low 24 bits of each lane.
    const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
    const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    const __m128i bytes = _mm_shuffle_epi8(
        groups, _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    out += 12;
    p += 16;
  }
  produced = out;
  return p;
}
#endif

// Encodes whole 3-byte groups with "/" escaped; `out` has room for twice their letters and
// 16 bytes more.
char* EncodeGroups(const unsigned char* in, std::size_t n, char* out) {
#if defined(KORVEL_BASE64_SSSE3)
  if (kHasSsse3) in = EncodeSsse3(in, n, out);
#endif
  // Six bytes at a time through an 8-byte load, so two bytes past them must be readable.
  while (n >= 8) {
    const std::uint64_t x = LoadBigEndian48(in);
    if (SlashMarks(x) == 0) {
      const std::uint64_t letters = static_cast<std::uint64_t>(kPairs[(x >> 36) & 0xFFF]) |
                                    static_cast<std::uint64_t>(kPairs[(x >> 24) & 0xFFF]) << 16 |
                                    static_cast<std::uint64_t>(kPairs[(x >> 12) & 0xFFF]) << 32 |
                                    static_cast<std::uint64_t>(kPairs[x & 0xFFF]) << 48;
      std::memcpy(out, &letters, 8);
      out += 8;
    } else {
      out = PutGroup(static_cast<std::uint32_t>(x >> 24), out);
      out = PutGroup(static_cast<std::uint32_t>(x & 0xFFFFFF), out);
    }
    in += 6;
    n -= 6;
  }
  for (; n >= 3; in += 3, n -= 3) out = PutGroup(Group(in), out);
  return out;
}

std::uint64_t CountSlashesInGroups(const unsigned char* p, std::size_t n) {
  std::uint64_t count = 0;
#if defined(KORVEL_BASE64_SSSE3)
  if (kHasSsse3) p = CountSlashesSsse3(p, n, count);
#endif
  while (n >= 8) {
    count += CountMarks(SlashMarks(LoadBigEndian48(p)));
    p += 6;
    n -= 6;
  }
  for (; n >= 3; p += 3, n -= 3) {
    count += CountMarks(SlashMarks(Group(p)));
  }
  return count;
}

// The sextets of a final group of one or two bytes that can hold a "/": only those made of
// content bits alone (the last one is completed with zeros).
std::uint64_t CountSlashesInTail(const unsigned char* p, std::size_t n) {
  if (n == 0) return 0;
  const std::uint32_t group =
      static_cast<std::uint32_t>(p[0]) << 16 | (n > 1 ? static_cast<std::uint32_t>(p[1]) << 8 : 0u);
  std::uint64_t count = (group >> 18) == kSlash;
  if (n == 2 && ((group >> 12) & 63) == kSlash) ++count;
  return count;
}

char* EncodeTail(const unsigned char* p, std::size_t n, char* out) {
  if (n == 0) return out;
  const std::uint32_t group =
      static_cast<std::uint32_t>(p[0]) << 16 | (n > 1 ? static_cast<std::uint32_t>(p[1]) << 8 : 0u);
  out = PutSextet(group >> 18, out);
  out = PutSextet((group >> 12) & 63, out);
  *out++ = n > 1 ? kAlphabet[(group >> 6) & 63] : '=';
  *out++ = '=';
  return out;
}

// JSON escapes in a string's wire text (which the parser has checked): a backslash and one
// character, or a backslash, "u" and four hexadecimal digits.
// The length of the escape at p, or 0 when it does not end before `end`.
std::size_t EscapeLength(const unsigned char* p, const unsigned char* end) {
  const std::size_t length = (end - p >= 2 && p[1] == 'u') ? 6 : 2;
  return static_cast<std::size_t>(end - p) >= length ? length : 0;
}

// The letter value of the character an escape stands for, or kNotLetter. Only the escaped
// slash and the hexadecimal escape of an ASCII letter stand for letters: the others are
// controls, quotes, backslashes or characters outside ASCII.
std::uint32_t EscapedLetter(const unsigned char* p) {
  if (p[1] == '/') return kSlash;
  if (p[1] != 'u') return kNotLetter;
  const auto* digits = reinterpret_cast<const char*>(p + 2);
  const int unit = HexDigitValue(digits[0]) << 12 | HexDigitValue(digits[1]) << 8 |
                   HexDigitValue(digits[2]) << 4 | HexDigitValue(digits[3]);
  return unit < 0x80 ? kValue3[static_cast<unsigned>(unit)] : kNotLetter;
}

#if defined(KORVEL_BASE64_SSSE3)
// Which of 8 bytes stay when the marked ones go: where each byte of the result comes from
// (0x80: nowhere) and how many there are.
struct Compression {
  alignas(16) std::array<std::uint8_t, 16> source;
  unsigned length;
};
constexpr std::array<Compression, 256> MakeCompressions() {
  std::array<Compression, 256> table{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    Compression& c = table[mask];
    c.source.fill(0x80);
    unsigned at = 0;
    for (unsigned i = 0; i < 8; ++i) {
      if ((mask & (1u << i)) == 0) c.source[at++] = static_cast<std::uint8_t>(i);
    }
    c.length = at;
  }
  return table;
}
constexpr std::array<Compression, 256> kCompressions = MakeCompressions();

__attribute__((target("ssse3"))) inline char* PutCompressed(__m128i bytes, unsigned drop,
                                                            char* out) {
  const Compression& c = kCompressions[drop];
  _mm_storeu_si128(
      reinterpret_cast<__m128i*>(out),
      _mm_shuffle_epi8(bytes, _mm_load_si128(reinterpret_cast<const __m128i*>(c.source.data()))));
  return out + c.length;
}

// Copies (or, without `kStore`, counts) blocks of 16 bytes that are letters and escaped
// slashes only, dropping the backslashes; stops at the first block with anything else, or
// when fewer than 17 bytes remain (the byte after a block tells what its last backslash
// escapes).
template <bool kStore>
__attribute__((target("ssse3"))) const unsigned char* FilterSsse3(const unsigned char* p,
                                                                  const unsigned char* end,
                                                                  char*& out,
                                                                  std::uint64_t& count) {
  char* o = out;
  std::uint64_t n = count;
  while (end - p >= 17) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto letters = static_cast<unsigned>(_mm_movemask_epi8(LetterBytes(v)));
    if (letters == 0xFFFF) {
      if constexpr (kStore) _mm_storeu_si128(reinterpret_cast<__m128i*>(o + n), v);
      n += 16;
      p += 16;
      continue;
    }
    const auto backslashes =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
    const auto slash_after = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1)), _mm_set1_epi8('/'))));
    if ((letters | backslashes) != 0xFFFF || (backslashes & ~slash_after) != 0) break;
    if constexpr (kStore) {
      char* at = PutCompressed(v, backslashes & 0xFF, o + n);
      at = PutCompressed(_mm_srli_si128(v, 8), backslashes >> 8, at);
      n = static_cast<std::uint64_t>(at - o);
    } else {
      n += kCompressions[backslashes & 0xFF].length + kCompressions[backslashes >> 8].length;
    }
    p += 16;
  }
  count = n;
  return p;
}
#endif

// The letters of a JSON string's wire text, escapes read as the characters they stand for:
// copied to `out` (room for the text and 16 bytes) when `kStore`, and counted. Stops before an
// escape that the text does not hold whole.
template <bool kStore>
std::uint64_t FilterLettersOfJSON(std::string_view wire, char* out, std::size_t& consumed) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(wire.data());
  const auto* p = begin;
  const auto* const end = p + wire.size();
  std::uint64_t n = 0;
  auto take = [&](std::uint32_t value, char letter) {
    if (value == kNotLetter) return;
    if constexpr (kStore) out[n] = letter;
    ++n;
  };
  while (p < end) {
#if defined(KORVEL_BASE64_SSSE3)
    if (kHasSsse3) p = FilterSsse3<kStore>(p, end, out, n);
#endif
    // A block (or the rest) the fast loop left, byte by byte and escape by escape.
    const unsigned char* const limit = end - p > 16 ? p + 16 : end;
    while (p < limit) {
      if (*p != '\\') {
        take(kValue3[*p], static_cast<char>(*p));
        ++p;
        continue;
      }
      const std::size_t length = EscapeLength(p, end);
      if (length == 0) {
        consumed = static_cast<std::size_t>(p - begin);
        return n;
      }
      const std::uint32_t value = EscapedLetter(p);
      take(value, value == kNotLetter ? '\0' : kAlphabet[value]);
      p += length;
    }
  }
  consumed = wire.size();
  return n;
}

}  // namespace

std::uint64_t Base64SlashCount(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t whole = bytes.size() / 3 * 3;
  return CountSlashesInGroups(p, whole) + CountSlashesInTail(p + whole, bytes.size() - whole);
}

void AppendBase64JSON(std::string_view bytes, std::string& out) {
  // Each block is encoded in a buffer that stays in the first-level cache, then appended:
  // the text is written into `out` once, and `out` grows only by what it really holds.
  constexpr std::size_t kBlock = 3 * 4096;
  // Every letter may take a backslash; the vector loop writes up to 16 bytes past its text.
  char encoded[2 * Base64Length(kBlock) + 16];
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  while (left > 0) {
    const std::size_t whole = left >= kBlock ? kBlock : left / 3 * 3;
    const std::size_t tail = left >= kBlock ? 0 : left - whole;
    char* end = EncodeGroups(p, whole, encoded);
    end = EncodeTail(p + whole, tail, end);
    out.append(encoded, static_cast<std::size_t>(end - encoded));
    p += whole + tail;
    left -= whole + tail;
  }
}

std::uint64_t Base64LetterCount(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  std::uint64_t count = 0;
#if defined(__SSE2__)
  // Per 16 bytes: a byte is in [lo, hi] when (byte - lo), seen as signed after moving the
  // range to the bottom, is below -128 + (hi - lo + 1).
  auto in_range = [](__m128i v, char lo, char hi) {
    const __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(-128 - lo)));
    return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(-128 + (hi - lo + 1))));
  };
  while (end - p >= 16) {
    // Byte counters hold up to 255 before they are added up.
    __m128i counters = _mm_setzero_si128();
    for (int round = 0; round < 255 && end - p >= 16; ++round, p += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i letter =
          _mm_or_si128(_mm_or_si128(in_range(v, 'A', 'Z'), in_range(v, 'a', 'z')),
                       _mm_or_si128(in_range(v, '/', '9'), _mm_cmpeq_epi8(v, _mm_set1_epi8('+'))));
      counters = _mm_sub_epi8(counters, letter);
    }
    const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
    count += static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
#endif
  for (; p < end; ++p) count += kValue3[static_cast<unsigned char>(*p)] != kNotLetter;
  return count;
}

std::size_t Base64LettersOfJSON(std::string_view wire, char* out, std::size_t& consumed) {
  return FilterLettersOfJSON<true>(wire, out, consumed);
}

std::uint64_t Base64LetterCountJSON(std::string_view wire) {
  std::size_t consumed = 0;
  return FilterLettersOfJSON<false>(wire, nullptr, consumed);
}

std::size_t Base64Decoder::Decode(std::string_view text, char* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  char* o = out;
  while (p < end) {
    if (pending_letters_ == 0) {
      // Whole groups of letters; the first byte that is no letter hands over to the byte loop.
#if defined(KORVEL_BASE64_SSSE3)
      if (kHasSsse3) p = DecodeSsse3(p, end, o);
#endif
      while (end - p >= 8) {
        const std::uint32_t a = kValue0[p[0]] | kValue1[p[1]] | kValue2[p[2]] | kValue3[p[3]];
        const std::uint32_t b = kValue0[p[4]] | kValue1[p[5]] | kValue2[p[6]] | kValue3[p[7]];
        if ((a | b) & kNotLetter) break;
        const std::uint64_t bytes =
            __builtin_bswap64((static_cast<std::uint64_t>(a) << 24 | b) << 16);
        std::memcpy(o, &bytes, 8);
        o += 6;
        p += 8;
      }
      if (p == end) break;
    }
    // One byte at a time until a group is complete again.
    do {
      const std::uint32_t v = kValue3[*p++];
      if (v == kNotLetter) continue;
      pending_ = pending_ << 6 | v;
      if (++pending_letters_ == 4) {
        o[0] = static_cast<char>(pending_ >> 16);
        o[1] = static_cast<char>(pending_ >> 8);
        o[2] = static_cast<char>(pending_);
        o += 3;
        pending_ = 0;
        pending_letters_ = 0;
      }
    } while (p < end && pending_letters_ != 0);
  }
  return static_cast<std::size_t>(o - out);
}

std::size_t Base64Decoder::Finish(char* out) {
  std::size_t n = 0;
  if (pending_letters_ == 2) {
    out[n++] = static_cast<char>(pending_ >> 4);
  } else if (pending_letters_ == 3) {
    out[n++] = static_cast<char>(pending_ >> 10);
    out[n++] = static_cast<char>(pending_ >> 2);
  }
  pending_ = 0;
  pending_letters_ = 0;
  return n;
}

std::string EncodeBase64(std::string_view bytes) {
  std::string json;
  AppendBase64JSON(bytes, json);
  // The alphabet holds no backslash: each one is the escape of a "/".
  std::string text;
  text.reserve(Base64Length(bytes.size()));
  for (const char c : json) {
    if (c != '\\') text += c;
  }
  return text;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  const std::string_view letters = text.substr(0, text.size() - padding);
  if (Base64LetterCount(letters) != letters.size()) return std::nullopt;
  std::string bytes(Base64Decoder::Room(letters.size()), '\0');
  Base64Decoder decoder;
  std::size_t size = decoder.Decode(letters, bytes.data());
  size += decoder.Finish(bytes.data() + size);
  bytes.resize(size);
  return bytes;
}

}  // namespace korvel
