// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/ProtectedPaths.h"

#include <algorithm>
#include <cstdlib>

#include "platform/BaseFolders.h"
#include "platform/DataDirectory.h"
#include "platform/FileSystem.h"
#include "platform/RealPath.h"

namespace korvel::files {
namespace {

// Where the secrets of the user's programs live in the home folder: whoever reads them can
// act as the user elsewhere. Entries under ".config/" and ".local/share/" are also taken under
// $XDG_CONFIG_HOME and $XDG_DATA_HOME when those lie elsewhere, as these programs do.
constexpr const char* kHomeSecrets[] = {
    ".ssh",                     // SSH private keys, and authorized_keys: who may log in
    ".gnupg",                   // GnuPG private keys and trust
    ".local/share/keyrings",    // the desktop keyring: saved passwords, Wi-Fi keys
    ".password-store",          // pass, the password manager
    ".pki",                     // NSS certificate databases with private keys (Chromium)
    ".mozilla",                 // Firefox profiles: saved passwords, cookies, sessions
    ".thunderbird",             // Thunderbird profiles: mail passwords and the mail itself
    ".config/chromium",         // browser profiles: saved passwords, cookies, sessions
    ".config/google-chrome",    //   "
    ".config/BraveSoftware",    //   "
    ".config/microsoft-edge",   //   "
    ".config/vivaldi",          //   "
    ".aws",                     // AWS access keys
    ".azure",                   // Azure CLI tokens
    ".config/gcloud",           // Google Cloud credentials
    ".kube",                    // Kubernetes cluster credentials
    ".docker",                  // registry passwords (config.json)
    ".netrc",                   // FTP and HTTP passwords
    ".pgpass",                  // PostgreSQL passwords
    ".git-credentials",         // git's stored HTTPS passwords and tokens
    ".config/git/credentials",  //   the same in git's XDG place
};

// Beside the table: the program's settings (conf.ini), its data (the key that decrypts the
// stored password), its runtime folder and $XDG_RUNTIME_DIR (sockets of the session's
// services, the agent's lock), and the kernel's /proc, /sys and /dev, where no ordinary file
// lives and some of which yield secrets (/proc/self/environ) or never end.
constexpr const char* kKernelFolders[] = {"/proc", "/sys", "/dev"};

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// `path` under `base` moved under `other` when it lies in `base` and `other` is elsewhere.
void AlsoUnder(const std::string& path, const std::string& base, const std::string& other,
               std::vector<std::string>& out) {
  if (base.empty() || other.empty() || base == other || !fs::IsAtOrBelow(path, base)) return;
  out.push_back(other + path.substr(base.size()));
}

}  // namespace

ProtectedPaths ProtectedPaths::Find(bool secrets, const std::vector<std::string>& extra) {
  ProtectedPaths found;
  const std::string home = HomeFolder();
  if (!home.empty()) found.home_ = fs::RealPath(home);
  std::vector<std::string> places;
  if (secrets) {
    if (!home.empty()) {
      const std::string config = XdgConfigHome();
      const std::string data = XdgDataHome();
      for (const char* entry : kHomeSecrets) {
        const std::string path = home + "/" + entry;
        places.push_back(path);
        AlsoUnder(path, home + "/.config", config, places);
        AlsoUnder(path, home + "/.local/share", data, places);
      }
    }
    places.push_back(WithoutTrailingSlash(DataDirectory()));
    places.push_back(WithoutTrailingSlash(UserSecretsDirectory()));
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/')
      places.push_back(WithoutTrailingSlash(runtime));
    for (const char* folder : kKernelFolders) places.emplace_back(folder);
  }
  for (const std::string& folder : extra) {
    if (!folder.empty() && folder.front() == '/') places.push_back(WithoutTrailingSlash(folder));
  }
  for (const std::string& place : places) found.Add(place);
  std::sort(found.places_.begin(), found.places_.end());
  found.places_.erase(std::unique(found.places_.begin(), found.places_.end()), found.places_.end());
  return found;
}

void ProtectedPaths::Add(const std::string& path) {
  // By its name, without "." segments (one with ".." names nothing certain by its text), and
  // where it really is: a link protects its target, and links above it are followed.
  if (("/" + path + "/").find("/../") == std::string::npos)
    places_.push_back(fs::WithoutDotSegments(path));
  places_.push_back(fs::RealPath(path));
}

bool ProtectedPaths::Covers(std::string_view real_path) const {
  // The path, then each folder above it.
  for (std::string_view path = real_path; !path.empty(); path = fs::FolderPart(path)) {
    if (std::binary_search(places_.begin(), places_.end(), path, std::less<>())) return true;
    if (path == "/") break;
  }
  return false;
}

bool ProtectedPaths::HoldsAny(std::string_view real_path) const {
  return std::any_of(places_.begin(), places_.end(), [&](const std::string& place) {
    return place.size() > real_path.size() && fs::IsAtOrBelow(place, real_path);
  });
}

std::vector<std::string_view> ProtectedPaths::NamesIn(std::string_view real_folder) const {
  std::vector<std::string_view> names;
  for (const std::string& place : places_) {
    if (place != "/" && fs::FolderPart(place) == real_folder) names.push_back(fs::NamePart(place));
  }
  return names;
}

}  // namespace korvel::files
