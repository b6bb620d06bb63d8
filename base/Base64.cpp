// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/Base64.h"

#include "base/Ascii.h"
#include "base/Base64Kernels.h"
#include "base/Base64Path.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>

#if defined(KORVEL_BASE64_X86)
#include <emmintrin.h>
#endif

namespace korvel {
namespace {

// The word loops read and write bytes through 64-bit words, the first byte lowest.
static_assert(std::endian::native == std::endian::little, "the base64 codec is little-endian only");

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

// 1 for each letter of the alphabet, 0 for every other byte.
constexpr std::array<std::uint8_t, 256> MakeIsLetter() {
  std::array<std::uint8_t, 256> is_letter{};
  for (std::uint32_t i = 0; i < 64; ++i) is_letter[static_cast<unsigned char>(kAlphabet[i])] = 1;
  return is_letter;
}
constexpr std::array<std::uint8_t, 256> kIsLetter = MakeIsLetter();

// Eight bytes at a time in a 64-bit word, in plain C++ for every processor.
constexpr std::uint64_t kEachByte = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x80 * kEachByte;

// The 8 bytes at p, the first one lowest.
inline std::uint64_t LoadWord(const unsigned char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  return x;
}

// For the bytes of `x` below 0x80: bit 7 of each set when it lies in [lo, hi]. No sum carries
// into the next byte, as neither byte nor addend reaches 0x80 + 0x55.
inline std::uint64_t InRange(std::uint64_t x, unsigned lo, unsigned hi) {
  const std::uint64_t at_least_lo = x + (0x80 - lo) * kEachByte;
  const std::uint64_t above_hi = x + (0x7F - hi) * kEachByte;
  return at_least_lo & ~above_hi;
}

// Bit 7 of each byte of `x` that is no letter of the alphabet (with `kSlash` false, "/" is
// none either); 0 when all 8 are.
template <bool kSlash>
inline std::uint64_t OtherBytes(std::uint64_t x) {
  const std::uint64_t low = x & ~kHighBits;
  // Bit 5 set turns "A" to "Z" into "a" to "z", and nothing else into them.
  const std::uint64_t letters = InRange(low | 0x20 * kEachByte, 'a', 'z') |
                                InRange(low, kSlash ? '/' : '0', '9') | InRange(low, '+', '+');
  return ~(letters & ~x) & kHighBits;
}

// How many letters start the 8 bytes at p (8 when all are), copied to `out` with kStore: the
// 8 bytes are copied whole, and only the letters counted.
template <bool kSlash, bool kStore>
inline unsigned TakeLetterWord(const unsigned char* p, char* out) {
  const std::uint64_t others = OtherBytes<kSlash>(LoadWord(p));
  if constexpr (kStore) std::memcpy(out, p, 8);
  return others == 0 ? 8 : static_cast<unsigned>(std::countr_zero(others)) / 8;
}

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

// The 6 bytes of two decoded 24-bit groups, and 2 bytes of scratch after them.
inline void PutGroupPair(std::uint32_t a, std::uint32_t b, char* out) {
  const std::uint64_t bytes = __builtin_bswap64((static_cast<std::uint64_t>(a) << 24 | b) << 16);
  std::memcpy(out, &bytes, 8);
}

// The 24 bits of the 4 letters at p, with kNotLetter set when one of them is none.
inline std::uint32_t LetterGroup(const unsigned char* p) {
  return kValue0[p[0]] | kValue1[p[1]] | kValue2[p[2]] | kValue3[p[3]];
}

inline std::uint32_t Group(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
}

#if defined(KORVEL_BASE64_X86)
Base64Path FastestPath() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
      __builtin_cpu_supports("bmi2")) {
    return Base64Path::kAvx512;
  }
  if (__builtin_cpu_supports("avx2")) return Base64Path::kAvx2;
  return Base64Path::kPortable;
}
#else
Base64Path FastestPath() {
  return Base64Path::kPortable;
}
#endif

