// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/FileContents.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace korvel {
namespace {

[[noreturn]] void ThrowError(int error) {
  throw std::system_error(error, std::generic_category());
}

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Calls `make` with fresh hidden names derived from `name` until one is free.
template <typename Make>
int WithFreshName(const std::string& name, std::string& fresh, Make make) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    fresh = "." + name + "." + suffix + ".tmp";
    const int result = make(fresh);
    if (result >= 0 || errno != EEXIST) return result;
  }
  errno = EEXIST;
  return -1;
}

// True for the hidden names WithFreshName makes: "." name "." 8 hex digits ".tmp".
bool IsHiddenName(std::string_view entry) {
  constexpr std::string_view kEnd = ".tmp";
  constexpr std::size_t kTail = 1 + 8 + kEnd.size();
  if (entry.size() < 2 + kTail || entry.front() != '.' || !entry.ends_with(kEnd)) return false;
  const std::string_view tail = entry.substr(entry.size() - kTail, 9);
  return tail.front() == '.' && std::all_of(tail.begin() + 1, tail.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool IsNamed(int directory, const char* entry, int fd) {
  struct stat named {};
  struct stat open {};
  return fstatat(directory, entry, &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd, &open) == 0 &&
         named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// A writer holds an exclusive lock on its new file from its creation until it is in place
// (or dropped), in whatever process it runs: the lock tells a file being written from one left
// by a writer that was killed, whose lock went with it. Where the file system has no such
// locks, neither has the sweep, which then removes nothing.
void LockAsWriter(int fd) {
  int result;
  do {
    result = flock(fd, LOCK_EX);
  } while (result != 0 && errno == EINTR);
}

// Removes `entry` when it is a file of this user that no writer holds any more.
void RemoveIfLeftOver(int directory, const char* entry) {
  struct stat st {};
  if (fstatat(directory, entry, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
      st.st_uid != geteuid())
    return;
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  fs::File file(openat(directory, entry, O_RDONLY | kFlags));
  // A file made write-only, as its writer gave it the old file's mode.
  if (file.Descriptor() < 0 && errno == EACCES)
    file = fs::File(openat(directory, entry, O_WRONLY | kFlags));
  if (file.Descriptor() < 0 || flock(file.Descriptor(), LOCK_EX | LOCK_NB) != 0) return;
  // Still the file that was locked, and not one put under that name since.
  if (IsNamed(directory, entry, file.Descriptor())) unlinkat(directory, entry, 0);
}

void RemoveLeftovers(int directory) {
  const int fd = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* listing = fdopendir(fd);
  if (listing == nullptr) {
    close(fd);
    return;
  }
  while (const dirent* entry = readdir(listing)) {
    if (IsHiddenName(entry->d_name)) RemoveIfLeftOver(fd, entry->d_name);
  }
  closedir(listing);
}

// True the first time this process writes into the folder. A child made by fork() starts
// afresh: writers killed since its parent's sweep may have left files there. The folders are
// known by device and inode; when there are many, they are forgotten all at once, which costs
// no more than sweeping them again.
bool FirstWriteInto(int directory) {
  struct stat folder {};
  if (fstat(directory, &folder) != 0) return false;
  static std::mutex mutex;
  static pid_t process = 0;
  static std::set<std::pair<dev_t, ino_t>> swept;
  constexpr std::size_t kMaxSwept = 4096;
  const std::lock_guard lock(mutex);
  if (process != getpid() || swept.size() >= kMaxSwept) {
    process = getpid();
    swept.clear();
  }
  return swept.emplace(folder.st_dev, folder.st_ino).second;
}

// A write killed between the naming of its new file and the rename leaves that file behind,
// hidden from listings: the first write of a run into a folder removes such files.
void SweepOnce(int directory) {
  if (FirstWriteInto(directory)) RemoveLeftovers(directory);
}

// A new file in the folder under a fresh hidden name, opened with `access` (O_WRONLY, O_RDWR)
// and locked. A sweep may take the name away between its creation and the lock: another
// name is then made.
int CreateHidden(int directory, const std::string& name, unsigned mode, int access,
                 std::string& hidden) {
  SweepOnce(directory);
  return WithFreshName(name, hidden, [&](const std::string& fresh) {
    const int fd =
        openat(directory, fresh.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
               static_cast<mode_t>(mode));
    if (fd < 0) return fd;
    LockAsWriter(fd);
    if (IsNamed(directory, fresh.c_str(), fd)) return fd;
    close(fd);
    errno = EEXIST;
    return -1;
  });
}

void SyncDirectory(int directory) {
  if (directory >= 0) fsync(directory);
}

// The names of a file's extended attributes that this process may see; nothing when they
// cannot be listed (a file system without them has none).
std::optional<std::vector<std::string>> AttributeNames(int fd) {
  std::vector<std::string> names;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t needed = flistxattr(fd, nullptr, 0);
    if (needed < 0) return errno == ENOTSUP ? std::optional(names) : std::nullopt;
    std::string list(static_cast<std::size_t>(needed), '\0');
    const ssize_t size = needed == 0 ? 0 : flistxattr(fd, list.data(), list.size());
    if (size < 0 && errno == ERANGE) continue;  // the list grew meanwhile
    if (size < 0) return std::nullopt;
    list.resize(static_cast<std::size_t>(size));
    for (std::size_t start = 0; start < list.size();) {
      const std::size_t end = list.find('\0', start);
      names.emplace_back(list, start, end - start);
      start = end + 1;
    }
    return names;
  }
  return std::nullopt;
}

bool CopyAttribute(int from, int to, const std::string& name) {
  const ssize_t size = fgetxattr(from, name.c_str(), nullptr, 0);
  if (size < 0) return false;
  std::string value(static_cast<std::size_t>(size), '\0');
  const ssize_t got = fgetxattr(from, name.c_str(), value.data(), value.size());
  if (got < 0) return false;
  return fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) == 0;
}

}  // namespace

FileBeside::FileBeside(int directory, std::string name, unsigned mode)
    : directory_(openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
      name_(std::move(name)) {
  if (directory_.Descriptor() < 0) ThrowError(errno);
  file_ = fs::File(openat(directory_.Descriptor(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC,
                          static_cast<mode_t>(mode)));
  if (file_.Descriptor() >= 0) {
    // Locked before it has a name, so that no sweep ever sees it unlocked.
    LockAsWriter(file_.Descriptor());
    SweepOnce(directory_.Descriptor());
    return;
  }
  // A file system without unnamed files: a hidden name instead.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) ThrowError(errno);
  file_ = fs::File(CreateHidden(directory_.Descriptor(), name_, mode, O_RDWR, hidden_));
  if (file_.Descriptor() < 0) ThrowError(errno);
}

FileBeside::~FileBeside() {
  if (!hidden_.empty()) unlinkat(directory_.Descriptor(), hidden_.c_str(), 0);
}

bool FileBeside::Replaces(int directory, std::string_view name) const {
  if (file_.Descriptor() < 0 || name != name_) return false;
  // The same folder may be open more than once: what counts is the folder, not the descriptor.
  struct stat mine {};
  struct stat theirs {};
  return fstat(directory_.Descriptor(), &mine) == 0 && fstat(directory, &theirs) == 0 &&
         mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

int FileBeside::LinkUnnamed(const std::string& name) const {
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", file_.Descriptor());
  int result = linkat(AT_FDCWD, self, directory_.Descriptor(), name.c_str(), AT_SYMLINK_FOLLOW);
  if (result != 0 && errno == ENOENT)  // no /proc: the privileged way
    result = linkat(file_.Descriptor(), "", directory_.Descriptor(), name.c_str(), AT_EMPTY_PATH);
  return result;
}

void FileBeside::Commit() {
  if (fsync(file_.Descriptor()) != 0) ThrowError(errno);
  if (hidden_.empty()) {
    // An unnamed file gets a hidden name only for the instant before the rename.
    const int linked =
        WithFreshName(name_, hidden_, [&](const std::string& fresh) { return LinkUnnamed(fresh); });
    if (linked != 0) {
      const int error = errno;
      hidden_.clear();
      ThrowError(error);
    }
  }
  if (renameat(directory_.Descriptor(), hidden_.c_str(), directory_.Descriptor(), name_.c_str()) !=
      0)
    ThrowError(errno);
  hidden_.clear();
  // Closed only now: the lock keeps a sweep away from the hidden name until it is gone.
  file_.Close();
  SyncDirectory(directory_.Descriptor());
}

void FileBeside::CommitNew() {
  if (fsync(file_.Descriptor()) != 0) ThrowError(errno);
  // A link never takes the place of an existing name.
  if (hidden_.empty()) {
    if (LinkUnnamed(name_) != 0) ThrowError(errno);
  } else if (renameat2(directory_.Descriptor(), hidden_.c_str(), directory_.Descriptor(),
                       name_.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) ThrowError(errno);
    // A file system without that rename: a second name, then the hidden one goes.
    if (linkat(directory_.Descriptor(), hidden_.c_str(), directory_.Descriptor(), name_.c_str(),
               0) != 0)
      ThrowError(errno);
    unlinkat(directory_.Descriptor(), hidden_.c_str(), 0);
  }
  hidden_.clear();
  file_.Close();
  SyncDirectory(directory_.Descriptor());
}

bool CopyIdentity(int from, int to) {
  struct stat st {};
  if (fstat(from, &st) != 0) return false;
  if (fchown(to, st.st_uid, st.st_gid) != 0) return false;
  const std::optional<std::vector<std::string>> kept = AttributeNames(from);
  const std::optional<std::vector<std::string>> given = AttributeNames(to);
  if (!kept || !given) return false;
  for (const std::string& name : *kept) {
    if (!CopyAttribute(from, to, name)) return false;
  }
  // What the folder gave the new file by default (an inherited ACL) and the old one lacks.
  for (const std::string& name : *given) {
    if (std::find(kept->begin(), kept->end(), name) == kept->end() &&
        fremovexattr(to, name.c_str()) != 0)
      return false;
  }
  // Last: changing the owner clears the set-user-ID and set-group-ID bits.
  return fchmod(to, st.st_mode & 07777) == 0;
}

int CreateFileBeside(const std::string& path, unsigned mode, std::string& newPath) {
  const fs::File directory(open(DirectoryOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (directory.Descriptor() < 0) return -1;
  const std::string name = NameOf(path);
  std::string hidden;
  const int fd = CreateHidden(directory.Descriptor(), name, mode, O_WRONLY, hidden);
  newPath = path.substr(0, path.size() - name.size()) + hidden;
  return fd;
}

void SyncDirectoryOf(const std::string& path) {
  const fs::File directory(open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  SyncDirectory(directory.Descriptor());
}

std::optional<std::string> ReadFileContents(const std::string& path, std::error_code& error) {
  error.clear();
  try {
    fs::File file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Descriptor() < 0) ThrowError(errno);
    std::string bytes;
    struct stat info {};
    if (fstat(file.Descriptor(), &info) == 0 && info.st_size > 0)
      bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    while (const std::size_t got = file.ReadSome(buffer, sizeof buffer)) bytes.append(buffer, got);
    return bytes;
  } catch (const std::system_error& e) {
    error = e.code();
    return std::nullopt;
  }
}

bool ReplaceFileContents(const std::string& path, std::string_view bytes, unsigned mode,
                         std::error_code& error) {
  error.clear();
  try {
    struct stat old {};
    const bool had_old = stat(path.c_str(), &old) == 0;
    if (!had_old && errno != ENOENT) ThrowError(errno);
    if (had_old && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) ThrowError(errno);
    const fs::File directory(open(DirectoryOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (directory.Descriptor() < 0) ThrowError(errno);
    // Created with no access for others, then given exactly `mode` whatever the umask.
    FileBeside file(directory.Descriptor(), NameOf(path), 0600);
    if (fchmod(file.Output().Descriptor(), static_cast<mode_t>(mode & 07777)) != 0)
      ThrowError(errno);
    file.Output().WriteAll(bytes.data(), bytes.size());
    file.Commit();
    return true;
  } catch (const std::system_error& e) {
    error = e.code();
    return false;
  }
}

}  // namespace korvel
