// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include "FileServiceFixture.h"

namespace korvel::test {
namespace {

namespace fsys = std::filesystem;
using Containment = FileServiceTest;

// Whatever the gateway sends, nothing outside the libraries changes.
TEST_F(Containment, NoCallChangesAnythingOutsideTheLibraries) {
  // The folder has to exist: the sub-up link below passes through it, and without it that link
  // would lead nowhere.
  fsys::create_directory(Documents() / "sub");
  WriteFile(Documents() / "f.txt", "f");
  // Links a user keeps in the library, leading out of it.
  fsys::create_directory_symlink(Outside(), Documents() / "out");
  // A relative target is resolved from the folder that holds the link, so this one climbs two
  // levels from Documents, where the link above gives its target in full.
  fsys::create_directory_symlink("../../outside", Documents() / "out-rel");
  // Resolved step by step: into sub, back to Documents, then up to the folder that holds
  // Documents.
  fsys::create_directory_symlink("sub/../..", Documents() / "sub-up");
  const std::string outside = Wire(Outside());
  // Both separators, absolute paths and climbs through a file or a link are mixed here. The
  // explicit lengths keep the zero byte inside the string: "sub\0.." counts 6 characters, and
  // without the length it would end after "sub".
  const std::vector<std::string> files = {"..\\..\\outside",
                                          "../../outside",
                                          "..\\/..\\/outside",
                                          "\\..\\..\\outside",
                                          "sub\\..\\..\\..\\outside",
                                          "..",
                                          "...\\..",
                                          outside,
                                          "c:/" + outside.substr(3),
                                          "C:\\",
                                          ":",
                                          std::string("sub\0..", 6),
                                          std::string("\0", 1),
                                          "f.txt\\..\\..\\secret.txt",
                                          "out\\inner",
                                          "out\\keep.txt",
                                          "out-rel\\inner\\deep.txt",
                                          "sub-up\\secret.txt",
                                          "sub-up\\Music"};
  const std::vector<std::string> names = {"..", ".", "../outside", "..\\outside", "x", ""};
  const std::vector<std::string> before_outside = Snapshot(Outside());
  // The trash, in ~/.local/share, is the one place outside the libraries that deletions reach.
  const auto home_entries = [&] {
    // Only the names directly under the home folder are kept, so changes inside a library do not
    // count.
    std::vector<std::string> top;
    for (const auto& e : fsys::directory_iterator(Home())) {
      if (e.path().filename() != ".local") top.push_back(e.path().string());
    }
    // A directory iterator promises no order, so two listings compare equal only once sorted.
    std::sort(top.begin(), top.end());
    return top;
  };
  const std::vector<std::string> before_home = home_entries();

  // With 19 files and 6 names, each library gets 19 * (3 + 6 * 5) = 627 calls. Their answers are
  // ignored, since some may rightly succeed inside a library.
  for (const char* library : {"documents", "DOWNLOADS", "root", "Root", "nowhere"}) {
    for (const std::string& file : files) {
      for (const char* call :
           {"filesystem.dir.delete", "filesystem.file.delete", "filesystem.file.write"}) {
        Call(call, Params({{"library", library}, {"file", file}, {"content", "QUJD"}}));
      }
      for (const std::string& name : names) {
        for (const char* call : {"filesystem.dir.mkfile", "filesystem.dir.rename",
                                 "filesystem.dir.unlink", "filesystem.file.rename"}) {
          Call(call, Params({{"library", library}, {"file", file}, {"name", name}}));
        }
        // Written out by hand because "recursive" is a JSON boolean, not a string.
        Call("filesystem.dir.mkdir", R"({"library":)" + Quoted(library) + R"(,"file":)" +
                                         Quoted(file) + R"(,"name":)" + Quoted(name) +
                                         R"(,"recursive":true})");
      }
    }
  }
  EXPECT_EQ(Snapshot(Outside()), before_outside);
  EXPECT_EQ(home_entries(), before_home);
  // The listing of the home folder compares names alone, so an overwritten file shows only in its
  // content.
  EXPECT_EQ(ReadFile(Home() / "secret.txt"), "home");
}

}  // namespace
}  // namespace korvel::test
