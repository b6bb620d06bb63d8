// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Giving memory back while the program waits with nothing to show.

namespace korvel {

// Returns the allocator's free memory to the system and lets go of the pages of files the
// program maps read-only (its libraries' code and data), most of which a program that waits in
// the background no longer touches: they leave its resident memory and stay in the page cache,
// and what it touches again is read back on demand, as after the kernel evicted it. Pages that
// were written (relocations) stay.
void GiveBackIdleMemory();

}  // namespace korvel
