// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/PageMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>
#include <utility>

namespace korvel {
namespace {

std::size_t PageSize() {
  static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

constexpr std::size_t kHugePage = std::size_t{2} << 20;

PageBlock::PageBlock(std::size_t size) : size_(size) {
  const std::size_t page = PageSize();
  // Rounds up to whole pages: with 4096-byte pages, 5000 bytes map 8192. A size of 0 maps nothing,
  // so data_ stays null.
  mapped_ = (size + page - 1) / page * page;
  if (mapped_ == 0) return;
  void* p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<char*>(p);
  // Large blocks in huge pages where the system offers them: one fault per 2 MB, not per 4 KB.
  if (mapped_ >= kHugePage) madvise(data_, mapped_, MADV_HUGEPAGE);
}

PageBlock::~PageBlock() {
  // The length is mapped_, not size_, so the last, partly used page goes too.
  if (data_ != nullptr) munmap(data_, mapped_);
}

// The source is left null and empty, so its destructor unmaps nothing and the mapping keeps a
// single owner.
PageBlock::PageBlock(PageBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

PageBlock& PageBlock::operator=(PageBlock&& other) noexcept {
  // Without this test, a self-move would unmap the very pages it is about to keep.
  if (this != &other) {
    if (data_ != nullptr) munmap(data_, mapped_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

void PageBlock::ReleaseUpTo(std::size_t end) {
  // Rounds down, so the page that `end` falls inside keeps its content: with 4096-byte pages,
  // 10000 gives back 8192 bytes. The range stays mapped, and its pages read as zeros when touched
  // again.
  const std::size_t whole = end / PageSize() * PageSize();
  if (data_ != nullptr && whole > 0)
    madvise(data_, whole < mapped_ ? whole : mapped_, MADV_DONTNEED);
}

}  // namespace korvel
