// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// GIO shares one connection per message bus in a process and, by default, ends the process
// (SIGTERM) when that bus goes away. GIO's network monitor (NetworkManager, on the system bus)
// and the desktop's proxy settings (dconf, on the session bus) open them; the program must
// outlive a bus that restarts.

namespace korvel {

// Makes GIO's shared connections to the buses that this session has leave the process running
// when their bus goes away. A bus that is not there is not started. Any thread; once is enough.
void KeepRunningWhenGioBusesClose();

}  // namespace korvel
