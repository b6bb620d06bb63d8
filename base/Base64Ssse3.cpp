#include "base/Base64Kernels.h"

#if defined(KORVEL_BASE64_X86)
#include <tmmintrin.h>

namespace korvel::base64 {
namespace {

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

__attribute__((target("ssse3"))) inline char* PutCompressed(__m128i bytes, unsigned drop,
                                                            char* out) {
  const Compression& c = kCompressions[drop];
  _mm_storeu_si128(
      reinterpret_cast<__m128i*>(out),
      _mm_shuffle_epi8(bytes, _mm_load_si128(reinterpret_cast<const __m128i*>(c.source.data()))));
  return out + c.length;
}

}  // namespace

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

// Each half of a block writes 16 bytes, of which up to 8 are scratch beyond its text.
__attribute__((target("ssse3"))) const unsigned char* EncodeSsse3(const unsigned char* in,
                                                                  std::size_t& left, char*& out) {
  const __m128i slash = _mm_set1_epi8(63);
  std::size_t n = left;
  char* o = out;
  for (; n >= 16; in += 12, n -= 12) {
    const __m128i sextets = Sextets(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
    const __m128i letters = Letters(sextets);
    const auto slashes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(sextets, slash)));
    o = PutExpanded(letters, slashes & 0xFF, o);
    o = PutExpanded(_mm_srli_si128(letters, 8), slashes >> 8, o);
  }
  left = n;
  out = o;
  return in;
}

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

namespace {

template <bool kStore, bool kStrict>
__attribute__((target("ssse3"))) const unsigned char* Filter(const unsigned char* p,
                                                             const unsigned char* end, char* out,
                                                             std::uint64_t& count,
                                                             bool first_escaped) {
  // Strict: each block checks the bytes after its first for a "/" that no backslash precedes;
  // the very first byte is checked here, with what the caller knows of the byte before it.
  if (kStrict && !first_escaped && p < end && *p == '/') return p;
  std::uint64_t n = count;
  while (end - p >= 17) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Blocks with and without an escape are not told apart: which is which is random.
    const auto letters = static_cast<unsigned>(_mm_movemask_epi8(LetterBytes(v)));
    const auto backslashes =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
    const auto slash_after = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1)), _mm_set1_epi8('/'))));
    if ((letters | backslashes) != 0xFFFF) break;
    // Strict: each "/" after the first byte follows a backslash too (a "/" first in the next
    // block, after no backslash, ends this one early: the byte loop then takes it).
    if (kStrict ? backslashes != slash_after : (backslashes & ~slash_after) != 0) break;
    if constexpr (kStore) {
      char* at = PutCompressed(v, backslashes & 0xFF, out + n);
      at = PutCompressed(_mm_srli_si128(v, 8), backslashes >> 8, at);
      n = static_cast<std::uint64_t>(at - out);
    } else {
      n += kCompressions[backslashes & 0xFF].length + kCompressions[backslashes >> 8].length;
    }
    p += 16;
  }
  count = n;
  return p;
}

}  // namespace

__attribute__((target("ssse3"))) const unsigned char* FilterSsse3(const unsigned char* p,
                                                                  const unsigned char* end,
                                                                  char* out, std::uint64_t& count,
                                                                  Slashes slashes,
                                                                  bool first_escaped) {
  if (out == nullptr) return Filter<false, false>(p, end, out, count, false);
  return slashes == Slashes::kEscapedOnly ? Filter<true, true>(p, end, out, count, first_escaped)
                                          : Filter<true, false>(p, end, out, count, false);
}

}  // namespace korvel::base64

#endif
