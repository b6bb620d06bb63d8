// A listing's sizes tell the files this user may read (the size) from the others (-1), as the
// kernel judges them, whether the listing asks the kernel or reads the owner's mode bits.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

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

}  // namespace
}  // namespace korvel
