// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/LargeBuffer.h"

#include <sys/mman.h>

#include <cstdint>

namespace korvel {
namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}

void ReserveLarge(std::string& text, std::size_t size) {
  if (size <= text.capacity()) return;
  text.reserve(size);
  if (size < 4 * kHugePage) return;
  // Only whole huge pages inside the buffer; before any of them is touched.
  const auto begin = reinterpret_cast<std::uintptr_t>(text.data() + text.size());
  const auto end = reinterpret_cast<std::uintptr_t>(text.data() + text.capacity());
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = end & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace korvel
