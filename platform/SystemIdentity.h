// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What the operating system says about this computer: its name, its product name and its
// version numbers, in the forms the device identity needs.

#include <string>
#include <string_view>

namespace korvel {

struct KernelVersion {
  int major = 0;
  int minor = 0;
  int patch = 0;
};

// The computer's short network name: the host name up to its first '.', at most 15 characters.
std::string ComputerName();
// PRETTY_NAME of /etc/os-release (or /usr/lib/os-release); "Linux" when neither names it.
std::string OSProductName();
// The running kernel's release numbers.
KernelVersion RunningKernelVersion();
// Whether the machine's native architecture is a 64-bit one.
bool NativeArchitectureIs64Bit();

// The pieces above, from the texts the system gives.
std::string ShortComputerName(std::string_view host_name);
std::string PrettyNameOfOSRelease(std::string_view os_release);
KernelVersion ParseKernelRelease(std::string_view release);
bool ArchitectureIs64Bit(std::string_view machine);

}  // namespace korvel
