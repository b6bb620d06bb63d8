// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "device/DeviceInfo.h"

namespace korvel {

// Gathers this computer's identity for the login and words its version line. The name and OS name
// are read first, because the version line is built from os_name_.
void DeviceInfo::ReadFromSystem() {
  name_ = ComputerName();
  os_name_ = OSProductName();
  os_version_ = FormatOSVersion(os_name_, RunningKernelVersion(), NativeArchitectureIs64Bit());
  // The remaining fields are left empty and reach the login as empty strings.
  device_type_.clear();
  brand_.clear();
  manufacturer_.clear();
  product_.clear();
  model_.clear();
}

std::string DeviceInfo::FormatOSVersion(const std::string& os_name, const KernelVersion& version,
                                        bool is_64_bit) {
  // Name "X" with version 5.15.3 on 64 bits gives "X (Version 5.15, Build 3, Edition 64 bits)".
  return os_name + " (Version " + std::to_string(version.major) + "." +
         std::to_string(version.minor) + ", Build " + std::to_string(version.patch) + ", " +
         (is_64_bit ? "Edition 64 bits" : "Edition 32 bits") + ")";
}

}  // namespace korvel
