// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/DataProtection.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <memory>
#include <system_error>

#include "base/Errors.h"
#include "platform/DataDirectory.h"
#include "platform/FileContents.h"
#include "platform/FileSystem.h"
#include "platform/SecretService.h"

namespace korvel {
namespace {

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// Ties the ciphertext to its purpose and to this format.
constexpr std::string_view kAssociatedData = "Korvel Device protected data 1";

// The key, wiped from memory when it goes.
struct Key {
  std::array<unsigned char, kKeySize> bytes{};
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// The state of the key file, as ReadKey found it: kNone when the key was read.
using KeyFile = UnprotectFailure;

// Only a regular file of the user, readable and writable by the user alone, holding exactly
// one key, is taken. A symbolic link is refused too (O_NOFOLLOW).
KeyFile ReadKey(const std::string& path, Key& key) {
  fs::File file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.Descriptor() < 0) {
    if (errno == ENOENT) return KeyFile::kKeyMissing;
    return errno == ELOOP ? KeyFile::kKeySymbolicLink : KeyFile::kKeyUnreadable;
  }
  struct stat info {};
  if (::fstat(file.Descriptor(), &info) != 0) return KeyFile::kKeyUnreadable;
  if (!S_ISREG(info.st_mode)) return KeyFile::kKeyNotRegularFile;
  if (info.st_uid != ::geteuid()) return KeyFile::kKeyForeignOwner;
  if ((info.st_mode & 07777) != 0600) return KeyFile::kKeyWrongMode;
  if (info.st_size != static_cast<off_t>(kKeySize)) return KeyFile::kKeyWrongSize;
  try {
    const std::size_t got =
        file.ReadSome(reinterpret_cast<char*>(key.bytes.data()), key.bytes.size());
    if (got != kKeySize) return KeyFile::kKeyWrongSize;
  } catch (const std::system_error&) {
    return KeyFile::kKeyUnreadable;
  }
  return KeyFile::kNone;
}

[[noreturn]] void ThrowKeyFailure(KeyFile state, const std::string& path) {
  if (state != KeyFile::kKeyUnreadable)
    throw Exception("Fichier de clé refusé (type, droits, propriétaire ou taille) : " + path);
  throw Exception("Impossible de lire le fichier de clé " + path);
}

void NewKey(Key& key) {
  if (RAND_bytes(key.bytes.data(), static_cast<int>(kKeySize)) != 1)
    throw Exception("Impossible de créer la clé du mot de passe");
}

// Writes `key` to the key file. It is written under another name and linked into place, so
// that no one ever sees a partial key, and a key another process has just made is kept and
// used (read into `key`).
void WriteKeyFile(const std::string& path, Key& key) {
  const std::string failure = "Impossible de créer le fichier de clé " + path;
  if (!ForceDirectories(UserSecretsDirectory())) throw Exception(failure);

  std::string new_path;
  fs::File file(CreateFileBeside(path, 0600, new_path));
  if (file.Descriptor() < 0) throw Exception(failure);
  bool written = false;
  try {
    written = ::fchmod(file.Descriptor(), 0600) == 0;
    file.WriteAll(reinterpret_cast<const char*>(key.bytes.data()), key.bytes.size());
    written = written && ::fsync(file.Descriptor()) == 0;
  } catch (const std::system_error&) {
    written = false;
  }
  // The file stays open, and so locked against a sweep of leftovers, until its hidden name
  // is gone.
  bool linked = written && ::link(new_path.c_str(), path.c_str()) == 0;
  bool lost_race = written && !linked && errno == EEXIST;
  ::unlink(new_path.c_str());
  if (linked) {
    SyncDirectoryOf(path);
    return;
  }
  if (!lost_race) throw Exception(failure);
  KeyFile state = ReadKey(path, key);
  if (state != KeyFile::kNone) ThrowKeyFailure(state, path);
}

bool SameKey(const Key& a, const Key& b) {
  return CRYPTO_memcmp(a.bytes.data(), b.bytes.data(), kKeySize) == 0;
}

// Whether the keyring gives `key` back.
bool KeyringHolds(const Key& key) {
  Key stored;
  return secret_service::LookUpKey(stored.bytes).found && SameKey(stored, key);
}

// Where the key of ProtectData comes from, in each state of the keyring and the key file. The
// keyring "answers" when it was reached and searched in the time allowed, so that it said
// whether it holds the key; it is "out of reach" when there is no session bus, nothing owns
// the Secret Service's name, the key or the default keyring is locked (unlocking would prompt),
// or it failed.
//
//   keyring                 key file   key used
//   answers, holds K        none       K
//   answers, holds K        K          K; the file, left by a move cut short, is removed
//   answers, holds K        F          K; F is kept, since the data on disk may still be
//                                      protected by it (UnprotectData tries both)
//   answers, holds K        refused    K
//   answers, no key         F          F, moved: stored in the keyring, read back, and the
//                                      file removed only when the keyring gave F back
//   answers, no key         none       a new key, stored in the keyring; written to the key
//                                      file instead when the keyring does not give it back
//   answers, no key         refused    none: it fails, as without a keyring
//   out of reach            F          F
//   out of reach            none       a new key file, as without a keyring
//   does not answer         F          F
//   does not answer         none       none: it fails, since a new key would orphan the one
//                                      the keyring may hold
//   any but "holds K"       refused    none: it fails
void KeyForProtection(Key& key) {
  const std::string path = DataProtectionKeyPath();
  Key from_keyring;
  const secret_service::Lookup lookup = secret_service::LookUpKey(from_keyring.bytes);
  KeyFile state = ReadKey(path, key);

  if (lookup.found) {
    if (state == KeyFile::kNone && SameKey(key, from_keyring) && ::unlink(path.c_str()) == 0)
      SyncDirectoryOf(path);
    key.bytes = from_keyring.bytes;
    return;
  }
  if (state != KeyFile::kNone && state != KeyFile::kKeyMissing) ThrowKeyFailure(state, path);
  if (lookup.reach == secret_service::Reach::kAnswered && !lookup.locked) {
    if (state == KeyFile::kKeyMissing) NewKey(key);
    const bool held = secret_service::StoreKey(key.bytes) == secret_service::Reach::kAnswered &&
                      KeyringHolds(key);
    if (state == KeyFile::kKeyMissing && !held) {
      WriteKeyFile(path, key);
    } else if (state == KeyFile::kNone && held && ::unlink(path.c_str()) == 0) {
      SyncDirectoryOf(path);
    }
    return;
  }
  if (state == KeyFile::kNone) return;
  if (lookup.reach == secret_service::Reach::kNoAnswer)
    throw Exception(
        "Le trousseau de clés ne répond pas : le mot de passe ne peut pas être protégé pour "
        "l'instant");
  NewKey(key);
  WriteKeyFile(path, key);
}

// Why no key could unprotect, from what the key file and the keyring said. A keyring that may
// hold the key (it did not answer, is locked, or is out of reach on a session bus) is named
// before a key file that only holds another key.
UnprotectFailure WhyNoKey(KeyFile state, const secret_service::Lookup& lookup, bool key_tried) {
  using secret_service::Reach;
  if (lookup.reach == Reach::kNoAnswer) return UnprotectFailure::kKeyringNoAnswer;
  if (lookup.locked) return UnprotectFailure::kKeyringLocked;
  if (state != KeyFile::kNone && state != KeyFile::kKeyMissing) return state;
  if (key_tried) return UnprotectFailure::kWrongKeyOrDamaged;
  if (lookup.reach == Reach::kUnavailable) return UnprotectFailure::kKeyringUnavailable;
  return UnprotectFailure::kKeyMissing;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext NewContext() {
  return {EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free};
}

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}
unsigned char* Bytes(std::string& text) {
  return reinterpret_cast<unsigned char*>(text.data());
}

// The plain bytes of `protected_data` under `key`; nothing when they are not.
std::optional<std::string> Open(const Key& key, std::string_view protected_data) {
  if (protected_data.size() < kNonceSize + kTagSize ||
      protected_data.size() > static_cast<std::size_t>(INT_MAX))
    return std::nullopt;

  const unsigned char* nonce = Bytes(protected_data);
  const unsigned char* cipher_text = nonce + kNonceSize;
  const int cipher_size = static_cast<int>(protected_data.size() - kNonceSize - kTagSize);
  std::string tag(protected_data.substr(kNonceSize + static_cast<std::size_t>(cipher_size)));
  std::string plain(static_cast<std::size_t>(cipher_size), '\0');

  CipherContext context = NewContext();
  int length = 0;
  if (!context ||
      EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) != 1 ||
      EVP_DecryptUpdate(context.get(), nullptr, &length, Bytes(kAssociatedData),
                        static_cast<int>(kAssociatedData.size())) != 1 ||
      EVP_DecryptUpdate(context.get(), Bytes(plain), &length, cipher_text, cipher_size) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                          Bytes(tag)) != 1 ||
      EVP_DecryptFinal_ex(context.get(), Bytes(plain) + length, &length) != 1) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return std::nullopt;
  }
  return plain;
}

}  // namespace

