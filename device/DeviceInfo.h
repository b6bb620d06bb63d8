// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The identity of this computer as the device login reports it.

#include <string>

#include "platform/SystemIdentity.h"

namespace korvel {

class DeviceInfo {
 public:
  // Fills the values from the operating system.
  void ReadFromSystem();

  // The version line: product name, version numbers, build and edition.
  static std::string FormatOSVersion(const std::string& os_name, const KernelVersion& version,
                                     bool is_64_bit);

  const std::string& Name() const { return name_; }
  const std::string& OSName() const { return os_name_; }
  const std::string& OSVersion() const { return os_version_; }
  const std::string& DeviceType() const { return device_type_; }
  const std::string& Brand() const { return brand_; }
  const std::string& Manufacturer() const { return manufacturer_; }
  const std::string& Product() const { return product_; }
  const std::string& Model() const { return model_; }

 private:
  std::string name_;
  std::string os_name_;
  std::string os_version_;
  std::string device_type_;
  std::string brand_;
  std::string manufacturer_;
  std::string product_;
  std::string model_;
};

}  // namespace korvel
