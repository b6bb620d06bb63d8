/*
 * Checks the project's own AES-128-GCM against published vectors and against the TLS library's
 * implementation. Random input is sealed by the default provider, whose ciphertext and tag then
 * serve as the reference for our code called directly in pieces and for our provider reached
 * through EVP. Our provider must also open what the default one sealed, and refuse it once a bit
 * of the text, tag or additional data differs. The last test drives one EVP context through
 * several initialisations to see when it may encrypt again.
 */
#include "protocol/AesGcm.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "protocol/TlsContext.h"

namespace korvel {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes FromHex(const std::string& hex) {
  Bytes bytes;
  // Two digits make one byte, so "58e2" gives 0x58 and 0xe2. An empty string gives no bytes, and
  // an odd last digit would be dropped.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// The callers seed the generator with constants, so a failing case comes back with the same bytes
// on the next run, as long as the order of the draws stays the same.
Bytes Random(std::size_t n, std::mt19937& rng) {
  Bytes bytes(n);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

struct Sealed {
  Bytes text;
  Bytes tag;
};

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// AES-128-GCM of the TLS library's own provider, or of ours, through the EVP calls TLS 1.3
// makes: key, then IV, additional data, text, tag.
Sealed SealWith(const char* provider, const Bytes& key, const Bytes& iv, const Bytes& data,
                const Bytes& text) {
  // The property string selects the implementation. A fetch that finds none returns null, which
  // the chain below tests before anything uses it.
  EVP_CIPHER* gcm = EVP_CIPHER_fetch(nullptr, "AES-128-GCM", provider);
  CipherContext c(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  // The 16 spare bytes keep the output pointer non-null for an empty text. That matters because a
  // null output is how EVP is told that the input is additional data. The surplus is cut off at
  // the end.
  Sealed sealed{Bytes(text.size() + 16), Bytes(16)};
  int n = 0;
  // The update for the data also sets n, but the one for the text overwrites it, so the final call
  // gets the offset just past the ciphertext.
  int final_bytes = 0;
  const bool ok =
      gcm != nullptr && EVP_EncryptInit_ex(c.get(), gcm, nullptr, key.data(), nullptr) == 1 &&
      EVP_EncryptInit_ex(c.get(), nullptr, nullptr, nullptr, iv.data()) == 1 &&
      EVP_EncryptUpdate(c.get(), nullptr, &n, data.data(), static_cast<int>(data.size())) == 1 &&
      EVP_EncryptUpdate(c.get(), sealed.text.data(), &n, text.data(),
                        static_cast<int>(text.size())) == 1 &&
      EVP_EncryptFinal_ex(c.get(), sealed.text.data() + n, &final_bytes) == 1 &&
      EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_AEAD_GET_TAG, 16, sealed.tag.data()) == 1;
  // The context holds a reference of its own to the cipher, so this one can go first. Freeing null
  // does nothing.
  EVP_CIPHER_free(gcm);
  // EXPECT and not ASSERT, since ASSERT returns without a value and this function has to return
  // one.
  EXPECT_TRUE(ok) << provider;
  sealed.text.resize(text.size());
  return sealed;
}

// Decrypts through our provider; nothing when the tag does not match.
std::optional<Bytes> OpenWithOurs(const Bytes& key, const Bytes& iv, const Bytes& data,
                                  const Sealed& sealed) {
  EVP_CIPHER* gcm = EVP_CIPHER_fetch(nullptr, "AES-128-GCM", "provider=korvel-aes-gcm");
  CipherContext c(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  Bytes text(sealed.text.size() + 16);
  int n = 0;
  int final_bytes = 0;
  // The control call takes a pointer to non-const, so it gets a copy of the tag.
  Bytes tag = sealed.tag;
  // The tag has to be set before the final call, which is the one that compares it. The update has
  // already written plaintext by then, so the text is handed out only when the whole chain
  // succeeded.
  const bool ok =
      gcm != nullptr && EVP_DecryptInit_ex(c.get(), gcm, nullptr, key.data(), nullptr) == 1 &&
      EVP_DecryptInit_ex(c.get(), nullptr, nullptr, nullptr, iv.data()) == 1 &&
      EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_AEAD_SET_TAG, 16, tag.data()) == 1 &&
      EVP_DecryptUpdate(c.get(), nullptr, &n, data.data(), static_cast<int>(data.size())) == 1 &&
      EVP_DecryptUpdate(c.get(), text.data(), &n, sealed.text.data(),
                        static_cast<int>(sealed.text.size())) == 1 &&
      EVP_DecryptFinal_ex(c.get(), text.data() + n, &final_bytes) == 1;
  EVP_CIPHER_free(gcm);
  if (!ok) return std::nullopt;
  text.resize(sealed.text.size());
  return text;
}

// Our code directly, the additional data and the text given in pieces of `piece` bytes (0:
// whole), encrypting in place.
Sealed SealInPieces(const Bytes& key, const Bytes& iv, const Bytes& data, const Bytes& text,
                    std::size_t piece) {
  auto prepared = std::make_unique<aes_gcm::Key>();
  aes_gcm::Prepare(key.data(), *prepared);
  aes_gcm::Message message;
  message.Start(*prepared, iv.data());
  // The last piece is whatever remains: 17 bytes in pieces of 7 go as 7, 7 and 3. The loops
  // evaluate it with the same position in the body and in the increment, so each advances by
  // exactly what was passed on. For empty input they make no call at all.
  const auto step = [&](std::size_t left) { return piece == 0 ? left : std::min(piece, left); };
  for (std::size_t at = 0; at < data.size(); at += step(data.size() - at)) {
    message.AddData(data.data() + at, step(data.size() - at));
  }
  // Starts as a copy of the plaintext, which the loop then overwrites with ciphertext.
  Sealed sealed{text, Bytes(16)};
  for (std::size_t at = 0; at < text.size(); at += step(text.size() - at)) {
    message.Encrypt(sealed.text.data() + at, sealed.text.data() + at, step(text.size() - at));
  }
  message.Tag(sealed.tag.data());
  return sealed;
}

class AesGcm : public testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp also keeps the test body from running, so nothing below calls the vector
    // code on a processor without the instructions.
    if (!aes_gcm::Supported()) GTEST_SKIP() << "no 512-bit AES on this processor";
    ASSERT_TRUE(TlsContextsUseOwnAesGcm());
  }
};

TEST_F(AesGcm, MatchesThePublishedTestVectors) {
  const struct {
    const char *key, *iv, *data, *text, *sealed, *tag;
  } vectors[] = {
      {"00000000000000000000000000000000", "000000000000000000000000", "", "", "",
       "58e2fccefa7e3061367f1d57a4e7455a"},
      {"00000000000000000000000000000000", "000000000000000000000000", "",
       "00000000000000000000000000000000", "0388dace60b6a392f328c2b971b2fe78",
       "ab6e47d42cec13bdf53a67b21257bddf"},
      {"feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
       "feedfacedeadbeeffeedfacedeadbeefabaddad2",
       "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449"
       "a6b525b16aedf5aa0de657ba637b39",
       "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e21d514b25466931c7d8f6a5aac"
       "84aa051ba30b396a0aac973d58e091",
       "5bc94fbc3221a5db94fae95ae7121a47"},
  };
  // The vectors cover an empty message, where only the tag is left to compare, one whole block,
  // and 60 bytes of text with 20 of data, where both end in a partial block.
  for (const auto& v : vectors) {
    const Sealed sealed =
        SealInPieces(FromHex(v.key), FromHex(v.iv), FromHex(v.data), FromHex(v.text), 0);
    EXPECT_EQ(sealed.text, FromHex(v.sealed));
    EXPECT_EQ(sealed.tag, FromHex(v.tag));
  }
}

// Every path of the vector code (16, 4 and single blocks, partial blocks, pieces that end
// inside a block) against the library's own implementation, in both directions.
TEST_F(AesGcm, SealsAndOpensLikeTheTlsLibraryWhateverTheLengthsAndPieces) {
  // The lengths sit on and beside the block boundaries: 64 bytes are 4 blocks and 256 are 16, each
  // tried with one byte less and one more. 16401 is 64 runs of 256 bytes, then one block and a
  // single byte.
  std::mt19937 rng(7);
  for (std::size_t text_bytes :
       {0u, 1u, 15u, 16u, 17u, 48u, 63u, 64u, 65u, 255u, 256u, 257u, 1000u, 4096u, 16401u}) {
    for (std::size_t data_bytes : {0u, 5u, 13u, 16u, 40u, 300u}) {
      const Bytes key = Random(16, rng);
      const Bytes iv = Random(12, rng);
      const Bytes data = Random(data_bytes, rng);
      const Bytes text = Random(text_bytes, rng);
      SCOPED_TRACE(testing::Message() << "text " << text_bytes << ", data " << data_bytes);
      const Sealed expected = SealWith("provider=default", key, iv, data, text);
      for (std::size_t piece : {0u, 1u, 7u, 16u, 100u}) {
        SCOPED_TRACE(testing::Message() << "pieces of " << piece);
        const Sealed sealed = SealInPieces(key, iv, data, text, piece);
        ASSERT_EQ(sealed.text, expected.text);
        ASSERT_EQ(sealed.tag, expected.tag);
      }
      const Sealed ours = SealWith("provider=korvel-aes-gcm", key, iv, data, text);
      ASSERT_EQ(ours.text, expected.text);
      ASSERT_EQ(ours.tag, expected.tag);
      // Opens the library's output rather than our own, so a mistake shared by our two directions
      // could not cancel itself out.
      ASSERT_EQ(OpenWithOurs(key, iv, data, expected), text);
    }
  }
}

TEST_F(AesGcm, RefusesATextOrTagChangedByOneBit) {
  std::mt19937 rng(11);
  const Bytes key = Random(16, rng);
  const Bytes iv = Random(12, rng);
  const Bytes data = Random(13, rng);
  const Sealed sealed = SealWith("provider=default", key, iv, data, Random(1000, rng));
  // The unchanged message must open first; otherwise the refusals below could come from a call
  // that fails for everything.
  ASSERT_TRUE(OpenWithOurs(key, iv, data, sealed).has_value());
  // Bits are counted through the 1000 bytes of text: 7999 is byte 999, mask 0x80, the very last
  // one. For the 16-byte tag the last is 127.
  for (std::size_t bit : {0u, 7u, 4000u, 7999u}) {
    Sealed changed = sealed;
    changed.text[bit / 8] ^= static_cast<std::uint8_t>(1u << bit % 8);
    EXPECT_FALSE(OpenWithOurs(key, iv, data, changed).has_value()) << "text bit " << bit;
  }
  for (std::size_t bit : {0u, 127u}) {
    Sealed changed = sealed;
    changed.tag[bit / 8] ^= static_cast<std::uint8_t>(1u << bit % 8);
    EXPECT_FALSE(OpenWithOurs(key, iv, data, changed).has_value()) << "tag bit " << bit;
  }
  // The additional data is not part of the ciphertext, yet the tag covers it too, so changing it
  // alone must be refused.
  Bytes other_data = data;
  other_data[0] ^= 1;
  EXPECT_FALSE(OpenWithOurs(key, iv, other_data, sealed).has_value());
}

// A second message under the same key and IV would give the key stream away: after a tag,
// the context encrypts again only once it has a new IV.
TEST_F(AesGcm, NeverEncryptsTwoMessagesUnderOneIv) {
  std::mt19937 rng(13);
  const Bytes key = Random(16, rng);
  const Bytes iv = Random(12, rng);
  EVP_CIPHER* gcm = EVP_CIPHER_fetch(nullptr, "AES-128-GCM", "provider=korvel-aes-gcm");
  ASSERT_NE(gcm, nullptr);
  CipherContext c(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  Bytes text(64, 'x');
  Bytes out(80);
  int n = 0;
  ASSERT_EQ(EVP_EncryptInit_ex(c.get(), gcm, nullptr, key.data(), iv.data()), 1);
  ASSERT_EQ(EVP_EncryptUpdate(c.get(), out.data(), &n, text.data(), 64), 1);
  // This ends the message. The offset is computed from n before the call stores its own count
  // there.
  ASSERT_EQ(EVP_EncryptFinal_ex(c.get(), out.data() + n, &n), 1);
  // Both initialisations leave the IV out and succeed; the refusal comes only from the update
  // after them. Giving the same key again must not make the used IV valid once more.
  for (const bool same_key : {false, true}) {
    SCOPED_TRACE(same_key ? "key given again" : "nothing given");
    ASSERT_EQ(
        EVP_EncryptInit_ex(c.get(), nullptr, nullptr, same_key ? key.data() : nullptr, nullptr), 1);
    EXPECT_NE(EVP_EncryptUpdate(c.get(), out.data(), &n, text.data(), 64), 1);
  }
  // Only the IV is new here. Cipher and key stay from before, and that is enough for the context
  // to encrypt again.
  const Bytes other_iv = Random(12, rng);
  ASSERT_EQ(EVP_EncryptInit_ex(c.get(), nullptr, nullptr, nullptr, other_iv.data()), 1);
  EXPECT_EQ(EVP_EncryptUpdate(c.get(), out.data(), &n, text.data(), 64), 1);
  EVP_CIPHER_free(gcm);
}

}  // namespace
}  // namespace korvel
