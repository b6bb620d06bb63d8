// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The file-system layer under the file service. Paths are native; failures raise
// std::system_error with the errno value.
//
// On this platform a *file* is a regular file and a *directory* a directory, links followed;
// devices, pipes and sockets are neither, so the file service never opens them. An entry is
// hidden when its name begins with a dot, and read-only when its owner may not write it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {
class FileBeside;
}  // namespace korvel

namespace korvel::fs {

// Last-write time as milliseconds since 1970-01-01 00:00 UTC.
using FileTimeMs = std::int64_t;

enum class EntryKind : std::uint8_t { None, File, Directory, Other };

struct EntryInfo {
  EntryKind kind = EntryKind::None;
  std::optional<FileTimeMs> last_write;
  // The path's last component is a link, followed to what `kind` describes.
  bool link = false;
};

// What the path names, links followed.
EntryInfo Inspect(const std::string& path);
bool IsFile(const std::string& path);
bool IsDirectory(const std::string& path);

// The size of a file; -1 when it is no file or cannot be opened for reading (on this platform:
// when this user may not read it). `link`, when given, tells whether the path's last component
// is a link.
std::int64_t FileSize(const std::string& path, bool* link = nullptr) noexcept;

// One entry of a directory listing, links followed. `size` is only taken for files (-1 as
// FileSize says).
struct DirectoryEntry {
  std::string name;
  EntryKind kind = EntryKind::None;
  std::optional<FileTimeMs> last_write;
  std::int64_t size = 0;
  // The entry is a link, followed to what `kind` describes.
  bool link = false;
};

// The files and directories in a directory, in the order the file system gives them; hidden
// entries ("." and ".." among them), links to nothing and other kinds of entry are left out.
std::vector<DirectoryEntry> ListDirectory(const std::string& path);

// An open file, closed when the object goes.
class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  int Descriptor() const { return fd_; }
  // Closes now and reports a failure of the close itself (a write the disk refused late).
  void Close();

  // Reads up to `size` bytes from the current position; fewer only at the end of the file.
  std::size_t ReadSome(char* data, std::size_t size);
  // Writes everything, at the current position.
  void WriteAll(const char* data, std::size_t size);
  // Back to the start of the file.
  void Rewind();
  // The file's current size in bytes.
  std::uint64_t Size() const;

 private:
  int fd_ = -1;
};

File OpenForReading(const std::string& path);

// The changing operations below act on a path beneath a folder (platform/BeneathPath.h): no
// ".." and no link takes them out of it; a path that would leave it fails with EACCES. A link
// that stays inside works.
class Beneath;

// Replaces the whole content of an existing file. `size` is the length of the new content,
// which `produce` hands over in pieces through the writer it is given. The new content goes
// to a new file beside the old one, which takes its place once it is on disk, with the old
// file's owner, group, extended attributes, ACLs and mode: after a crash at any moment the file
// holds either the old content or the new one. Where a new file would change what the file is
// (a link, several hard links, another owner, a group or an attribute that cannot be given, a
// mount point, a folder this user may not write in) the content is replaced in place instead:
// the room for `size` bytes is reserved before anything is overwritten, so that a disk that
// cannot hold the new content leaves the old one whole. A read-only file is refused with
// EACCES.
// `prepared` may hold the new content already, written beside the file for its name
// (FileBeside::Replaces): where a new file takes the old one's place, it is that one, given the
// old file's identity, and `produce` is not called; everywhere else `produce` writes the
// content as without it.
void ReplaceContent(const Beneath& root, std::string_view relative, std::uint64_t size,
                    const std::function<void(File& writer)>& produce,
                    FileBeside* prepared = nullptr);

// Creates a new file (never over an existing entry, links included) and hands it to `produce`.
// `prepared` may hold the content already, written beside the file for its name
// (FileBeside::Replaces): it then becomes the file (FileBeside::CommitNew) and `produce` is not
// called; a file made elsewhere is created and written by `produce` as without it.
void CreateFile(const Beneath& root, std::string_view relative,
                const std::function<void(File& writer)>& produce, FileBeside* prepared = nullptr);
// Fails as CreateFile would for the place of the file, and changes nothing: a folder that
// cannot be reached or written, an entry of that name. Short of a full disk, CreateFile
// succeeds where this does.
void CheckNewFile(const Beneath& root, std::string_view relative);

// Creates the directory and every missing one above it.
void CreateDirectories(const Beneath& root, std::string_view relative);

// Renames an entry; an existing entry at the destination is never replaced.
void Rename(const Beneath& root, std::string_view from, std::string_view to);

// The path without empty and "." segments and without a trailing separator, so that its last
// component is the entry itself and never what a link there points to.
std::string WithoutDotSegments(const std::string& path);

// Deletes a file, or the link itself when the path is a link. A read-only file is refused with
// EACCES, as the platform the file service was written for does.
void DeleteFile(const Beneath& root, std::string_view relative);

// Deletes a directory tree, contents before their directory, giving the owner back the rights
// needed to empty each directory; an empty `relative` deletes the folder itself. Links are
// deleted as links, the path itself included, and nothing they point to is touched; other file
// systems mounted inside are left alone. What cannot be deleted is passed over silently; only
// a path that leads out of the folder is refused.
void DeleteTree(const Beneath& root, std::string_view relative);

}  // namespace korvel::fs
