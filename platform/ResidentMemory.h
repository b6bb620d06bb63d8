// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Giving memory back while the program waits with nothing to show.

namespace korvel {

// Returns the allocator's free memory to the system and asks the kernel to reclaim the
// program's resident pages of files it maps read-only (its libraries' code and data), which a
// program that waits in the background no longer touches; what it touches again is read back
// on demand. Pages other processes also map stay. Nothing changes where the kernel cannot do it.
void GiveBackIdleMemory();

}  // namespace korvel
