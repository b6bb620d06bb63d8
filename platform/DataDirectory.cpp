#include "platform/DataDirectory.h"

#include "platform/BaseFolders.h"

#include <filesystem>
#include <system_error>

namespace korvel {
namespace {

constexpr char kProgramFolders[] = "Ostrana/Korvel_Device/";

std::string ProgramFolderUnder(const std::string& base) {
  // With no folder to put it under, a lone '/' stands in its place.
  return (base.empty() || base == "/" ? std::string("/") : base + "/") + kProgramFolders;
}

}  // namespace

std::string DataDirectory() {
  return ProgramFolderUnder(XdgConfigHome());
}

std::string UserSecretsDirectory() {
  return ProgramFolderUnder(XdgDataHome());
}

bool ForceDirectories(const std::string& directory) {
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  return !error && std::filesystem::is_directory(directory, error);
}

}  // namespace korvel
