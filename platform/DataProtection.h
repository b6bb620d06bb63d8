#pragma once
// User-scoped protection of small secrets such as the stored password: AES-256-GCM under a
// random 32-byte key kept in a file that only its user may read (mode 0600) in
// UserSecretsDirectory(). The key file is made on first protection. A key file with another
// mode, owner, size or kind is refused and never used, nor replaced.

#include <optional>
#include <string>
#include <string_view>

namespace korvel {

// The full path of the key file.
std::string DataProtectionKeyPath();

// The protected form of `plain`: 12-byte nonce, ciphertext, 16-byte tag. Throws Exception when
// the key cannot be made or read, or is refused.
std::string ProtectData(std::string_view plain);

// The plain bytes back; nothing when they cannot be had: no key, a refused key, data protected
// under another key, damaged data.
std::optional<std::string> UnprotectData(std::string_view protectedData);

}  // namespace korvel
