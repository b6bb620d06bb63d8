#pragma once
// The identity of this computer as the device login reports it.

#include <string>

#include "platform/SystemIdentity.h"

namespace korvel {

class TDeviceInfo {
 public:
  // Fills the values from the operating system.
  void GetDeviceInfo();

  // The version line: product name, version numbers, build and edition.
  static std::string FormatOSVersion(const std::string& os_name, const KernelVersion& version,
                                     bool is_64_bit);

  const std::string& Name() const { return FName; }
  const std::string& OSName() const { return FOSName; }
  const std::string& OSVersion() const { return FOSVersion; }
  const std::string& DeviceType() const { return FDeviceType; }
  const std::string& Brand() const { return FBrand; }
  const std::string& Manufacturer() const { return FManufacturer; }
  const std::string& Product() const { return FProduct; }
  const std::string& Model() const { return FModel; }

 private:
  std::string FName;
  std::string FOSName;
  std::string FOSVersion;
  std::string FDeviceType;
  std::string FBrand;
  std::string FManufacturer;
  std::string FProduct;
  std::string FModel;
};

}  // namespace korvel
