#pragma once
// AES-128-GCM (NIST SP 800-38D, 96-bit IV, 16-byte tag) on 512-bit vectors: VAES encrypts
// four counter blocks per instruction and VPCLMULQDQ hashes four blocks per instruction, with
// sixteen blocks hashed before each reduction. The TLS library's own code does neither on
// this processor generation, and a large transfer spends a fifth of its CPU in the cipher.

#include <cstddef>
#include <cstdint>

namespace korvel::aes_gcm {

// Whether this processor (and its operating system) runs the code below.
bool Supported();

// An AES-128 key prepared for GCM: the round keys and the hash key's first sixteen powers.
struct Key {
  alignas(64) std::uint8_t rounds[11][16];
  // H^16 first, down to H^1, in the form the hash multiplication takes them.
  alignas(64) std::uint8_t powers[16][16];
};
void Prepare(const std::uint8_t key[16], Key& prepared);

// One message under one IV: the additional data, then the text, then the tag. Each may come in
// pieces of any length; the additional data all comes before the text.
class Message {
 public:
  void Start(const Key& key, const std::uint8_t iv[12]);
  void AddData(const std::uint8_t* data, std::size_t n);
  // `out` may be `in` (in place), not any other overlap.
  void Encrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t n);
  void Decrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t n);
  void Tag(std::uint8_t tag[16]);

 private:
  void Crypt(const std::uint8_t* in, std::uint8_t* out, std::size_t n, bool encrypting);
  void HashPending();
  void EndData();

  const Key* key_ = nullptr;
  alignas(16) std::uint8_t hash_[16] = {};     // the running hash, byte-reflected
  alignas(16) std::uint8_t first_[16] = {};    // IV || 1, whose cipher block masks the tag
  alignas(16) std::uint8_t stream_[16] = {};   // the key stream of the current partial block
  alignas(16) std::uint8_t pending_[16] = {};  // bytes of a hash block not complete yet
  std::uint32_t counter_ = 0;                  // of the next counter block
  unsigned stream_used_ = 16;
  unsigned pending_bytes_ = 0;
  bool in_text_ = false;
  std::uint64_t data_bytes_ = 0;
  std::uint64_t text_bytes_ = 0;
};

}  // namespace korvel::aes_gcm
