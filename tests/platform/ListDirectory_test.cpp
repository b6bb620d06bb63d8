// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// A listing's sizes tell the files this user may read (the size) from the others (-1), as the
// kernel judges them, whether the listing asks the kernel or reads the owner's mode bits.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace korvel {
namespace {

namespace fsys = std::filesystem;

TEST(ListDirectory, SizesOnlyTheFilesTheKernelLetsThisUserRead) {
  char pattern[] = "/tmp/korvel-listing-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fsys::path folder = pattern;
  const mode_t modes[] = {0644, 0600, 0400, 0444, 0200, 0040, 0004, 0000, 0700};
  for (const mode_t mode : modes) {
    const fsys::path file = folder / ("mode-" + std::to_string(mode));
    std::ofstream(file) << "12345";
    ASSERT_EQ(chmod(file.c_str(), mode), 0);
  }
  std::map<std::string, std::int64_t> sizes;
  for (const fs::DirectoryEntry& e : fs::ListDirectory(folder)) sizes[e.name] = e.size;
  for (const mode_t mode : modes) {
    const fsys::path file = folder / ("mode-" + std::to_string(mode));
    SCOPED_TRACE(file);
    // The kernel's own answer, capabilities included (root reads everything).
    const bool readable = faccessat(AT_FDCWD, file.c_str(), R_OK, AT_EACCESS) == 0;
    EXPECT_EQ(sizes[file.filename()], readable ? 5 : -1);
  }
  fsys::remove_all(folder);
}

// A folder large enough to be described by several threads: every entry comes back in the
// order the file system gives, links followed, with those gone, dangling or of another kind
// left out.
TEST(ListDirectory, ALargeFolderKeepsTheFileSystemsOrderAndLeavesOutWhatIsNoFileOrFolder) {
  char pattern[] = "/tmp/korvel-listing-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fsys::path folder = pattern;
  constexpr int kEntries = 20000;
  for (int i = 0; i < kEntries; ++i) {
    const fsys::path entry = folder / ("entry-" + std::to_string(i));
    switch (i % 10) {
      case 0:
        fsys::create_directory(entry);
        break;
      case 1:
        fsys::create_symlink("nowhere", entry);
        break;
      case 2:
        ASSERT_EQ(mkfifo(entry.c_str(), 0600), 0);
        break;
      case 3:
        fsys::create_symlink("entry-0", entry);
        break;
      default:
        std::ofstream(entry) << std::string(static_cast<std::size_t>(i % 7), 'x');
    }
  }
  std::vector<std::string> expected;
  for (const auto& entry : fsys::directory_iterator(folder)) {
    const int i = std::stoi(entry.path().filename().string().substr(6));
    if (i % 10 != 1 && i % 10 != 2) expected.push_back(entry.path().filename());
  }
  std::vector<std::string> names;
  for (const fs::DirectoryEntry& e : fs::ListDirectory(folder)) {
    const int i = std::stoi(e.name.substr(6));
    const bool folder_entry = i % 10 == 0 || i % 10 == 3;
    ASSERT_EQ(e.kind, folder_entry ? fs::EntryKind::Directory : fs::EntryKind::File) << e.name;
    if (!folder_entry) {
      ASSERT_EQ(e.size, i % 7) << e.name;
    }
    names.push_back(e.name);
  }
  EXPECT_EQ(names, expected);
  fsys::remove_all(folder);
}

}  // namespace
}  // namespace korvel
