// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/ResidentMemory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace korvel {
namespace {

// A mapping of /proc/self/smaps, and whether its pages are all the file's own.
struct Mapping {
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
  bool file_read_only = false;  // a private, read-only mapping of a named file
  bool has_own_pages = false;   // pages written once (relocations made read-only afterwards)
};

// Drops the mapping's pages from the program's page tables: the next touch reads them again
// from the file, as after the kernel evicted them. Only for pages that are the file's own: a
// private copy (a relocated page that is read-only now) would lose what was written to it.
void Drop(const Mapping& mapping) {
  if (mapping.file_read_only && !mapping.has_own_pages && mapping.end > mapping.start)
    ::madvise(reinterpret_cast<void*>(mapping.start), mapping.end - mapping.start, MADV_DONTNEED);
}

}  // namespace

void GiveBackIdleMemory() {
  ::malloc_trim(0);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  Mapping mapping;
  while (std::getline(smaps, line)) {
    std::istringstream fields(line);
    std::string first;
    fields >> first;
    const auto dash = first.find('-');
    if (dash != std::string::npos && first.back() != ':') {
      // A new mapping: start-end perms offset device inode path
      Drop(mapping);
      std::string perms, offset, device, inode, path;
      fields >> perms >> offset >> device >> inode >> path;
      mapping = {std::stoull(first.substr(0, dash), nullptr, 16),
                 std::stoull(first.substr(dash + 1), nullptr, 16),
                 perms.size() == 4 && perms[1] == '-' && perms[3] == 'p' && path.size() > 1 &&
                     path[0] == '/' && line.find("(deleted)") == std::string::npos,
                 false};
    } else if (first == "Anonymous:" || first == "AnonHugePages:" || first == "Swap:") {
      std::uint64_t kib = 0;
      fields >> kib;
      if (kib != 0) mapping.has_own_pages = true;
    }
  }
  Drop(mapping);
}

}  // namespace korvel
