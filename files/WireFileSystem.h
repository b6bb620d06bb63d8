// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The file system as the file service's calls name it: paths in the program's form, a drive
// letter, a colon and backslashes ("C:\home\ann\notes.txt"). The one drive C: stands for the
// root of the Linux file system; other letters exist nowhere. Failures raise EInOutError with a
// French message.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/Errors.h"
#include "platform/FileContents.h"
#include "platform/FileSystem.h"
#include "platform/Trash.h"

namespace korvel::files {

// The native path of a path in the program's form; nothing for a path on no drive (another
// letter, no "X:\" start) or holding a NUL character, which no file system can name.
std::optional<std::string> NativePath(std::string_view path);
// The program's form of an absolute native path: "/home/ann" gives "C:\home\ann", "/" "C:\".
std::string ProgramPath(std::string_view native);

// The French message for an errno value, and the failure that carries it.
std::string ErrorMessage(int error);
[[noreturn]] void ThrowInOutError(int error);

// Runs `work`, turning a failure of the platform's file system into EInOutError.
template <typename Work>
auto TranslatingErrors(Work&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const std::system_error& e) {
    ThrowInOutError(e.code().value());
  }
}

// A path that a changing call acts on, with the library folder that it must not leave, links
// included; both in the program's form, the path beginning with the folder.
struct LibraryPath {
  std::string folder;
  std::string path;

  // Another path in the same library.
  LibraryPath With(std::string other) const { return {folder, std::move(other)}; }
};

// The platform's operations (platform/FileSystem.h) on paths in the program's form. A path on
// no drive names nothing: it is no file and no directory, and opening or changing it fails as
// a missing entry does. The changing ones act beneath the library folder: a path that leads
// out of it is refused as access denied.
namespace wire {

fs::EntryInfo Inspect(std::string_view path);
bool IsFile(std::string_view path);
bool IsDirectory(std::string_view path);
std::int64_t FileSize(std::string_view path);
std::vector<fs::DirectoryEntry> ListDirectory(std::string_view path);
fs::File OpenForReading(std::string_view path);
void ReplaceContent(const LibraryPath& path, std::uint64_t size,
                    const std::function<void(fs::File& writer)>& produce,
                    FileBeside* prepared = nullptr);
// A new file beside the path's file, in its folder beneath the library folder, which may
// take its place (FileBeside); created with `mode` less the umask.
std::unique_ptr<FileBeside> NewFileBeside(const LibraryPath& path, unsigned mode);
void CreateFile(const LibraryPath& path, const std::function<void(fs::File& writer)>& produce,
                FileBeside* prepared = nullptr);
// Fails as CreateFile would for the path's place, and changes nothing (fs::CheckNewFile).
void CheckNewFile(const LibraryPath& path);
void CreateDirectories(const LibraryPath& path);
// Both paths in one library; `to` is taken in the folder of `from`.
void Rename(const LibraryPath& from, std::string_view to);
void DeleteFile(const LibraryPath& path);
void DeleteTree(const LibraryPath& path);
// Moves the entry to the user's trash (platform/Trash.h), the library folder itself included.
fs::TrashResult MoveToTrash(const LibraryPath& path, std::error_code& error);

}  // namespace wire
}  // namespace korvel::files
