// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A block of memory taken straight from the operating system: its pages cost nothing until
// written, and they can be given back piece by piece. Large messages are gathered in such
// blocks so that joining them never holds two whole copies.

#include <cstddef>

namespace korvel {

class PageBlock {
 public:
  PageBlock() = default;
  // Throws std::bad_alloc when the system has no room.
  explicit PageBlock(std::size_t size);
  ~PageBlock();
  PageBlock(PageBlock&& other) noexcept;
  PageBlock& operator=(PageBlock&& other) noexcept;
  PageBlock(const PageBlock&) = delete;
  PageBlock& operator=(const PageBlock&) = delete;

  char* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  // Gives back the whole pages inside [0, end): their content is lost.
  void ReleaseUpTo(std::size_t end);

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;
};

}  // namespace korvel
