/*
 * Reads the computer's name and system version into the identity, and leaves the hardware fields
 * empty.
 */
#include "device/uDeviceInfo.h"

namespace korvel {

void TDeviceInfo::GetDeviceInfo() {
  FName = ComputerName();
  FOSName = OSProductName();
  // Needs FOSName filled first. "Linux" with kernel 6.1.12 on 64 bits gives "Linux (Version 6.1,
  // Build 12, Edition 64 bits)".
  FOSVersion = FormatOSVersion(FOSName, RunningKernelVersion(), NativeArchitectureIs64Bit());
  FDeviceType.clear();
  FBrand.clear();
  FManufacturer.clear();
  FProduct.clear();
  FModel.clear();
}

std::string TDeviceInfo::FormatOSVersion(const std::string& os_name, const KernelVersion& version,
                                         bool is_64_bit) {
  return os_name + " (Version " + std::to_string(version.major) + "." +
         std::to_string(version.minor) + ", Build " + std::to_string(version.patch) + ", " +
         (is_64_bit ? "Edition 64 bits" : "Edition 32 bits") + ")";
}

}  // namespace korvel
