// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/BeneathPath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/RealPath.h"

namespace korvel::fs {
namespace {

[[noreturn]] void ThrowError(int error) {
  throw std::system_error(error, std::generic_category());
}

// The segments of a path, without empty and "." ones.
std::deque<std::string> Components(std::string_view path) {
  std::deque<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

std::string Joined(const std::deque<std::string>& parts, std::size_t count) {
  std::string path;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) path += '/';
    path += parts[i];
  }
  return path.empty() ? "." : path;
}

// The text of a link opened with O_PATH | O_NOFOLLOW.
std::string LinkText(int link) {
  std::string text(PATH_MAX, '\0');
  const ssize_t n = readlinkat(link, "", text.data(), text.size());
  if (n < 0) ThrowError(errno);
  if (static_cast<std::size_t>(n) >= text.size()) ThrowError(ENAMETOOLONG);
  text.resize(static_cast<std::size_t>(n));
  return text;
}

// The rest of an absolute path that lies in or below `folder`; nothing for any other path.
std::optional<std::string_view> PathBelow(std::string_view path, std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  if (path.substr(0, folder.size()) != folder) return std::nullopt;
  const std::string_view rest = path.substr(folder.size());
  if (!rest.empty() && rest.front() != '/' && folder != "/") return std::nullopt;
  return rest;
}

constexpr int kMaxLinks = 40;

}  // namespace

Beneath::Beneath(const std::string& folder)
    : folder_(folder), root_(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {
  if (root_.Descriptor() < 0) ThrowError(errno);
}

Beneath::Parent Beneath::ParentOf(std::string_view relative) const {
  const std::deque<std::string> parts = Components(relative);
  if (parts.empty()) return {Open(".", O_PATH | O_DIRECTORY), std::string()};
  // A last ".." would name a folder above its parent: nothing a changing call may reach by name.
  if (parts.back() == "..") ThrowError(EACCES);
  return {Open(Joined(parts, parts.size() - 1), O_PATH | O_DIRECTORY), parts.back()};
}

File Beneath::Open(std::string_view relative, int flags, unsigned mode) const {
  if (relative.find('\0') != std::string_view::npos) ThrowError(EINVAL);
  const std::deque<std::string> parts = Components(relative);
  const std::string path = Joined(parts, parts.size());
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const long fd = syscall(SYS_openat2, root_.Descriptor(), path.c_str(), &how, sizeof how);
    if (fd >= 0) return File(static_cast<int>(fd));
    // The kernel retries a lookup raced by a rename only this far.
    if (errno != EAGAIN) break;
  }
  // The kernel refuses every absolute link, even one that points inside, and older kernels
  // have no openat2: the walk below decides those.
  if (errno == EXDEV || errno == ENOSYS || errno == EAGAIN || errno == EPERM)
    return Walk(path, flags, mode);
  ThrowError(errno);
}

// Resolves one component at a time, never following a link the kernel would: each is opened
// without following it, and a link's text is taken apart here, so that ".." and absolute
// targets are checked against the folder.
File Beneath::Walk(std::string_view relative, int flags, unsigned mode) const {
  std::deque<std::string> pending = Components(relative);
  std::vector<File> entered;  // the directories below the folder, deepest last
  const auto current = [&] {
    return entered.empty() ? root_.Descriptor() : entered.back().Descriptor();
  };
  std::string real_root;
  int links = 0;
  while (!pending.empty()) {
    const std::string name = std::move(pending.front());
    pending.pop_front();
    if (name == "..") {
      if (entered.empty()) ThrowError(EACCES);
      entered.pop_back();
      continue;
    }
    File entry(openat(current(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (entry.Descriptor() < 0) ThrowError(errno);
    struct stat st {};
    if (fstat(entry.Descriptor(), &st) != 0) ThrowError(errno);
    if (S_ISLNK(st.st_mode)) {
      if (++links > kMaxLinks) ThrowError(ELOOP);
      std::string target = LinkText(entry.Descriptor());
      if (!target.empty() && target.front() == '/') {
        // Inside when it begins with the folder, named as given or with its links resolved.
        if (real_root.empty()) real_root = RealPath(folder_);
        std::optional<std::string_view> rest = PathBelow(target, folder_);
        if (!rest) rest = PathBelow(target, real_root);
        if (!rest) ThrowError(EACCES);
        target = std::string(*rest);
        entered.clear();
      }
      std::deque<std::string> parts = Components(target);
      pending.insert(pending.begin(), parts.begin(), parts.end());
      continue;
    }
    if (pending.empty()) {
      // Not through a link: one put here since the look above fails with ELOOP.
      File opened(openat(current(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
      if (opened.Descriptor() < 0) ThrowError(errno);
      return opened;
    }
    if (!S_ISDIR(st.st_mode)) ThrowError(ENOTDIR);
    entered.push_back(std::move(entry));
  }
  File opened(openat(current(), ".", flags | O_CLOEXEC, mode));
  if (opened.Descriptor() < 0) ThrowError(errno);
  return opened;
}

}  // namespace korvel::fs
