// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Trash.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace korvel::fs {
namespace {

// The errno value closest to a GIO failure, for the file service's French messages.
int ErrnoOf(const GError& error) {
  if (error.domain != G_IO_ERROR) return EIO;
  switch (error.code) {
    case G_IO_ERROR_NOT_FOUND:
      return ENOENT;
    case G_IO_ERROR_EXISTS:
      return EEXIST;
    case G_IO_ERROR_IS_DIRECTORY:
      return EISDIR;
    case G_IO_ERROR_NOT_DIRECTORY:
      return ENOTDIR;
    case G_IO_ERROR_NOT_EMPTY:
      return ENOTEMPTY;
    case G_IO_ERROR_FILENAME_TOO_LONG:
      return ENAMETOOLONG;
    case G_IO_ERROR_TOO_MANY_LINKS:
      return ELOOP;
    case G_IO_ERROR_NO_SPACE:
      return ENOSPC;
    case G_IO_ERROR_PERMISSION_DENIED:
      return EACCES;
    case G_IO_ERROR_BUSY:
      return EBUSY;
    case G_IO_ERROR_READ_ONLY:
      return EROFS;
    case G_IO_ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    default:
      return EIO;
  }
}

// The absolute path of a directory held open, as the kernel knows it.
std::string PathOfDescriptor(int descriptor) {
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", descriptor);
  std::string path(PATH_MAX, '\0');
  const ssize_t length = readlink(self, path.data(), path.size());
  if (length < 0 || static_cast<std::size_t>(length) >= path.size()) {
    throw std::system_error(length < 0 ? errno : ENAMETOOLONG, std::generic_category());
  }
  path.resize(static_cast<std::size_t>(length));
  return path;
}

// Deleting a read-only file is refused; moving a directory to another folder changes its ".."
// entry, which needs the owner's write right.
bool ReadyToMove(const std::string& path, std::error_code& error) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    error.assign(errno, std::generic_category());
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    if ((st.st_mode & S_IRWXU) != S_IRWXU) chmod(path.c_str(), (st.st_mode & 07777) | S_IRWXU);
  } else if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
    error.assign(EACCES, std::generic_category());
    return false;
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// Whether the entry's file system, which holds its trash, has room for its ".trashinfo". GIO
// moves the entry before it fills the info in, and on a full disk leaves it in the trash with
// an empty info that names no place to restore it to: such a move must not start.
bool RoomForInfo(const std::string& path) {
  struct statvfs st {};
  if (statvfs(FolderOf(path).c_str(), &st) != 0) return true;  // GIO reports what is wrong there
  // The info holds the path, escaped (at most three bytes a byte), and the date; its folder
  // may need a new block for its name.
  const std::uint64_t info = 64 + 3 * path.size();
  const std::uint64_t blocks = (info + st.f_frsize - 1) / st.f_frsize + 1;
  const std::uint64_t free = geteuid() == 0 ? st.f_bfree : st.f_bavail;
  return free >= blocks;
}

// The trash folders that GIO may have put an entry of `device` at `path` in: the home trash
// when the entry is on the home's file system, else the two of its file system's top folder.
std::vector<std::string> TrashFoldersFor(const std::string& path, dev_t device) {
  struct stat st {};
  if (stat(g_get_home_dir(), &st) == 0 && st.st_dev == device) {
    return {std::string(g_get_user_data_dir()) + "/Trash"};
  }
  std::string top = FolderOf(path);
  while (top != "/") {
    const std::string above = FolderOf(top);
    if (stat(above.c_str(), &st) != 0 || st.st_dev != device) break;
    top = above;
  }
  if (top.back() != '/') top += '/';
  const std::string uid = std::to_string(geteuid());
  return {top + ".Trash/" + uid, top + ".Trash-" + uid};
}

// The name GIO gives the i-th entry of one name in the trash: the name itself, then "a.2.txt",
// "a.3.txt"... (the number before the first dot).
std::string TrashName(const std::string& name, int i) {
  if (i == 1) return name;
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos) return name + "." + std::to_string(i);
  return name.substr(0, dot) + "." + std::to_string(i) + name.substr(dot);
}

// GIO moves the entry, then fills its info in without checking that it could (a full disk, a
// quota): an entry whose info stayed empty names no place to go back to. Such an entry is put
// back where it was, and its info removed. The entry is found by its identity, under the
// names GIO tries in order; its info holds at least one line once it is written.
bool InfoWritten(const std::string& path, const struct stat& entry) {
  const std::string name = path.substr(path.rfind('/') + 1);
  for (const std::string& folder : TrashFoldersFor(path, entry.st_dev)) {
    for (int i = 1;; ++i) {
      const std::string trash_name = TrashName(name, i);
      const std::string info = folder + "/info/" + trash_name + ".trashinfo";
      struct stat info_st {};
      // GIO took the first free name: beyond one with no info there is no entry of this name.
      if (lstat(info.c_str(), &info_st) != 0) break;
      const std::string moved = folder + "/files/" + trash_name;
      struct stat st {};
      if (lstat(moved.c_str(), &st) != 0 || st.st_dev != entry.st_dev ||
          st.st_ino != entry.st_ino) {
        continue;
      }
      if (info_st.st_size > 0) return true;
      if (rename(moved.c_str(), path.c_str()) == 0) unlink(info.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

TrashResult MoveToTrash(const std::string& path, std::error_code& error) {
  error.clear();
  if (!RoomForInfo(path)) {
    error.assign(ENOSPC, std::generic_category());
    return TrashResult::kFailed;
  }
  // The local file system's own GFile: no GIO module is loaded and no daemon is asked.
  const std::unique_ptr<GFile, decltype(&g_object_unref)> file(
      g_vfs_get_file_for_path(g_vfs_get_local(), path.c_str()), g_object_unref);
  struct stat entry {};
  if (lstat(path.c_str(), &entry) != 0) {
    error.assign(errno, std::generic_category());
    return TrashResult::kFailed;
  }
  GError* failure = nullptr;
  if (g_file_trash(file.get(), nullptr, &failure)) {
    if (InfoWritten(path, entry)) return TrashResult::kMoved;
    error.assign(ENOSPC, std::generic_category());
    return TrashResult::kFailed;
  }
  const std::unique_ptr<GError, decltype(&g_error_free)> owned(failure, g_error_free);
  if (g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED) ||
      g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_READ_ONLY)) {
    return TrashResult::kNoTrash;
  }
  error.assign(ErrnoOf(*failure), std::generic_category());
  return TrashResult::kFailed;
}

TrashResult MoveToTrash(const Beneath& root, std::string_view relative, std::error_code& error) {
  const Beneath::Parent parent = root.ParentOf(relative);
  // The folder itself, by its own path: whatever it is, it is the boundary.
  const std::string path =
      parent.name.empty() ? WithoutDotSegments(root.Folder())
                          : PathOfDescriptor(parent.directory.Descriptor()) + "/" + parent.name;
  if (!ReadyToMove(path, error)) return TrashResult::kFailed;
  return MoveToTrash(path, error);
}

}  // namespace korvel::fs
