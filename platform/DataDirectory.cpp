#include "platform/DataDirectory.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace korvel {
namespace {

constexpr char kProgramFolders[] = "Ostrana/Korvel_Device/";

// XDG variables hold absolute paths only; anything else is ignored, as the XDG rules say.
std::string AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

std::string HomeDirectory() {
  std::string home = AbsoluteEnv("HOME");
  if (!home.empty()) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/')
    return found->pw_dir;
  return {};
}

std::string ProgramFolderUnder(const char* xdgVariable, const char* homeRelative) {
  std::string base = AbsoluteEnv(xdgVariable);
  if (base.empty()) {
    std::string home = HomeDirectory();
    if (!home.empty()) base = home + homeRelative;
  }
  if (base.empty() || base.back() != '/') base += '/';
  return base + kProgramFolders;
}

}  // namespace

std::string DataDirectory() {
  return ProgramFolderUnder("XDG_CONFIG_HOME", "/.config");
}

std::string UserSecretsDirectory() {
  return ProgramFolderUnder("XDG_DATA_HOME", "/.local/share");
}

bool ForceDirectories(const std::string& directory) {
  namespace fs = std::filesystem;
  std::error_code error;
  // From the first missing folder down, each made for its user alone whatever the umask; the
  // folders that exist keep their permissions.
  std::vector<fs::path> missing;
  for (fs::path folder = fs::path(directory).lexically_normal(); !folder.empty();
       folder = folder.parent_path()) {
    if (folder.filename().empty()) folder = folder.parent_path();  // a trailing '/'
    if (fs::exists(folder, error) || error || folder == folder.parent_path()) break;
    missing.push_back(folder);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) == 0) {
      ::chmod(it->c_str(), 0700);
    } else if (errno != EEXIST) {
      return false;
    }
  }
  return fs::is_directory(directory, error);
}

}  // namespace korvel
