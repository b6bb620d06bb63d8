// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ConfigFixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/OrdinaryUser.h"

namespace korvel::test {
namespace fs = std::filesystem;

// Gives each test a private directory tree and points the home, XDG and session bus variables at
// it, so configuration code never touches the real user's files. SetUp saves the variables before
// overriding them; TearDown puts them back, then deletes the tree. The free functions help tests
// write files with an exact mode, inspect modes and folders, and build UTF-16 bytes.
void TempHome::SetUp() {
  std::string pattern = (fs::temp_directory_path() / "korvel-config-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real path afterwards. On failure the
  // assertion leaves SetUp before root_ is assigned.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  root_ = pattern;
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR",
                           "DBUS_SESSION_BUS_ADDRESS"}) {
    const char* value = std::getenv(name);
    // Whether the variable existed is kept apart from its value, so that TearDown can tell an
    // unset variable from an empty one.
    saved_.push_back({name, value != nullptr, value ? value : ""});
  }
  ::setenv("HOME", (root_ + "/home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
  // No session bus, unless a test starts one of its own: the user's keyring stays out of reach.
  ::setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
  ASSERT_EQ(::mkdir((root_ + "/run").c_str(), 0700), 0);
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

void TempHome::TearDown() {
  for (const Saved& s : saved_) {
    if (s.set)
      ::setenv(s.name, s.value.c_str(), 1);
    else
      ::unsetenv(s.name);
  }
  if (root_.empty()) return;
  std::error_code error;
  // A test may have taken permissions away from a folder, which would block its removal. Each
  // folder is opened up before the increment descends into it. Symbolic links are passed over
  // because chmod would follow them out of the tree.
  for (auto it = fs::recursive_directory_iterator(root_, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error))
    if (it->is_directory(error) && !it->is_symlink(error)) ::chmod(it->path().c_str(), 0700);
  fs::remove_all(root_, error);
}

void TempHome::RunAsOrdinaryUser(const std::function<void()>& body,
                                 const std::function<void()>& prepare) {
  // The qualifier is needed: inside the class, the bare name would find this member instead of the
  // free function.
  test::RunAsOrdinaryUser(root_, body, prepare);
}

void WriteFile(const std::string& path, std::string_view bytes, mode_t mode) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing first flushes the buffer, so a failed write shows in the stream state checked next.
  out.close();
  ASSERT_TRUE(out) << path;
  // An explicit chmod gives the exact mode, which the umask would otherwise restrict at creation.
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  // lstat reports on a symbolic link itself, not its target. A result of 0 means either a failed
  // call or a file without any permission bits.
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no specified order, so sorting lets tests compare against a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

std::string UTF16Bytes(std::u16string_view text, bool bigEndian) {
  std::string bytes;
  for (char16_t unit : text) {
    // U+20AC gives 20 AC in big-endian order and AC 20 in little-endian; no byte order mark is
    // added.
    char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

}  // namespace korvel::test