// Read once per block of work, so the choice costs nothing measurable.
std::atomic<Base64Path>& ChosenPath() {
  static std::atomic<Base64Path> path{FastestPath()};
  return path;
}

#if defined(KORVEL_BASE64_X86)
bool Uses(Base64Path path) {
  return ChosenPath().load(std::memory_order_relaxed) >= path;
}
#endif

// Encodes whole 3-byte groups with "/" escaped; `out` has room for twice their letters and
// 16 bytes more.
char* EncodeGroups(const unsigned char* in, std::size_t n, char* out) {
#if defined(KORVEL_BASE64_X86)
  if (Uses(Base64Path::kAvx512)) in = base64::EncodeAvx512(in, n, out);
  if (Uses(Base64Path::kAvx2)) in = base64::EncodeAvx2(in, n, out);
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
#if defined(KORVEL_BASE64_X86)
  if (Uses(Base64Path::kAvx512)) p = base64::CountSlashesAvx512(p, n, count);
  if (Uses(Base64Path::kAvx2)) p = base64::CountSlashesAvx2(p, n, count);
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
// A "\u" escape whose four characters are not all hexadecimal digits is no JSON: the parser
// refuses the message first, and here it stands for no letter.
std::uint32_t EscapedLetter(const unsigned char* p) {
  if (p[1] == '/') return kSlash;
  if (p[1] != 'u') return kNotLetter;
  std::uint32_t unit = 0;
  for (int i = 2; i < 6; ++i) {
    const char digit = static_cast<char>(p[i]);
    if (!IsHexDigit(digit)) return kNotLetter;
    unit = unit << 4 | static_cast<std::uint32_t>(HexDigitValue(digit));
  }
  return unit < 0x80 ? kValue3[unit] : kNotLetter;
}

// The letters of a JSON string's wire text, escapes read as the characters they stand for:
// copied to `out` (room for the text and 16 bytes) when `kStore`, and counted. Stops before an
// escape that the text does not hold whole.
template <bool kStore>
std::uint64_t FilterLettersOfJSON(std::string_view wire, char* out, std::size_t& consumed) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(wire.data());
  const auto* p = begin;
  const auto* const end = p + wire.size();
  std::uint64_t n = 0;
  while (p < end) {
    // The vector loops take what they can, then leave a block to the loops below.
    const unsigned char* limit = end;
#if defined(KORVEL_BASE64_X86)
    if (Uses(Base64Path::kAvx512)) {
      p = base64::FilterAvx512(p, end, out, n, base64::Slashes::kAny, false);
    }
    if (Uses(Base64Path::kAvx2)) {
      p = base64::FilterAvx2(p, end, out, n, base64::Slashes::kAny, false);
      limit = end - p > 16 ? p + 16 : end;
    }
#endif
    while (p < limit) {
      // Eight bytes at once while they are letters; then the byte after the letters, or the
      // escape it starts (which may reach past `limit`).
      if (limit - p >= 8) {
        // Counting only, `out` is null and gets no offset.
        const unsigned letters = TakeLetterWord<true, kStore>(p, kStore ? out + n : nullptr);
        n += letters;
        p += letters;
        if (letters == 8) continue;
      }
      if (*p != '\\') {
        // Stored whatever it is, kept only when a letter.
        if constexpr (kStore) out[n] = static_cast<char>(*p);
        n += kIsLetter[*p];
        ++p;
        continue;
      }
      const std::size_t length = EscapeLength(p, end);
      if (length == 0) {
        consumed = static_cast<std::size_t>(p - begin);
        return n;
      }
      const std::uint32_t value = EscapedLetter(p);
      if (value != kNotLetter) {
        if constexpr (kStore) out[n] = kAlphabet[value];
        ++n;
      }
      p += length;
    }
  }
  consumed = wire.size();
  return n;
}

}  // namespace

