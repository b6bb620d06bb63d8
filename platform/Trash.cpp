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

// Whether the entry's file system, which holds its trash, has room for its ".trashinfo". GIO
// moves the entry before it fills the info in, and on a full disk leaves it in the trash with
// an empty info that names no place to restore it to: such a move must not start.
bool RoomForInfo(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
  struct statvfs st {};
  if (statvfs(folder.c_str(), &st) != 0) return true;  // GIO reports what is wrong there
  // The info holds the path, escaped (at most three bytes a byte), and the date; its folder
  // may need a new block for its name.
  const std::uint64_t info = 64 + 3 * path.size();
  const std::uint64_t blocks = (info + st.f_frsize - 1) / st.f_frsize + 1;
  const std::uint64_t free = geteuid() == 0 ? st.f_bfree : st.f_bavail;
  return free >= blocks;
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
  GError* failure = nullptr;
  if (g_file_trash(file.get(), nullptr, &failure)) return TrashResult::kMoved;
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
