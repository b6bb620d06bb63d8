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

// Makes the key file. It is written under another name and linked into place, so that no one
// ever sees a partial key, and a key another process has just made is kept and used.
void CreateKey(const std::string& path, Key& key) {
  const std::string failure = "Impossible de créer le fichier de clé " + path;
  if (!ForceDirectories(UserSecretsDirectory())) throw Exception(failure);
  if (RAND_bytes(key.bytes.data(), static_cast<int>(kKeySize)) != 1) throw Exception(failure);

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

}  // namespace

std::string DataProtectionKeyPath() {
  return UserSecretsDirectory() + "protection.key";
}

std::string ProtectData(std::string_view plain) {
  const std::string path = DataProtectionKeyPath();
  Key key;
  KeyFile state = ReadKey(path, key);
  if (state == KeyFile::kKeyMissing)
    CreateKey(path, key);
  else if (state != KeyFile::kNone)
    ThrowKeyFailure(state, path);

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

std::optional<std::string> UnprotectData(std::string_view protected_data,
                                         UnprotectFailure& failure) {
  Key key;
  failure = ReadKey(DataProtectionKeyPath(), key);
  if (failure != UnprotectFailure::kNone) return std::nullopt;
  failure = UnprotectFailure::kWrongKeyOrDamaged;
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
  failure = UnprotectFailure::kNone;
  return plain;
}

}  // namespace korvel
