// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/AgentLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/DataDirectory.h"

namespace korvel {
namespace {

constexpr char kLockFileName[] = "korvel-device.lock";
// The program's own runtime folder, in the data directory.
constexpr char kOwnFolderName[] = "run/";
// Where nothing can be made: with no private folder, the program runs unguarded.
constexpr char kNowhere[] = "/dev/null/";

// True when `folder` (absolute, without a trailing '/') is this user's own folder, itself and
// not a link, that no one else has any of the permissions in `others_must_lack` on: no one
// else can have put a lock file or a socket in it.
bool IsPrivateFolder(const std::string& folder, mode_t others_must_lack) {
  struct stat info {};
  return folder.starts_with('/') && ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::geteuid() && (info.st_mode & others_must_lack) == 0;
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The whole file, for an open file description lock (F_OFD_SETLK, F_OFD_GETLK).
struct flock WholeFile(short type) {
  struct flock region {};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  return region;
}

std::string ReadHolder(int fd) {
  char buffer[256];
  const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
  if (n <= 0) return {};
  std::string name(buffer, static_cast<std::size_t>(n));
  const auto end = name.find('\n');
  return end == std::string::npos ? name : name.substr(0, end);
}

}  // namespace

std::string AgentLock::Directory() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
    // Others may read and enter it (the lock file and the socket are the user's alone).
    const std::string folder = WithoutTrailingSlashes(runtime);
    if (IsPrivateFolder(folder, S_IWGRP | S_IWOTH))
      return folder.back() == '/' ? folder : folder + '/';
  }
  // Made for the user alone when missing; one that was not is refused, not repaired.
  const std::string own = DataDirectory() + kOwnFolderName;
  if (ForceDirectories(own) && IsPrivateFolder(WithoutTrailingSlashes(own), S_IRWXG | S_IRWXO))
    return own;
  return kNowhere;
}

AgentLock::AgentLock(const std::string& program) {
  const std::string dir = Directory();
  ForceDirectories(dir);
  const std::string path = dir + kLockFileName;
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) return;
  int result;
  do {
    result = ::flock(fd_, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    held_by_another_ = errno == EWOULDBLOCK;
    if (held_by_another_) holder_ = ReadHolder(fd_);
    ::close(fd_);
    fd_ = -1;
    return;
  }
  const std::string line = program + "\n";
  if (::ftruncate(fd_, 0) == 0) {
    [[maybe_unused]] const ssize_t written = ::pwrite(fd_, line.data(), line.size(), 0);
  }
  // Beside the flock, which can only be tested by taking it, a lock that others can see
  // without taking it (RunningHolder), once the name is written. Both belong to the same open
  // file, so they end together.
  struct flock region = WholeFile(F_WRLCK);
  ::fcntl(fd_, F_OFD_SETLK, &region);
}

std::optional<std::string> AgentLock::RunningHolder() {
  const std::string path = Directory() + kLockFileName;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  struct flock region = WholeFile(F_WRLCK);
  std::optional<std::string> holder;
  if (::fcntl(fd, F_OFD_GETLK, &region) == 0 && region.l_type != F_UNLCK) holder = ReadHolder(fd);
  ::close(fd);
  return holder;
}

AgentLock::~AgentLock() {
  // Closing the last descriptor of the open file releases the lock.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace korvel
