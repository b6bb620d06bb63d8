// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The vector loops of the base64 codec, one file per instruction set, each compiled for its
// own set only (function target attributes) so that the program still runs on processors
// without it: Base64.cpp calls them only when the processor has the set. Each loop does what
// it can of the work and returns where it stopped; the portable loops finish the rest.

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvel::base64 {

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
inline constexpr std::array<Expansion, 256> kExpansions = MakeExpansions();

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
inline constexpr std::array<Compression, 256> kCompressions = MakeCompressions();

// The build defines KORVEL_BASE64_X86 on x86-64 only, where it compiles these loops' files;
// elsewhere the codec has its portable loops alone.
#if defined(KORVEL_BASE64_X86)
#if !defined(__x86_64__)
#error "KORVEL_BASE64_X86 is for x86-64 builds only"
#endif

// Encodes whole 3-byte groups with "/" escaped while enough bytes are readable (28 for AVX2,
// 64 for AVX-512), advancing `in`, `left` and `out`; `out` has room for twice the letters and
// 16 bytes.
const unsigned char* EncodeAvx2(const unsigned char* in, std::size_t& left, char*& out);
const unsigned char* EncodeAvx512(const unsigned char* in, std::size_t& left, char*& out);

// Adds the "/" of whole groups to `total` while enough bytes are readable (28, 64).
const unsigned char* CountSlashesAvx2(const unsigned char* p, std::size_t& left,
                                      std::uint64_t& total);
const unsigned char* CountSlashesAvx512(const unsigned char* p, std::size_t& left,
                                        std::uint64_t& total);

// Decodes blocks of letters (32 or 64) until a block holds a byte that is no letter or
// fewer than a block remain. Each block of 4k letters writes 3k bytes and may scribble over up
// to 8 bytes past them.
const unsigned char* DecodeAvx2(const unsigned char* p, const unsigned char* end, char*& produced);
const unsigned char* DecodeAvx512(const unsigned char* p, const unsigned char* end,
                                  char*& produced);

// Which "/" the filters take: any, or only one written "\/" (the strict wire form, which the
// letters alone rebuild).
enum class Slashes { kAny, kEscapedOnly };

// Copies blocks of 32 or 64 bytes of a JSON string's wire text that hold letters and escaped
// slashes only, the backslashes dropped, to out + count; stops at the first block with
// anything else, or when no byte after a block is readable (it tells what the block's last
// backslash escapes). `out` has room for the text and 16 bytes. With Slashes::kEscapedOnly it
// also stops at a block holding a "/" that no backslash precedes (or followed by one that
// starts the next block); `first_escaped` tells that the byte before p is the backslash of an
// escaped slash (a "/" at p). With Slashes::kAny and a null `out`, it counts the letters
// instead.
const unsigned char* FilterAvx2(const unsigned char* p, const unsigned char* end, char* out,
                                std::uint64_t& count, Slashes slashes, bool first_escaped);
const unsigned char* FilterAvx512(const unsigned char* p, const unsigned char* end, char* out,
                                  std::uint64_t& count, Slashes slashes, bool first_escaped);

#endif

}  // namespace korvel::base64
