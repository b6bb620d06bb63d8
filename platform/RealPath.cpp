// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/RealPath.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace korvel::fs {
namespace {

// The real path of an existing path; empty when it does not exist or cannot be resolved.
std::string ExistingRealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string result(real);
  free(real);
  return result;
}

}  // namespace

std::string RealPath(const std::string& path) {
  if (path.empty() || path.front() != '/') return path;
  // The components that do not exist, last first, to be put back as text.
  std::vector<std::string_view> missing;
  // This view and those in `missing` point into `path`, which outlives them.
  std::string_view existing(path);
  for (;;) {
    while (existing.size() > 1 && existing.back() == '/') existing.remove_suffix(1);
    std::string real = ExistingRealPath(std::string(existing));
    // Each failed round cuts one component, so the loop ends at "/" at the latest, even if that
    // cannot be resolved.
    if (!real.empty() || existing == "/") {
      if (real.empty()) real.push_back('/');
      for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (it->empty() || *it == ".") continue;
        if (*it == "..") {
          // "/a/b" shrinks to "/a", "/a" to "/", and "/" stays as it is.
          real.resize(FolderPart(real).size());
          continue;
        }
        if (real.back() != '/') real += '/';
        real += *it;
      }
      return real;
    }
    // With only "/a" existing, "/a/x/../y" stores "y", "..", "x"; put back in reverse, they give
    // "/a/x", "/a", then "/a/y".
    missing.push_back(NamePart(existing));
    existing = FolderPart(existing);
  }
}

std::string RealPathOf(int fd) {
  char link[32];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  const ssize_t n = readlink(link, target, sizeof target);
  // readlink cuts a long target silently, so a full buffer counts as a failure. Pipes and sockets
  // have targets that do not start with "/", and give empty.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target || target[0] != '/') return {};
  return std::string(target, static_cast<std::size_t>(n));
}

bool IsAtOrBelow(std::string_view path, std::string_view folder) {
  if (path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
  // The next character must be a separator: "/ab" begins with "/a" but is not below it. "/"
  // already ends in its own.
  return path.size() == folder.size() || folder == "/" || path[folder.size()] == '/';
}

// Both parts are views into the caller's text, valid only as long as it is.
std::string_view FolderPart(std::string_view path) {
  const std::size_t last = path.rfind('/');
  if (last == std::string_view::npos) return {};
  return last == 0 ? path.substr(0, 1) : path.substr(0, last);
}

std::string_view NamePart(std::string_view path) {
  const std::size_t last = path.rfind('/');
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

}  // namespace korvel::fs
