// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Room for multi-megabyte message texts. Fresh memory is handed out by the kernel one page at a
// time, and on virtual machines each page fault is costly: large buffers ask for huge pages.

#include <cstddef>
#include <string>

namespace korvel {

// Makes the capacity of `text` at least `size`; for large sizes the new room is backed by huge
// pages where the system allows it.
void ReserveLarge(std::string& text, std::size_t size);

}  // namespace korvel
