// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/Base64Kernels.h"

#if defined(KORVEL_BASE64_X86)
#include <immintrin.h>

#include <bit>

// 64 bytes at a time with the byte permutes of AVX-512 VBMI (vpermb, vpermi2b, vpmultishiftqb),
// which look a letter up in the whole alphabet at once, and the byte expand and compress of
// VBMI2, which place or drop the backslashes of escaped slashes without tables.
namespace korvel::base64 {
namespace {

#define KORVEL_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi2,popcnt")))

constexpr std::uint64_t kEvenBits = 0x5555555555555555ull;

constexpr __mmask64 kAll = ~0ull;

KORVEL_AVX512 inline __m512i Load(const unsigned char* p) {
  return _mm512_loadu_si512(p);
}

// The zero-masked forms with every lane kept: the plain ones start from an undefined vector,
// which GCC 12 takes for an uninitialised read.
KORVEL_AVX512 inline __m512i PermuteBytes(__m512i index, __m512i v) {
  return _mm512_maskz_permutexvar_epi8(kAll, index, v);
}

// The alphabet, one letter for each value 0..63: vpermb reads the low 6 bits of each index.
KORVEL_AVX512 inline __m512i Alphabet() {
  return _mm512_loadu_si512("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
}

// The 64 sextets of the 48 bytes at p, each in the low 6 bits of its byte (the high 2 bits
// hold neighbouring bits).
KORVEL_AVX512 inline __m512i Sextets(const unsigned char* p) {
  // Each 32-bit lane gets b1 b0 b2 b1 of its 3-byte group: its low half holds b0:b1, its high
  // half b1:b2.
  const __m512i spread =
      PermuteBytes(_mm512_set_epi8(46, 47, 45, 46, 43, 44, 42, 43, 40, 41, 39, 40, 37, 38, 36, 37,
                                   34, 35, 33, 34, 31, 32, 30, 31, 28, 29, 27, 28, 25, 26, 24, 25,
                                   22, 23, 21, 22, 19, 20, 18, 19, 16, 17, 15, 16, 13, 14, 12, 13,
                                   10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1),
                   Load(p));
  // s0 = b0:b1 >> 10, s1 = b0:b1 >> 4, s2 = b1:b2 >> 6 and s3 = b2, at bit offsets 10, 4, 22
  // and 16 of each lane (and 32 more for the second lane of each 64-bit word).
  return _mm512_maskz_multishift_epi64_epi8(kAll, _mm512_set1_epi64(0x3036242A1016040All), spread);
}

// Writes 32 letters with a backslash before each "/" (bit i of `slashes` for letter i): each
// letter moves up by the number of "/" up to it, the gaps left take backslashes. 64 bytes are
// written; the text is 32 + popcount(slashes) long.
KORVEL_AVX512 inline char* PutEscaped(__m512i letters, std::uint32_t slashes, char* out) {
  // Two places per letter: its own first, then an extra one that only a "/" keeps, the
  // backslash taking the first and the letter the second. pext packs the places kept.
  const std::uint64_t spread = _pdep_u64(slashes, kEvenBits);
  const std::uint64_t kept = kEvenBits | spread << 1;
  const std::uint64_t letter_at = (kEvenBits & ~spread) | spread << 1;
  const __m512i text =
      _mm512_mask_expand_epi8(_mm512_set1_epi8('\\'), _pext_u64(letter_at, kept), letters);
  _mm512_storeu_si512(out, text);
  return out + 32 + std::popcount(slashes);
}

// The value of each ASCII character of the alphabet, 0x80 for the others: two halves of the
// 128-byte table that vpermi2b indexes with the low 7 bits of each byte.
struct Values {
  __m512i low, high;
};
KORVEL_AVX512 inline Values LetterValues() {
  static constexpr auto kTable = [] {
    std::array<unsigned char, 128> table{};
    table.fill(0x80);
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (unsigned i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
    return table;
  }();
  return {_mm512_loadu_si512(kTable.data()), _mm512_loadu_si512(kTable.data() + 64)};
}

KORVEL_AVX512 inline __m512i ValuesOf(__m512i v, const Values& table) {
  return _mm512_permutex2var_epi8(table.low, v, table.high);
}

// A bit for each of 64 bytes that is no letter: 0x80 looked up, or a byte of 0x80 and up (whose
// bit 7 the lookup ignores).
KORVEL_AVX512 inline std::uint64_t NotLetters(__m512i v, __m512i values) {
  return _mm512_movepi8_mask(_mm512_or_si512(v, values));
}

template <bool kStore, bool kStrict>
KORVEL_AVX512 const unsigned char* Filter(const unsigned char* p, const unsigned char* end,
                                          char* out, std::uint64_t& count, bool first_escaped) {
  // Same rules as the 32-byte loop, 64 bytes at a time.
  if (kStrict && !first_escaped && p < end && *p == '/') return p;
  const Values table = LetterValues();
  std::uint64_t n = count;
  while (end - p >= 65) {
    const __m512i v = Load(p);
    const std::uint64_t others = NotLetters(v, ValuesOf(v, table));
    const std::uint64_t backslashes = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\\'));
    const std::uint64_t slash_after = _mm512_cmpeq_epi8_mask(Load(p + 1), _mm512_set1_epi8('/'));
    if ((others & ~backslashes) != 0) break;
    if (kStrict ? backslashes != slash_after : (backslashes & ~slash_after) != 0) break;
    if constexpr (kStore) _mm512_storeu_si512(out + n, _mm512_maskz_compress_epi8(~backslashes, v));
    n += 64 - static_cast<unsigned>(std::popcount(backslashes));
    p += 64;
  }
  count = n;
  return p;
}

}  // namespace

KORVEL_AVX512 const unsigned char* CountSlashesAvx512(const unsigned char* p, std::size_t& left,
                                                      std::uint64_t& total) {
  const __m512i sextet = _mm512_set1_epi8(63);
  std::size_t n = left;
  std::uint64_t count = 0;
  for (; n >= 64; p += 48, n -= 48) {
    const __m512i values = _mm512_and_si512(Sextets(p), sextet);
    count += static_cast<unsigned>(std::popcount(_mm512_cmpeq_epi8_mask(values, sextet)));
  }
  left = n;
  total += count;
  return p;
}

// While 64 bytes are readable the room the caller gives (twice the letters) covers both
// 64-byte writes of a block.
KORVEL_AVX512 const unsigned char* EncodeAvx512(const unsigned char* in, std::size_t& left,
                                                char*& out) {
  const __m512i alphabet = Alphabet();
  std::size_t n = left;
  char* o = out;
  for (; n >= 64; in += 48, n -= 48) {
    const __m512i letters = PermuteBytes(Sextets(in), alphabet);
    const std::uint64_t slashes = _mm512_cmpeq_epi8_mask(letters, _mm512_set1_epi8('/'));
    o = PutEscaped(letters, static_cast<std::uint32_t>(slashes), o);
    o = PutEscaped(_mm512_maskz_shuffle_i64x2(0xFF, letters, letters, 0xEE),
                   static_cast<std::uint32_t>(slashes >> 32), o);
  }
  left = n;
  out = o;
  return in;
}

// 48 bytes per 64 letters, written with a masked store: nothing is written past them.
KORVEL_AVX512 const unsigned char* DecodeAvx512(const unsigned char* p, const unsigned char* end,
                                                char*& produced) {
  const Values table = LetterValues();
  // Bytes 2, 1, 0 of each 32-bit lane, lane after lane.
  const __m512i pack = _mm512_set_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 60, 61, 62,
                                       56, 57, 58, 52, 53, 54, 48, 49, 50, 44, 45, 46, 40, 41, 42,
                                       36, 37, 38, 32, 33, 34, 28, 29, 30, 24, 25, 26, 20, 21, 22,
                                       16, 17, 18, 12, 13, 14, 8, 9, 10, 4, 5, 6, 0, 1, 2);
  char* out = produced;
  while (end - p >= 64) {
    const __m512i v = Load(p);
    const __m512i values = ValuesOf(v, table);
    if (NotLetters(v, values) != 0) break;
    // a:b and c:d into 12-bit halves, then a:b:c:d into the low 24 bits of each lane.
    const __m512i pairs = _mm512_maddubs_epi16(values, _mm512_set1_epi32(0x01400140));
    const __m512i groups = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00011000));
    _mm512_mask_storeu_epi8(out, 0x0000FFFFFFFFFFFFull, PermuteBytes(pack, groups));
    out += 48;
    p += 64;
  }
  produced = out;
  return p;
}

KORVEL_AVX512 const unsigned char* FilterAvx512(const unsigned char* p, const unsigned char* end,
                                                char* out, std::uint64_t& count, Slashes slashes,
                                                bool first_escaped) {
  if (out == nullptr) return Filter<false, false>(p, end, out, count, false);
  return slashes == Slashes::kEscapedOnly ? Filter<true, true>(p, end, out, count, first_escaped)
                                          : Filter<true, false>(p, end, out, count, false);
}

#undef KORVEL_AVX512

}  // namespace korvel::base64

#endif