std::string DataProtectionKeyPath() {
  return UserSecretsDirectory() + "protection.key";
}

std::string ProtectData(std::string_view plain) {
  Key key;
  KeyForProtection(key);

  const Exception failure("Impossible de protéger le mot de passe");
  if (plain.size() > static_cast<std::size_t>(INT_MAX) - kNonceSize - kTagSize) throw failure;
  std::string sealed(kNonceSize + plain.size() + kTagSize, '\0');
  unsigned char* nonce = Bytes(sealed);
  unsigned char* cipher_text = nonce + kNonceSize;
  unsigned char* tag = cipher_text + plain.size();
  if (RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1) throw failure;

  CipherContext context = NewContext();
  int length = 0;
  if (!context ||
      EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) != 1 ||
      EVP_EncryptUpdate(context.get(), nullptr, &length, Bytes(kAssociatedData),
                        static_cast<int>(kAssociatedData.size())) != 1 ||
      EVP_EncryptUpdate(context.get(), cipher_text, &length, Bytes(plain),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(context.get(), cipher_text + length, &length) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), tag) !=
          1)
    throw failure;
  return sealed;
}

std::optional<std::string> UnprotectData(std::string_view protected_data) {
  UnprotectFailure ignored;
  return UnprotectData(protected_data, ignored);
}

// The key file is tried first: before its key is moved, the keyring is not asked at all. The
// keyring's key is tried next, also when the file's did not fit (data protected since the move).
std::optional<std::string> UnprotectData(std::string_view protected_data,
                                         UnprotectFailure& failure) {
  Key key;
  const KeyFile state = ReadKey(DataProtectionKeyPath(), key);
  if (state == KeyFile::kNone) {
    if (std::optional<std::string> plain = Open(key, protected_data)) {
      failure = UnprotectFailure::kNone;
      return plain;
    }
  }
  const secret_service::Lookup lookup = secret_service::LookUpKey(key.bytes);
  if (lookup.found) {
    if (std::optional<std::string> plain = Open(key, protected_data)) {
      failure = UnprotectFailure::kNone;
      return plain;
    }
  }
  failure = WhyNoKey(state, lookup, state == KeyFile::kNone || lookup.found);
  return std::nullopt;
}

}  // namespace korvel
