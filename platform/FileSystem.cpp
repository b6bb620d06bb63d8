// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <algorithm>
#include <system_error>
#include <thread>

#include "platform/BeneathPath.h"
#include "platform/FileContents.h"

namespace korvel::fs {
namespace {

// Opening flags for files the service only looks at: never a controlling terminal, never
// waiting on a pipe that a race might have put in a file's place.
constexpr int kLookFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// The failure of a system call, with its errno value.
[[noreturn]] void ThrowError(int error) {
  throw std::system_error(error, std::generic_category());
}

EntryKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::File;
  if (S_ISDIR(mode)) return EntryKind::Directory;
  return EntryKind::Other;
}

FileTimeMs LastWriteOf(const struct stat& st) {
  return static_cast<FileTimeMs>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

// The size of a regular file that this user may open for reading, -1 for any other. Nothing
// on this platform holds a file against readers, so the read permission (ACLs and capabilities
// included, as the kernel judges them) is what decides; asking for it costs no open file,
// which matters for listings of many files. A listing passes `owner_reads`, this user's ID,
// where the owner's read bit grants the owner reading (see OwnerReadBitDecides): the system
// call is spared for the user's own readable files, most of any listing. kNoUser otherwise.
constexpr auto kNoUser = static_cast<uid_t>(-1);
std::int64_t ReadableSize(int dir_fd, const char* name, const struct stat& st,
                          uid_t owner_reads = kNoUser) {
  if (!S_ISREG(st.st_mode)) return -1;
  const bool own_readable =
      owner_reads != kNoUser && st.st_uid == owner_reads && (st.st_mode & S_IRUSR) != 0;
  if (!own_readable && faccessat(dir_fd, name, R_OK, AT_EACCESS) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

// Whether the local disk file system of the directory `fd` judges permissions by the mode
// bits and ACLs alone, where the ACL's owner entry is the owner's mode bits: there the owner
// may read whatever has the owner's read bit. Network and user-space file systems judge for
// themselves, so they are always asked.
bool OwnerReadBitDecides(int fd) {
  struct statfs info {};
  if (fstatfs(fd, &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

void RemoveDirectoryAt(int parent, const char* name, dev_t device);

// Opens a directory, not through a link, to empty it, first giving its owner the rights to
// read, enter and change it. -1 when that cannot be done.
int OpenToEmpty(int parent, const char* name) {
  const int handle = openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (handle < 0) return -1;
  struct stat st {};
  if (fstat(handle, &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU) {
    // A path handle cannot be changed directly; its /proc name reaches the same directory.
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", handle);
    chmod(self, (st.st_mode & 07777) | S_IRWXU);
  }
  const int fd = openat(handle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  close(handle);
  return fd;
}

void EmptyDirectory(int fd, dev_t device) {
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return;
  }
  // Names first, deletions after: a directory changed while it is read may skip entries.
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  for (const std::string& name : names) {
    struct stat st {};
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (st.st_dev == device) RemoveDirectoryAt(fd, name.c_str(), device);
    } else {
      unlinkat(fd, name.c_str(), 0);
    }
  }
  closedir(dir);
}

void RemoveDirectoryAt(int parent, const char* name, dev_t device) {
  const int fd = OpenToEmpty(parent, name);
  if (fd >= 0) EmptyDirectory(fd, device);
  unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

namespace {

// stat(2) of the path, and whether its last component is a link: looked at without following
// it first, so that what is no link (most entries) costs one call as stat(2) does.
bool StatNoting(const char* path, struct stat& st, bool& link) {
  if (fstatat(AT_FDCWD, path, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  link = S_ISLNK(st.st_mode);
  return !link || stat(path, &st) == 0;
}

}  // namespace

EntryInfo Inspect(const std::string& path) {
  struct stat st {};
  bool link = false;
  if (!StatNoting(path.c_str(), st, link)) return {EntryKind::None, std::nullopt, link};
  return {KindOf(st.st_mode), LastWriteOf(st), link};
}

bool IsFile(const std::string& path) {
  return Inspect(path).kind == EntryKind::File;
}

bool IsDirectory(const std::string& path) {
  return Inspect(path).kind == EntryKind::Directory;
}

std::int64_t FileSize(const std::string& path, bool* link) noexcept {
  struct stat st {};
  bool is_link = false;
  const bool found = StatNoting(path.c_str(), st, is_link);
  if (link != nullptr) *link = is_link;
  if (!found) return -1;
  return ReadableSize(AT_FDCWD, path.c_str(), st);
}

std::vector<DirectoryEntry> ListDirectory(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) ThrowError(errno);
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    close(fd);
    ThrowError(error);
  }
  // The names first, then what each one is.
  std::vector<DirectoryEntry> entries;
  std::vector<unsigned char> types;  // each entry's type as the directory gives it
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    // Hidden entries, "." and ".." among them, are never listed.
    if (entry->d_name[0] == '.') continue;
    entries.emplace_back().name = entry->d_name;
    types.push_back(entry->d_type);
  }
  const int error = errno;
  if (error != 0) {
    closedir(dir);
    ThrowError(error);
  }
  const uid_t owner_reads = OwnerReadBitDecides(fd) ? geteuid() : kNoUser;
  auto describe = [&](std::size_t begin, std::size_t end) noexcept {
    for (std::size_t i = begin; i < end; ++i) {
      DirectoryEntry& e = entries[i];
      struct stat st {};
      // A file system that does not say what its entries are is asked about each.
      e.link = types[i] == DT_LNK ||
               (types[i] == DT_UNKNOWN &&
                fstatat(fd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode));
      // An entry gone since it was read, or a link to nothing, is simply not there (nor is
      // an entry of another kind).
      if (fstatat(fd, e.name.c_str(), &st, 0) != 0) continue;
      e.kind = KindOf(st.st_mode);
      e.last_write = LastWriteOf(st);
      e.size = e.kind == EntryKind::File ? ReadableSize(fd, e.name.c_str(), st, owner_reads) : 0;
    }
  };
  // A system call or two per entry: a large folder is described by several threads at once,
  // each taking a run of entries.
  constexpr std::size_t kEntriesPerThread = 4096;
  constexpr std::size_t kMostThreads = 4;
  // The processor count is read from a file: only where a second thread would have a run.
  const std::size_t runs = entries.size() / kEntriesPerThread;
  const std::size_t threads =
      runs < 2
          ? 1
          : std::clamp<std::size_t>(
                std::min<std::size_t>(std::thread::hardware_concurrency(), runs), 1, kMostThreads);
  std::vector<std::thread> helpers;
  const std::size_t run = (entries.size() + threads - 1) / threads;
  for (std::size_t begin = run; begin < entries.size(); begin += run) {
    try {
      helpers.emplace_back(describe, begin, std::min(begin + run, entries.size()));
    } catch (const std::system_error&) {
      describe(begin, std::min(begin + run, entries.size()));
    }
  }
  describe(0, std::min(run, entries.size()));
  for (std::thread& helper : helpers) helper.join();
  closedir(dir);
  std::erase_if(entries, [](const DirectoryEntry& e) {
    return e.kind != EntryKind::File && e.kind != EntryKind::Directory;
  });
  return entries;
}

// ---- open files ----

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) close(fd_);
}

void File::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0 && errno != EINTR) ThrowError(errno);
}

std::size_t File::ReadSome(char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = read(fd_, data + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ThrowError(errno);
    }
  }
  return done;
}

void File::WriteAll(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd_, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      ThrowError(errno);
    }
  }
}

