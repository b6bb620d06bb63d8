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
// the program's own code all stay as they were.
TEST(ResidentMemory, WhatWasGivenBackReadsTheSameAfterwards) {
  char path[] = "/tmp/korvel-resident-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  std::string bytes(1 << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  void* mapped = ::mmap(nullptr, bytes.size(), PROT_READ, MAP_PRIVATE, fd, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  const std::vector<int> heap(100000, 42);

  GiveBackIdleMemory();

  EXPECT_EQ(std::string(static_cast<const char*>(mapped), bytes.size()), bytes);
  EXPECT_EQ(heap, std::vector<int>(100000, 42));
  ::munmap(mapped, bytes.size());
  ::close(fd);
  ::unlink(path);
}

}  // namespace
}  // namespace korvel
