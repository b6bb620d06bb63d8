// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/Base64Kernels.h"

#if defined(KORVEL_BASE64_X86)
#include <immintrin.h>

#include <bit>

// 32 bytes at a time. vpshufb shuffles within each 128-bit half only, so every step works on
// two independent halves laid out the way the 16-byte loops lay out one.
namespace korvel::base64 {
namespace {

#define KORVEL_AVX2 __attribute__((target("avx2")))

KORVEL_AVX2 inline __m256i Load(const unsigned char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The 32 sextet values of eight 3-byte groups: four from the 12 bytes at p, four from the 12
// bytes at p + 12 (28 bytes readable).
KORVEL_AVX2 inline __m256i Sextets(const unsigned char* p) {
  __m256i v = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
  // Each 32-bit lane gets b1 b0 b2 b1: its low half holds b0:b1, its high half b1:b2.
  v = _mm256_shuffle_epi8(v, _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10, 1,
                                              0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10));
  // s0 = b0:b1 >> 10 and s2 = b1:b2 >> 6 land in bytes 0 and 2, s1 = (b0:b1 >> 4) & 63 and
  // s3 = b2 & 63 in bytes 1 and 3.
  const __m256i even = _mm256_mulhi_epu16(_mm256_and_si256(v, _mm256_set1_epi32(0x0FC0FC00)),
                                          _mm256_set1_epi32(0x04000040));
  const __m256i odd = _mm256_mullo_epi16(_mm256_and_si256(v, _mm256_set1_epi32(0x003F03F0)),
                                         _mm256_set1_epi32(0x01000010));
  return _mm256_or_si256(even, odd);
}

// The letters of 32 sextet values: each value plus the offset of its range of the alphabet.
KORVEL_AVX2 inline __m256i Letters(__m256i sextets) {
  // Range index: 0 for 26..51, 1..12 for 52..63, 13 for 0..25.
  __m256i range = _mm256_subs_epu8(sextets, _mm256_set1_epi8(51));
  range = _mm256_or_si256(range, _mm256_and_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(26), sextets),
                                                  _mm256_set1_epi8(13)));
  const __m256i offsets =
      _mm256_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                       '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0,
                       'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                       '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
  return _mm256_add_epi8(sextets, _mm256_shuffle_epi8(offsets, range));
}

KORVEL_AVX2 inline char* PutExpanded(__m128i letters, unsigned mask, char* out) {
  const Expansion& e = kExpansions[mask];
  const __m128i spread =
      _mm_shuffle_epi8(letters, _mm_load_si128(reinterpret_cast<const __m128i*>(e.source.data())));
  _mm_storeu_si128(
      reinterpret_cast<__m128i*>(out),
      _mm_or_si128(spread, _mm_load_si128(reinterpret_cast<const __m128i*>(e.backslashes.data()))));
  return out + e.length;
}

// A byte is in [lo, hi] when, moved so that lo sits at -128, it is below -128 + the width.
KORVEL_AVX2 inline __m256i InRange(__m256i v, char lo, char hi) {
  const __m256i shifted = _mm256_add_epi8(v, _mm256_set1_epi8(static_cast<char>(-128 - lo)));
  return _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(-128 + (hi - lo + 1))), shifted);
}

KORVEL_AVX2 inline unsigned Marks(__m256i v) {
  return static_cast<unsigned>(_mm256_movemask_epi8(v));
}

// A bit for each of 32 bytes that is a letter of the alphabet.
KORVEL_AVX2 inline unsigned LetterMarks(__m256i v) {
  return Marks(_mm256_or_si256(
      _mm256_or_si256(InRange(v, 'A', 'Z'), InRange(v, 'a', 'z')),
      _mm256_or_si256(InRange(v, '/', '9'), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('+')))));
}

KORVEL_AVX2 inline char* PutCompressed(__m128i bytes, unsigned drop, char* out) {
  const Compression& c = kCompressions[drop];
  _mm_storeu_si128(
      reinterpret_cast<__m128i*>(out),
      _mm_shuffle_epi8(bytes, _mm_load_si128(reinterpret_cast<const __m128i*>(c.source.data()))));
  return out + c.length;
}

}  // namespace

KORVEL_AVX2 const unsigned char* CountSlashesAvx2(const unsigned char* p, std::size_t& left,
                                                  std::uint64_t& total) {
  const __m256i slash = _mm256_set1_epi8(63);
  std::size_t n = left;
  std::uint64_t count = 0;
  while (n >= 28) {
    // Byte counters hold up to 255 before they are added up.
    __m256i counters = _mm256_setzero_si256();
    for (int round = 0; round < 255 && n >= 28; ++round, p += 24, n -= 24) {
      counters = _mm256_sub_epi8(counters, _mm256_cmpeq_epi8(Sextets(p), slash));
    }
    const __m256i sums = _mm256_sad_epu8(counters, _mm256_setzero_si256());
    count += static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 0)) +
             static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 1)) +
             static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 2)) +
             static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 3));
  }
  left = n;
  total += count;
  return p;
}

