// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// `korvel-deviced --status`: the state of this user's running agent.

#include <ostream>

namespace korvel {

// Exit status of --status when no korvel-deviced runs, as `systemctl status` has it.
inline constexpr int kExitNotRunning = 3;

// Writes the running agent's state, since when, its gateway and its last error to `out` and
// returns 0; when no korvel-deviced runs (a file left by one that crashed does not count), says
// so and returns kExitNotRunning.
int RunStatus(std::ostream& out);

}  // namespace korvel
