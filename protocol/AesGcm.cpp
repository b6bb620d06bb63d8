#include "protocol/AesGcm.h"

#include <cpuid.h>
#include <immintrin.h>

#include <algorithm>
#include <cstring>

// The hash: GHASH multiplies in GF(2^128) with the bits of each byte in reverse order. Blocks
// are read with their bytes reversed, so that each is a 128-bit number whose bit i stands for
// y^i in GF(2)[y] / Q(y), Q = y^128 + y^127 + y^126 + y^121 + 1 (the field's polynomial with
// its coefficients reversed). There a carry-less product of two such numbers is followed by a
// Montgomery reduction, which divides by y^128 while it folds the low half into the high one,
// 64 bits at a time; the hash key powers are stored multiplied by y, which makes up for that
// division and for the reversal, so that each product comes out as the field's product.
namespace korvel::aes_gcm {
namespace {

// The loops over rounds, lanes and vectors are unrolled at every optimisation level (the
// "#pragma GCC unroll" lines): kept as loops, their vectors go through memory and the code runs
// at half its speed.
#define KORVEL_GCM \
  __attribute__((target("avx512f,avx512bw,avx512vl,vaes,vpclmulqdq,aes,pclmul,sse4.1")))

KORVEL_GCM inline __m128i Load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
KORVEL_GCM inline void Store(std::uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// The zero-masked forms with every lane kept: the plain ones start from an undefined vector,
// which GCC 12 takes for an uninitialised read.
KORVEL_GCM inline __m512i Broadcast(__m128i v) {
  return _mm512_maskz_broadcast_i32x4(0xFFFF, v);
}
KORVEL_GCM inline __m256i Half(__m512i v, int high) {
  return high ? _mm512_maskz_extracti64x4_epi64(0xFF, v, 1)
              : _mm512_maskz_extracti64x4_epi64(0xFF, v, 0);
}

KORVEL_GCM inline __m128i ReverseMask() {
  return _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}
KORVEL_GCM inline __m128i Reflect(__m128i v) {
  return _mm_shuffle_epi8(v, ReverseMask());
}
KORVEL_GCM inline __m512i Reflect(__m512i v) {
  return _mm512_shuffle_epi8(v, Broadcast(ReverseMask()));
}

// y^127 + y^126 + y^121 in the high half: Q's terms below y^128 but its constant, times y^-64.
KORVEL_GCM inline __m128i Polynomial() {
  return _mm_set_epi64x(static_cast<long long>(0xC200000000000000ull), 0);
}

// (hi·y^128 + mid·y^64 + lo) / y^128 mod Q.
KORVEL_GCM inline __m128i Reduce(__m128i lo, __m128i mid, __m128i hi) {
  const __m128i q = Polynomial();
  // Adding lo's low half times Q clears it, moving it and its product with Q's middle terms up.
  mid = _mm_xor_si128(
      mid, _mm_xor_si128(_mm_shuffle_epi32(lo, 0x4E), _mm_clmulepi64_si128(q, lo, 0x01)));
  // The same for the next 64 bits, now the low half of mid.
  return _mm_xor_si128(
      hi, _mm_xor_si128(_mm_shuffle_epi32(mid, 0x4E), _mm_clmulepi64_si128(q, mid, 0x01)));
}

KORVEL_GCM inline __m128i Multiply(__m128i a, __m128i b) {
  return Reduce(_mm_clmulepi64_si128(a, b, 0x00),
                _mm_xor_si128(_mm_clmulepi64_si128(a, b, 0x01), _mm_clmulepi64_si128(a, b, 0x10)),
                _mm_clmulepi64_si128(a, b, 0x11));
}

// Products of four pairs of blocks, added up unreduced: the reduction is linear, so sixteen
// products need only one.
struct Sums {
  __m512i lo, mid, hi;
};
KORVEL_GCM inline void MultiplyAdd(__m512i a, __m512i b, Sums& s) {
  s.lo = _mm512_xor_si512(s.lo, _mm512_clmulepi64_epi128(a, b, 0x00));
  s.mid = _mm512_ternarylogic_epi64(s.mid, _mm512_clmulepi64_epi128(a, b, 0x01),
                                    _mm512_clmulepi64_epi128(a, b, 0x10), 0x96);
  s.hi = _mm512_xor_si512(s.hi, _mm512_clmulepi64_epi128(a, b, 0x11));
}
KORVEL_GCM inline __m128i Lanes(__m512i v) {
  const __m256i half = _mm256_xor_si256(Half(v, 0), Half(v, 1));
  return _mm_xor_si128(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
}
KORVEL_GCM inline __m128i Reduce(const Sums& s) {
  return Reduce(Lanes(s.lo), Lanes(s.mid), Lanes(s.hi));
}

// The four vectors of hash key powers: H^16..H^13, H^12..H^9, H^8..H^5, H^4..H^1.
struct Powers {
  __m512i v[4];
};
KORVEL_GCM inline Powers PowersOf(const Key& key) {
  Powers p;
#pragma GCC unroll 16
  for (int i = 0; i < 4; ++i) p.v[i] = _mm512_load_si512(key.powers[4 * i]);
  return p;
}

// The hash after kBlocks more blocks at p (4 or 16), the running hash x added to the first.
template <int kBlocks>
KORVEL_GCM inline __m128i HashBlocks(__m128i x, const Powers& powers, const std::uint8_t* p) {
  Sums s{_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512()};
  constexpr int kVectors = kBlocks / 4;
  constexpr int kFirstPower = 4 - kVectors;
#pragma GCC unroll 16
  for (int i = 0; i < kVectors; ++i) {
    __m512i d = Reflect(_mm512_loadu_si512(p + 64 * i));
    if (i == 0) d = _mm512_xor_si512(d, _mm512_zextsi128_si512(x));
    MultiplyAdd(d, powers.v[kFirstPower + i], s);
  }
  return Reduce(s);
}

KORVEL_GCM inline __m128i HashBlock(__m128i x, const Key& key, __m128i reflected_block) {
  return Multiply(_mm_xor_si128(x, reflected_block), Load(key.powers[15]));
}

KORVEL_GCM inline __m128i EncryptBlock(const Key& key, __m128i b) {
  b = _mm_xor_si128(b, Load(key.rounds[0]));
#pragma GCC unroll 16
  for (int r = 1; r < 10; ++r) b = _mm_aesenc_si128(b, Load(key.rounds[r]));
  return _mm_aesenclast_si128(b, Load(key.rounds[10]));
}

struct RoundKeys {
  __m512i r[11];
};
KORVEL_GCM inline RoundKeys RoundKeysOf(const Key& key) {
  RoundKeys k;
#pragma GCC unroll 16
  for (int i = 0; i < 11; ++i) k.r[i] = Broadcast(Load(key.rounds[i]));
  return k;
}

template <int kVectors>
KORVEL_GCM inline void EncryptVectors(const RoundKeys& k, __m512i (&v)[kVectors]) {
#pragma GCC unroll 16
  for (int j = 0; j < kVectors; ++j) v[j] = _mm512_xor_si512(v[j], k.r[0]);
#pragma GCC unroll 16
  for (int r = 1; r < 10; ++r) {
#pragma GCC unroll 16
    for (int j = 0; j < kVectors; ++j) v[j] = _mm512_aesenc_epi128(v[j], k.r[r]);
  }
#pragma GCC unroll 16
  for (int j = 0; j < kVectors; ++j) v[j] = _mm512_aesenclast_epi128(v[j], k.r[10]);
}

KORVEL_GCM inline __m128i NextRoundKey(__m128i key, __m128i assist) {
  assist = _mm_shuffle_epi32(assist, 0xFF);
  key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
  key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
  key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
  return _mm_xor_si128(key, assist);
}

KORVEL_GCM void PrepareKey(const std::uint8_t raw[16], Key& key) {
  __m128i r[11];
  r[0] = Load(raw);
  // The round constant is an immediate operand: one line per round.
  r[1] = NextRoundKey(r[0], _mm_aeskeygenassist_si128(r[0], 0x01));
  r[2] = NextRoundKey(r[1], _mm_aeskeygenassist_si128(r[1], 0x02));
  r[3] = NextRoundKey(r[2], _mm_aeskeygenassist_si128(r[2], 0x04));
  r[4] = NextRoundKey(r[3], _mm_aeskeygenassist_si128(r[3], 0x08));
  r[5] = NextRoundKey(r[4], _mm_aeskeygenassist_si128(r[4], 0x10));
  r[6] = NextRoundKey(r[5], _mm_aeskeygenassist_si128(r[5], 0x20));
  r[7] = NextRoundKey(r[6], _mm_aeskeygenassist_si128(r[6], 0x40));
  r[8] = NextRoundKey(r[7], _mm_aeskeygenassist_si128(r[7], 0x80));
  r[9] = NextRoundKey(r[8], _mm_aeskeygenassist_si128(r[8], 0x1B));
  r[10] = NextRoundKey(r[9], _mm_aeskeygenassist_si128(r[9], 0x36));
  for (int i = 0; i < 11; ++i) Store(key.rounds[i], r[i]);

  // H = E(0), times y: a shift by one bit, with Q's lower terms added when y^128 comes out
  // (without a branch on the key).
  const __m128i h = Reflect(EncryptBlock(key, _mm_setzero_si128()));
  auto lo = static_cast<std::uint64_t>(_mm_cvtsi128_si64(h));
  auto hi = static_cast<std::uint64_t>(_mm_extract_epi64(h, 1));
  const std::uint64_t carried = 0 - (hi >> 63);
  hi = (hi << 1 | lo >> 63) ^ (carried & 0xC200000000000000ull);
  lo = (lo << 1) ^ (carried & 1);
  const __m128i h1 = _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo));
  __m128i power = h1;
  Store(key.powers[15], power);
  for (int i = 14; i >= 0; --i) {
    power = Multiply(power, h1);
    Store(key.powers[i], power);
  }
}

// The counter block `counter` of a message, byte-reflected: the counter in the low 32 bits.
KORVEL_GCM inline __m128i CounterBlock(const std::uint8_t* first, std::uint32_t counter) {
  return _mm_insert_epi32(Reflect(Load(first)), static_cast<int>(counter), 0);
}

// Encrypts or decrypts whole blocks, adding the encrypted ones to the running hash.
KORVEL_GCM void CryptBlocks(const Key& key, const std::uint8_t* first, std::uint32_t& counter,
                            std::uint8_t* hash, const std::uint8_t* in, std::uint8_t* out,
                            std::size_t blocks, bool encrypting) {
  __m128i x = Load(hash);
  const RoundKeys k = RoundKeysOf(key);
  const Powers powers = PowersOf(key);
  // Four counters per vector, one per lane; the counter is the low 32 bits of each lane, and
  // wraps there, as GCM's does.
  __m512i counters =
      _mm512_add_epi32(Broadcast(CounterBlock(first, counter)),
                       _mm512_set_epi32(0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0));
  const __m512i four = _mm512_set_epi32(0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 4);
  for (; blocks >= 16; blocks -= 16, in += 256, out += 256) {
    __m512i v[4];
#pragma GCC unroll 16
    for (auto& vector : v) {
      vector = Reflect(counters);
      counters = _mm512_add_epi32(counters, four);
    }
    EncryptVectors(k, v);
    if (!encrypting) x = HashBlocks<16>(x, powers, in);
#pragma GCC unroll 16
    for (int j = 0; j < 4; ++j) {
      _mm512_storeu_si512(out + 64 * j, _mm512_xor_si512(v[j], _mm512_loadu_si512(in + 64 * j)));
    }
    if (encrypting) x = HashBlocks<16>(x, powers, out);
    counter += 16;
  }
  for (; blocks >= 4; blocks -= 4, in += 64, out += 64) {
    __m512i v[1] = {Reflect(counters)};
    counters = _mm512_add_epi32(counters, four);
    EncryptVectors(k, v);
    if (!encrypting) x = HashBlocks<4>(x, powers, in);
    _mm512_storeu_si512(out, _mm512_xor_si512(v[0], _mm512_loadu_si512(in)));
    if (encrypting) x = HashBlocks<4>(x, powers, out);
    counter += 4;
  }
  for (; blocks > 0; --blocks, in += 16, out += 16) {
    const __m128i text = Load(in);
    const __m128i crypted =
        _mm_xor_si128(text, EncryptBlock(key, Reflect(CounterBlock(first, counter++))));
    Store(out, crypted);
    x = HashBlock(x, key, Reflect(encrypting ? crypted : text));
  }
  Store(hash, x);
}

// Adds whole blocks of additional data (or a padded last block) to the running hash.
KORVEL_GCM void HashData(const Key& key, std::uint8_t* hash, const std::uint8_t* p,
                         std::size_t blocks) {
  __m128i x = Load(hash);
  const Powers powers = PowersOf(key);
  for (; blocks >= 16; blocks -= 16, p += 256) x = HashBlocks<16>(x, powers, p);
  for (; blocks > 0; --blocks, p += 16) x = HashBlock(x, key, Reflect(Load(p)));
  Store(hash, x);
}

KORVEL_GCM void KeyStreamBlock(const Key& key, const std::uint8_t* first, std::uint32_t counter,
                               std::uint8_t* stream) {
  Store(stream, EncryptBlock(key, Reflect(CounterBlock(first, counter))));
}

KORVEL_GCM void FinishTag(const Key& key, const std::uint8_t* hash, const std::uint8_t* first,
                          std::uint64_t data_bytes, std::uint64_t text_bytes, std::uint8_t* tag) {
  // The block of lengths in bits, big-endian data length then text length, already reflected.
  const __m128i lengths = _mm_set_epi64x(static_cast<long long>(data_bytes * 8),
                                         static_cast<long long>(text_bytes * 8));
  const __m128i x = HashBlock(Load(hash), key, lengths);
  Store(tag, _mm_xor_si128(Reflect(x), EncryptBlock(key, Load(first))));
}

#undef KORVEL_GCM

}  // namespace

bool Supported() {
  __builtin_cpu_init();
  // VAES and VPCLMULQDQ: leaf 7, ECX bits 9 and 10 (not every compiler's builtin knows them).
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  const bool vector_aes = __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0 &&
                          (ecx & (1u << 9)) != 0 && (ecx & (1u << 10)) != 0;
  return vector_aes && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("aes") &&
         __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

void Prepare(const std::uint8_t key[16], Key& prepared) {
  PrepareKey(key, prepared);
}

void Message::Start(const Key& key, const std::uint8_t iv[12]) {
  key_ = &key;
  std::memset(hash_, 0, sizeof hash_);
  std::memcpy(first_, iv, 12);
  first_[12] = first_[13] = first_[14] = 0;
  first_[15] = 1;
  counter_ = 2;
  stream_used_ = 16;
  pending_bytes_ = 0;
  in_text_ = false;
  data_bytes_ = 0;
  text_bytes_ = 0;
}

void Message::HashPending() {
  std::memset(pending_ + pending_bytes_, 0, 16 - pending_bytes_);
  HashData(*key_, hash_, pending_, 1);
  pending_bytes_ = 0;
}

void Message::AddData(const std::uint8_t* data, std::size_t n) {
  if (n == 0) return;
  data_bytes_ += n;
  if (pending_bytes_ > 0) {
    const std::size_t k = std::min<std::size_t>(n, 16 - pending_bytes_);
    std::memcpy(pending_ + pending_bytes_, data, k);
    pending_bytes_ += static_cast<unsigned>(k);
    data += k;
    n -= k;
    if (pending_bytes_ < 16) return;
    HashPending();
  }
  HashData(*key_, hash_, data, n / 16);
  std::memcpy(pending_, data + n / 16 * 16, n % 16);
  pending_bytes_ = static_cast<unsigned>(n % 16);
}

void Message::EndData() {
  if (in_text_) return;
  in_text_ = true;
  if (pending_bytes_ > 0) HashPending();
}

void Message::Crypt(const std::uint8_t* in, std::uint8_t* out, std::size_t n, bool encrypting) {
  if (n == 0) return;
  EndData();
  text_bytes_ += n;
  // The rest of a block begun by an earlier piece, byte by byte; its encrypted bytes wait in
  // pending_ for the hash.
  auto bytewise = [&](std::size_t count) {
    for (; count > 0; --count, ++in, ++out, --n) {
      const std::uint8_t text = *in;
      const auto crypted = static_cast<std::uint8_t>(text ^ stream_[stream_used_++]);
      *out = crypted;
      pending_[pending_bytes_++] = encrypting ? crypted : text;
    }
    if (pending_bytes_ == 16) HashPending();
  };
  bytewise(std::min<std::size_t>(n, 16 - stream_used_));
  if (n == 0) return;
  const std::size_t blocks = n / 16;
  CryptBlocks(*key_, first_, counter_, hash_, in, out, blocks, encrypting);
  in += blocks * 16;
  out += blocks * 16;
  n -= blocks * 16;
  if (n == 0) return;
  KeyStreamBlock(*key_, first_, counter_++, stream_);
  stream_used_ = 0;
  bytewise(n);
}

void Message::Encrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  Crypt(in, out, n, true);
}

void Message::Decrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  Crypt(in, out, n, false);
}

void Message::Tag(std::uint8_t tag[16]) {
  EndData();
  if (pending_bytes_ > 0) HashPending();
  FinishTag(*key_, hash_, first_, data_bytes_, text_bytes_, tag);
}

}  // namespace korvel::aes_gcm