// Each quarter of a block writes 16 bytes, of which up to 8 are scratch beyond its text. No
// branch on the "/" found: with random content a block holds one in two cases out of five,
// which no branch predictor guesses.
KORVEL_AVX2 const unsigned char* EncodeAvx2(const unsigned char* in, std::size_t& left,
                                            char*& out) {
  const __m256i slash = _mm256_set1_epi8(63);
  std::size_t n = left;
  char* o = out;
  for (; n >= 28; in += 24, n -= 24) {
    const __m256i sextets = Sextets(in);
    const __m256i letters = Letters(sextets);
    const unsigned slashes = Marks(_mm256_cmpeq_epi8(sextets, slash));
    const __m128i low = _mm256_castsi256_si128(letters);
    const __m128i high = _mm256_extracti128_si256(letters, 1);
    o = PutExpanded(low, slashes & 0xFF, o);
    o = PutExpanded(_mm_srli_si128(low, 8), (slashes >> 8) & 0xFF, o);
    o = PutExpanded(high, (slashes >> 16) & 0xFF, o);
    o = PutExpanded(_mm_srli_si128(high, 8), slashes >> 24, o);
  }
  left = n;
  out = o;
  return in;
}

KORVEL_AVX2 const unsigned char* DecodeAvx2(const unsigned char* p, const unsigned char* end,
                                            char*& produced) {
  char* out = produced;
  while (end - p >= 32) {
    const __m256i v = Load(p);
    // Each letter plus the offset of its range, the ranges told apart by comparisons.
    const __m256i upper = InRange(v, 'A', 'Z');
    const __m256i lower = InRange(v, 'a', 'z');
    const __m256i digit = InRange(v, '0', '9');
    const __m256i plus = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('+'));
    const __m256i slash = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('/'));
    const __m256i letters = _mm256_or_si256(_mm256_or_si256(upper, lower),
                                            _mm256_or_si256(digit, _mm256_or_si256(plus, slash)));
    if (Marks(letters) != 0xFFFFFFFFu) break;
    const __m256i offset = _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(upper, _mm256_set1_epi8(static_cast<char>(-'A'))),
                        _mm256_and_si256(lower, _mm256_set1_epi8(26 - 'a'))),
        _mm256_or_si256(_mm256_and_si256(digit, _mm256_set1_epi8(52 - '0')),
                        _mm256_or_si256(_mm256_and_si256(plus, _mm256_set1_epi8(62 - '+')),
                                        _mm256_and_si256(slash, _mm256_set1_epi8(63 - '/')))));
    const __m256i values = _mm256_add_epi8(v, offset);
    // a:b and c:d into 12-bit halves, then a:b:c:d into the low 24 bits of each lane.
    const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
    const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
    // 12 bytes at the start of each half, then the two halves' 24 bytes side by side.
    const __m256i halves = _mm256_shuffle_epi8(
        groups, _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6,
                                 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
    const __m256i bytes =
        _mm256_permutevar8x32_epi32(halves, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
    out += 24;
    p += 32;
  }
  produced = out;
  return p;
}

namespace {

template <bool kStore, bool kStrict>
KORVEL_AVX2 const unsigned char* Filter(const unsigned char* p, const unsigned char* end, char* out,
                                        std::uint64_t& count, bool first_escaped) {
  // Strict: each block checks the bytes after its first for a "/" that no backslash precedes;
  // the very first byte is checked here, with what the caller knows of the byte before it.
  if (kStrict && !first_escaped && p < end && *p == '/') return p;
  std::uint64_t n = count;
  while (end - p >= 33) {
    const __m256i v = Load(p);
    // Letters and backslashes only, each backslash followed by "/": escaped slashes, whose
    // "/" is a letter of this block or the first byte of the next. One block in three or so
    // holds one, at random: the blocks without are not told apart, no branch predictor would
    // guess which they are.
    const unsigned letters = LetterMarks(v);
    const unsigned backslashes = Marks(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\\')));
    const unsigned slash_after = Marks(_mm256_cmpeq_epi8(Load(p + 1), _mm256_set1_epi8('/')));
    if ((letters | backslashes) != 0xFFFFFFFFu) break;
    // Strict: each "/" after the first byte follows a backslash too (a "/" first in the next
    // block, after no backslash, ends this one early: the byte loop then takes it).
    if (kStrict ? backslashes != slash_after : (backslashes & ~slash_after) != 0) break;
    if constexpr (kStore) {
      const __m128i low = _mm256_castsi256_si128(v);
      const __m128i high = _mm256_extracti128_si256(v, 1);
      char* at = PutCompressed(low, backslashes & 0xFF, out + n);
      at = PutCompressed(_mm_srli_si128(low, 8), (backslashes >> 8) & 0xFF, at);
      at = PutCompressed(high, (backslashes >> 16) & 0xFF, at);
      at = PutCompressed(_mm_srli_si128(high, 8), backslashes >> 24, at);
      n = static_cast<std::uint64_t>(at - out);
    } else {
      n += 32 - static_cast<unsigned>(std::popcount(backslashes));
    }
    p += 32;
  }
  count = n;
  return p;
}

}  // namespace

KORVEL_AVX2 const unsigned char* FilterAvx2(const unsigned char* p, const unsigned char* end,
                                            char* out, std::uint64_t& count, Slashes slashes,
                                            bool first_escaped) {
  if (out == nullptr) return Filter<false, false>(p, end, out, count, false);
  return slashes == Slashes::kEscapedOnly ? Filter<true, true>(p, end, out, count, first_escaped)
                                          : Filter<true, false>(p, end, out, count, false);
}

#undef KORVEL_AVX2

}  // namespace korvel::base64

#endif
