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
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat info {};
  if (runtime != nullptr && runtime[0] == '/' && ::stat(runtime, &info) == 0 &&
      S_ISDIR(info.st_mode)) {
    std::string dir = runtime;
    if (dir.back() != '/') dir += '/';
    return dir;
  }
  return DataDirectory();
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
}

AgentLock::~AgentLock() {
  // Closing the last descriptor of the open file releases the lock.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace korvel
