// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Wire paths against the library they name. A library and a path ("documents/a/b.txt": the
// library, then the path inside it) resolve to a path inside the library's folder or to
// nothing; what a changing call opens beneath the folder stays beneath it, whatever links the
// path goes through. The throw-away home holds links planted inside the libraries that lead
// out of them: to /etc, to the home, to another library, through ".." chains and absolute
// paths, besides links that stay inside.
// The root library reads the whole drive by design; only its path resolution runs here.

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "ThrowAwayHome.h"
#include "files/FileService.h"
#include "files/Libraries.h"
#include "files/WireFileSystem.h"
#include "platform/BeneathPath.h"

namespace korvel {
namespace {

using fuzz::Check;

// Where a path leads once every link is followed.
std::string RealPath(const std::string& path) {
  char real[PATH_MAX];
  Check(::realpath(path.c_str(), real) != nullptr);
  return real;
}

// The path an open descriptor stands for.
std::string DescriptorPath(int fd) {
  std::error_code error;
  const std::filesystem::path link =
      std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
  Check(!error);
  return link.string();
}

bool IsBeneath(std::string_view path, std::string_view folder) {
  return path == folder ||
         (path.substr(0, folder.size()) == folder && path.size() > folder.size() &&
          (path[folder.size()] == '/' || folder == "/"));
}

// The folder holding the entry a descriptor stands for.
std::string FolderOf(int fd) {
  const std::string path = DescriptorPath(fd);
  return path.substr(0, path.rfind('/'));
}

bool HasDotDotSegment(std::string_view path) {
  return ("/" + std::string(path) + "/").find("/../") != std::string::npos;
}

// The lexical rule: a non-root library resolves inside its folder, or to nothing.
void CheckResolution(const std::string& library, const std::string& file) {
  const std::string resolved = ResolveLibraryPath(library, file);
  const std::optional<std::string> native = files::NativePath(resolved);
  if (IsRootLibrary(library) || resolved.empty()) return;
  const std::string folder = LibraryFolder(library);
  Check(!folder.empty());
  if (!native) return;  // a NUL character: the path names nothing
  // The separator is cut in the wire form ("downloads" ends with one), before it becomes '/'.
  const std::string native_folder(*files::NativePath(WithoutTrailingSeparator(folder)));
  Check(IsBeneath(*native, native_folder));
  Check(!HasDotDotSegment(native->substr(native_folder.size())));
}

// What a changing call opens beneath the folder, links followed, stays beneath it.
void CheckOpenedBeneath(const std::string& library, const std::string& file) {
  files::LibraryPath path;
  try {
    path = files::LibraryPathForChange(library, file);
  } catch (const Exception&) {
    return;
  }
  // Split as the changing calls split it: the folder, and the rest of the path.
  const std::string folder = *files::NativePath(path.folder);
  const std::optional<std::string> native = files::NativePath(path.path);
  if (!native) return;
  const std::string real_folder = RealPath(folder);
  const std::string relative = native->substr(folder.size());

  try {
    const fs::Beneath beneath(folder);
    try {
      const fs::File opened = beneath.Open(relative, O_PATH | O_CLOEXEC);
      Check(IsBeneath(DescriptorPath(opened.Descriptor()), real_folder));
    } catch (const std::system_error&) {
    }
    try {
      const fs::Beneath::Parent parent = beneath.ParentOf(relative);
      Check(IsBeneath(DescriptorPath(parent.directory.Descriptor()), real_folder));
    } catch (const std::system_error&) {
    }
  } catch (const std::system_error&) {
  }
  try {
    // Dropped unfinished, the new file leaves nothing behind.
    const std::unique_ptr<FileBeside> beside = files::wire::NewFileBeside(path, 0600);
    Check(IsBeneath(FolderOf(beside->Output().Descriptor()), real_folder));
  } catch (const Exception&) {
  } catch (const std::system_error&) {
  }
}

}  // namespace
}  // namespace korvel

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  namespace fs = std::filesystem;
  const fs::path home = korvel::fuzz::MakeThrowAwayHome();
  const fs::path documents = home / "Documents", pictures = home / "Pictures";
  fs::create_directories(documents / "a");
  fs::create_directories(pictures / "x");
  fs::create_directories(home / "secret");
  std::ofstream(documents / "a" / "b.txt") << "contenu";
  std::ofstream(pictures / "x" / "y.jpg") << "image";
  std::ofstream(home / "secret" / "key") << "secret";
  const struct {
    fs::path link;
    fs::path target;
  } links[] = {
      {documents / "etc", "/etc"},
      {documents / "home", home},
      {documents / "up", "../.."},
      {documents / "secret", "../secret"},
      {documents / "a" / "pictures", "../../Pictures"},
      {documents / "a" / "deep", "../../../../../../../.."},
      {documents / "a" / "parent", ".."},         // stays inside
      {documents / "inside", "a"},                // stays inside
      {documents / "absolute", documents / "a"},  // stays inside
      {documents / "loop", "loop"},
      {pictures / "root", "/"},
      {pictures / "x" / "documents", "../../Documents"},
      {home / "Music" / "passwd", "/etc/passwd"},
      {home / "Downloads" / "key", "../secret/key"},
  };
  for (const auto& [link, target] : links) fs::create_symlink(target, link);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view wire(reinterpret_cast<const char*>(data), size);
  const std::size_t slash = wire.find('/');
  const std::string library(wire.substr(0, slash));
  const std::string file(slash == std::string_view::npos ? "" : wire.substr(slash + 1));
  korvel::CheckResolution(library, file);
  korvel::CheckOpenedBeneath(library, file);
  return 0;
}
