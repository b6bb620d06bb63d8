#include "platform/FileContents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace korvel {
namespace {

std::error_code LastError() {
  return {errno, std::system_category()};
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Get() const { return fd_; }
  // Closes now, so that a failing close is seen.
  bool Close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int CreateFileBeside(const std::string& path, unsigned mode, std::string& new_path) {
  std::size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    new_path = directory + "." + name + "." + suffix + ".tmp";
    int fd = ::open(new_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    static_cast<mode_t>(mode));
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

void SyncDirectoryOf(const std::string& path) {
  FileDescriptor directory(::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.Get() >= 0) ::fsync(directory.Get());
}

std::optional<std::string> ReadFileContents(const std::string& path, std::error_code& error) {
  error.clear();
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.Get() < 0) {
    error = LastError();
    return std::nullopt;
  }
  std::string bytes;
  struct stat info {};
  if (::fstat(file.Get(), &info) == 0 && info.st_size > 0)
    bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      error = LastError();
      return std::nullopt;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

bool ReplaceFileContents(const std::string& path, std::string_view bytes, unsigned new_file_mode,
                         std::error_code& error) {
  error.clear();
  struct stat old {};
  bool had_old = ::stat(path.c_str(), &old) == 0;
  if (!had_old && errno != ENOENT) {
    error = LastError();
    return false;
  }
  if (had_old && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
    error = LastError();
    return false;
  }

  std::string new_path;
  // Created with no access for others, then given its permissions: the old file's, or exactly
  // `new_file_mode`.
  FileDescriptor file(CreateFileBeside(path, 0600, new_path));
  if (file.Get() < 0) {
    error = LastError();
    return false;
  }
  const mode_t mode = had_old ? old.st_mode & 07777 : static_cast<mode_t>(new_file_mode & 07777);
  bool written =
      ::fchmod(file.Get(), mode) == 0 && WriteAll(file.Get(), bytes) && ::fsync(file.Get()) == 0;
  if (!written) error = LastError();
  if (!file.Close() && written) {
    written = false;
    error = LastError();
  }
  if (written && ::rename(new_path.c_str(), path.c_str()) != 0) {
    written = false;
    error = LastError();
  }
  if (!written) {
    ::unlink(new_path.c_str());
    return false;
  }

  SyncDirectoryOf(path);
  return true;
}

}  // namespace korvel