std::vector<Base64Path> SupportedBase64Paths() {
  std::vector<Base64Path> paths;
  for (auto path : {Base64Path::kPortable, Base64Path::kAvx2, Base64Path::kAvx512}) {
    if (path <= FastestPath()) paths.push_back(path);
  }
  return paths;
}

Base64Path CurrentBase64Path() {
  return ChosenPath().load(std::memory_order_relaxed);
}

Base64Path UseBase64Path(Base64Path path) {
  const Base64Path used = std::min(path, FastestPath());
  ChosenPath().store(used, std::memory_order_relaxed);
  return used;
}

const char* Base64PathName(Base64Path path) {
  switch (path) {
    case Base64Path::kPortable:
      return "portable";
    case Base64Path::kAvx2:
      return "AVX2";
    case Base64Path::kAvx512:
      return "AVX512";
  }
  return "?";
}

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
#if defined(KORVEL_BASE64_X86)
  // SSE2, which every x86-64 processor has. Per 16 bytes: a byte is in [lo, hi] when (byte - lo),
  // seen as signed after moving the range to the bottom, is below -128 + (hi - lo + 1).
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

std::size_t Base64LettersOfStrictJSON(std::string_view wire, char* out, std::size_t& consumed) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(wire.data());
  const auto* p = begin;
  const auto* const end = p + wire.size();
  std::uint64_t n = 0;
  // All before p is taken, and each backslash taken starts an escaped slash: one just before
  // p means that a vector loop stopped between its two bytes, and the "/" at p is a letter.
  auto after_backslash = [&] { return p != begin && p[-1] == '\\'; };
  while (p < end) {
    // The vector loops take what they can, then leave a block to the loops below.
    const unsigned char* limit = end;
#if defined(KORVEL_BASE64_X86)
    if (Uses(Base64Path::kAvx512)) {
      p = base64::FilterAvx512(p, end, out, n, base64::Slashes::kEscapedOnly, after_backslash());
    }
    if (Uses(Base64Path::kAvx2)) {
      p = base64::FilterAvx2(p, end, out, n, base64::Slashes::kEscapedOnly, after_backslash());
      limit = end - p > 16 ? p + 16 : end;
    }
#endif
    while (p < limit) {
      // Eight letters other than "/" at once, then the byte after the letters.
      if (limit - p >= 8) {
        const unsigned letters = TakeLetterWord<false, true>(p, out + n);
        n += letters;
        p += letters;
        if (letters == 8) continue;
      }
      const unsigned char c = *p;
      if (kIsLetter[c] && (c != '/' || after_backslash())) {
        out[n++] = static_cast<char>(c);
        ++p;
      } else if (c == '\\' && end - p >= 2 && p[1] == '/') {
        out[n++] = '/';
        p += 2;
      } else {
        consumed = static_cast<std::size_t>(p - begin);
        return n;
      }
    }
  }
  consumed = wire.size();
  return n;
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
#if defined(KORVEL_BASE64_X86)
      if (Uses(Base64Path::kAvx512)) p = base64::DecodeAvx512(p, end, o);
      if (Uses(Base64Path::kAvx2)) p = base64::DecodeAvx2(p, end, o);
#endif
      // Four groups at once, then one pair of groups.
      while (end - p >= 16) {
        const std::uint32_t a = LetterGroup(p);
        const std::uint32_t b = LetterGroup(p + 4);
        const std::uint32_t c = LetterGroup(p + 8);
        const std::uint32_t d = LetterGroup(p + 12);
        if ((a | b | c | d) & kNotLetter) break;
        PutGroupPair(a, b, o);
        PutGroupPair(c, d, o + 6);
        o += 12;
        p += 16;
      }
      while (end - p >= 8) {
        const std::uint32_t a = LetterGroup(p);
        const std::uint32_t b = LetterGroup(p + 4);
        if ((a | b) & kNotLetter) break;
        PutGroupPair(a, b, o);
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