void File::Rewind() {
  if (lseek(fd_, 0, SEEK_SET) < 0) ThrowError(errno);
}

std::uint64_t File::Size() const {
  struct stat st {};
  if (fstat(fd_, &st) != 0) ThrowError(errno);
  return static_cast<std::uint64_t>(st.st_size);
}

File OpenForReading(const std::string& path) {
  File file(open(path.c_str(), O_RDONLY | kLookFlags));
  if (file.Descriptor() < 0) ThrowError(errno);
  struct stat st {};
  if (fstat(file.Descriptor(), &st) != 0) ThrowError(errno);
  if (!S_ISREG(st.st_mode)) ThrowError(EACCES);
  return file;
}

namespace {

// Today's way: the same file, its content overwritten, after the room for it is reserved.
void ReplaceInPlace(File& file, const struct stat& st, std::uint64_t size,
                    const std::function<void(File& writer)>& produce) {
  const int fd = file.Descriptor();
  // Reserve the blocks of the new content before anything is overwritten: a disk that cannot
  // hold it fails here, with the old content whole. A file system that cannot reserve space
  // ahead gives no such guarantee and is written as it is.
  if (size > 0) {
    int result;
    do {
      result = fallocate(fd, 0, 0, static_cast<off_t>(size));
    } while (result != 0 && errno == EINTR);
    if (result != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
      const int error = errno;
      struct stat now {};
      if (fstat(fd, &now) == 0 && now.st_size != st.st_size) {
        // A reservation cut short may have lengthened the file: only the old bytes stay.
        [[maybe_unused]] const int ignored = ftruncate(fd, st.st_size);
      }
      ThrowError(error);
    }
  }
  produce(file);
  const off_t written = lseek(fd, 0, SEEK_CUR);
  if (written < 0 || ftruncate(fd, written) != 0) ThrowError(errno);
  file.Close();
}

// True when the open file is mounted over a name (a bind mount), which no rename replaces.
bool IsMountPoint(int fd, int directory, const struct stat& st) {
  struct stat folder {};
  if (fstat(directory, &folder) != 0 || folder.st_dev != st.st_dev) return true;
  struct statx sx {};
  return statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &sx) == 0 &&
         (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
         (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// True when a new file put in place of this one would be another file to its readers or
// could not be put there: more names than this one, another owner, a mount point, a folder
// this user may not change.
bool MustStayInPlace(int fd, int directory, const struct stat& st) {
  return st.st_nlink > 1 || st.st_uid != geteuid() || IsMountPoint(fd, directory, st) ||
         faccessat(directory, ".", W_OK | X_OK, AT_EACCESS) != 0;
}

// Writes the new content to a new file, or takes the prepared one that holds it, and puts it
// in place; false, with nothing changed, when the file's identity cannot be carried over to it.
bool ReplaceByNewFile(int directory, const std::string& name, const File& old, std::uint64_t size,
                      const std::function<void(File& writer)>& produce, FileBeside* prepared) {
  if (prepared != nullptr && prepared->Replaces(directory, name)) {
    if (!CopyIdentity(old.Descriptor(), prepared->Output().Descriptor())) return false;
    prepared->Commit();
    return true;
  }
  std::optional<FileBeside> made;
  try {
    made.emplace(directory, name, 0600);
  } catch (const std::system_error&) {
    // A folder that takes no new file this way (one we may not read, for its flush).
    return false;
  }
  FileBeside& fresh = *made;
  const int fd = fresh.Output().Descriptor();
  if (!CopyIdentity(old.Descriptor(), fd)) return false;
  // A disk that cannot hold the new content fails before it is written.
  if (size > 0 && fallocate(fd, 0, 0, static_cast<off_t>(size)) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS)
    ThrowError(errno);
  produce(fresh.Output());
  fresh.Commit();
  return true;
}

}  // namespace

void ReplaceContent(const Beneath& root, std::string_view relative, std::uint64_t size,
                    const std::function<void(File& writer)>& produce, FileBeside* prepared) {
  Beneath::Parent parent = root.ParentOf(relative);
  if (parent.name.empty()) ThrowError(EISDIR);
  const int directory = parent.directory.Descriptor();
  struct stat entry {};
  if (fstatat(directory, parent.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) ThrowError(errno);
  // A link is written through, beneath the folder too; putting a file in its place would
  // turn it into a copy.
  const bool link = S_ISLNK(entry.st_mode);
  File file =
      link ? root.Open(relative, O_WRONLY | kLookFlags)
           : File(openat(directory, parent.name.c_str(), O_WRONLY | O_NOFOLLOW | kLookFlags));
  if (file.Descriptor() < 0) ThrowError(errno);
  struct stat st {};
  if (fstat(file.Descriptor(), &st) != 0) ThrowError(errno);
  if (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0) ThrowError(EACCES);
  if (!link && !MustStayInPlace(file.Descriptor(), directory, st) &&
      ReplaceByNewFile(directory, parent.name, file, size, produce, prepared))
    return;
  ReplaceInPlace(file, st, size, produce);
}

void CreateFile(const Beneath& root, std::string_view relative,
                const std::function<void(File& writer)>& produce, FileBeside* prepared) {
  const Beneath::Parent parent = root.ParentOf(relative);
  if (parent.name.empty()) ThrowError(EEXIST);
  if (prepared != nullptr && prepared->Replaces(parent.directory.Descriptor(), parent.name))
    return prepared->CommitNew();
  File file(openat(parent.directory.Descriptor(), parent.name.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
  if (file.Descriptor() < 0) ThrowError(errno);
  produce(file);
  file.Close();
}

void CheckNewFile(const Beneath& root, std::string_view relative) {
  const Beneath::Parent parent = root.ParentOf(relative);
  if (parent.name.empty()) ThrowError(EEXIST);
  const int directory = parent.directory.Descriptor();
  struct stat entry {};
  if (fstatat(directory, parent.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0) ThrowError(EEXIST);
  if (errno != ENOENT) ThrowError(errno);
  if (faccessat(directory, ".", W_OK | X_OK, AT_EACCESS) != 0) ThrowError(errno);
}

void CreateDirectories(const Beneath& root, std::string_view relative) {
  // Each level in turn, from the top: an existing one (or a link to one inside) is entered.
  std::string partial;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string_view segment = relative.substr(start, end - start);
    start = end + 1;
    if (segment.empty() || segment == ".") continue;
    partial += '/';
    partial += segment;
    const Beneath::Parent parent = root.ParentOf(partial);
    if (mkdirat(parent.directory.Descriptor(), parent.name.c_str(), 0777) == 0) continue;
    if (errno != EEXIST) ThrowError(errno);
    try {
      root.Open(partial, O_PATH | O_DIRECTORY);
    } catch (const std::system_error& e) {
      // Something that is no directory stands where one was to be made.
      if (e.code().value() == ENOTDIR) ThrowError(EEXIST);
      throw;
    }
  }
}

void Rename(const Beneath& root, std::string_view from, std::string_view to) {
  const Beneath::Parent source = root.ParentOf(from);
  const Beneath::Parent target = root.ParentOf(to);
  // The folder itself stays where it is.
  if (source.name.empty() || target.name.empty()) ThrowError(EACCES);
  const int source_dir = source.directory.Descriptor();
  const int target_dir = target.directory.Descriptor();
  const char* source_name = source.name.c_str();
  const char* target_name = target.name.c_str();
  if (renameat2(source_dir, source_name, target_dir, target_name, RENAME_NOREPLACE) == 0) return;
  if (errno != EINVAL && errno != ENOSYS) ThrowError(errno);
  // A file system that cannot refuse the replacement itself: look first.
  struct stat st {};
  if (fstatat(target_dir, target_name, &st, AT_SYMLINK_NOFOLLOW) == 0) ThrowError(EEXIST);
  if (renameat(source_dir, source_name, target_dir, target_name) != 0) ThrowError(errno);
}

void DeleteFile(const Beneath& root, std::string_view relative) {
  const Beneath::Parent parent = root.ParentOf(relative);
  if (parent.name.empty()) ThrowError(EISDIR);
  const int directory = parent.directory.Descriptor();
  struct stat st {};
  if (fstatat(directory, parent.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) ThrowError(errno);
  if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) ThrowError(EACCES);
  if (unlinkat(directory, parent.name.c_str(), 0) != 0) {
    const int error = errno;
    // Refused, in use or gone are reported; the caller finds any other failure by looking.
    if (error == EACCES || error == EPERM || error == EBUSY || error == ETXTBSY || error == ENOENT)
      ThrowError(error);
  }
}

void DeleteTree(const Beneath& root, std::string_view relative) {
  std::optional<Beneath::Parent> parent;
  try {
    parent.emplace(root.ParentOf(relative));
  } catch (const std::system_error& e) {
    // Gone already is no failure; leaving the folder is.
    if (e.code().value() == ENOENT) return;
    throw;
  }
  if (parent->name.empty()) {
    // The folder itself, by its own path: whatever it is, it is the boundary.
    const std::string clean = WithoutDotSegments(root.Folder());
    struct stat st {};
    if (lstat(clean.c_str(), &st) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
      unlink(clean.c_str());
      return;
    }
    RemoveDirectoryAt(AT_FDCWD, clean.c_str(), st.st_dev);
    return;
  }
  const int directory = parent->directory.Descriptor();
  struct stat st {};
  if (fstatat(directory, parent->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    unlinkat(directory, parent->name.c_str(), 0);
    return;
  }
  RemoveDirectoryAt(directory, parent->name.c_str(), st.st_dev);
}

std::string WithoutDotSegments(const std::string& path) {
  std::string clean;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view segment(path.data() + start, end - start);
    if (!segment.empty() && segment != ".") {
      clean += '/';
      clean += segment;
    }
    start = end + 1;
  }
  return clean.empty() ? "/" : clean;
}

}  // namespace korvel::fs
