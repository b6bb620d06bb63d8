// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/ResidentMemory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace korvel {
namespace {

// Pages given back are read again from their file when touched: the mapped bytes, the heap and
// the program's own code all stay as they were. A page written once and made read-only since,
// as the loader does with relocations, keeps what was written.
TEST(ResidentMemory, WhatWasGivenBackReadsTheSameAfterwards) {
  char path[] = "/tmp/korvel-resident-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  std::string bytes(1 << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  void* mapped = ::mmap(nullptr, bytes.size(), PROT_READ, MAP_PRIVATE, fd, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  auto* relocated =
      static_cast<char*>(::mmap(nullptr, bytes.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0));
  ASSERT_NE(relocated, MAP_FAILED);
  std::string written = bytes;
  for (std::size_t i = 0; i < written.size(); i += 4096) written[i] = relocated[i] = 'R';
  ASSERT_EQ(::mprotect(relocated, bytes.size(), PROT_READ), 0);
  const std::vector<int> heap(100000, 42);

  GiveBackIdleMemory();

  EXPECT_EQ(std::string(static_cast<const char*>(mapped), bytes.size()), bytes);
  EXPECT_EQ(std::string(relocated, written.size()), written);
  EXPECT_EQ(heap, std::vector<int>(100000, 42));
  ::munmap(mapped, bytes.size());
  ::munmap(relocated, bytes.size());
  ::close(fd);
  ::unlink(path);
}

}  // namespace
}  // namespace korvel
