#include "config/Options.h"

#include <openssl/evp.h>

#include <algorithm>
#include <optional>

#include "config/IniFile.h"
#include "platform/DataProtection.h"
#include "platform/FileContents.h"
#include "platform/Guid.h"

namespace korvel {
namespace {

constexpr char kSection[] = "parametres";

std::string EncodeBase64(std::string_view bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                  reinterpret_cast<const unsigned char*>(bytes.data()),
                  static_cast<int>(bytes.size()));
  return text;
}

// Strict: canonical length and alphabet, padding only at the end.
std::optional<std::string> DecodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  auto isAlphabet = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
  };
  if (!std::all_of(text.begin(), text.end() - static_cast<std::ptrdiff_t>(padding), isAlphabet))
    return std::nullopt;
  std::string bytes(text.size() / 4 * 3, '\0');
  int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                               reinterpret_cast<const unsigned char*>(text.data()),
                               static_cast<int>(text.size()));
  if (length < 0) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(length) - padding);
  return bytes;
}

std::string ProtectPassword(const std::string& password) {
  if (password.empty()) return {};
  return kProtectedPasswordMarker + EncodeBase64(ProtectData(password));
}

std::string UnprotectPassword(const TIniFile& ini, UnprotectFailure& failure) {
  // A protected value is read whole: cut to the length of a text value it could not be
  // unprotected. The password it holds is cut like any text value.
  failure = UnprotectFailure::kNone;
  std::string value = ini.ReadValue(kSection, "password").value_or("");
  std::string_view marker = kProtectedPasswordMarker;
  if (value.compare(0, marker.size(), marker) != 0) return ini.ReadString(kSection, "password", "");
  std::optional<std::string> bytes = DecodeBase64(std::string_view(value).substr(marker.size()));
  if (!bytes) {
    failure = UnprotectFailure::kWrongKeyOrDamaged;
    return {};
  }
  std::optional<std::string> password = UnprotectData(*bytes, failure);
  return password ? TIniFile::CutValue(std::move(*password)) : std::string();
}

}  // namespace

std::string OptionsFilePath(const std::string& dataDir) {
  return dataDir + "conf.ini";
}

std::string NewDeviceGUID() {
  std::string text = NewGUIDText();
  std::erase_if(text, [](char c) { return c == '-' || c == '{' || c == '}'; });
  return text;
}

TOptions LoadOptions(const std::string& dataDir) {
  return LoadOptionsReporting(dataDir).options;
}

TOptionsLoad LoadOptionsReporting(const std::string& dataDir) {
  TOptionsLoad load;
  std::optional<std::string> bytes = ReadFileContents(OptionsFilePath(dataDir), load.fileError);
  if (!bytes) {
    load.file = load.fileError == std::errc::no_such_file_or_directory
                    ? TOptionsLoad::File::kMissing
                    : TOptionsLoad::File::kUnreadable;
    return load;
  }
  const TIniFile ini(*bytes);
  TOptions& options = load.options;
  options.ConnectionIdent = ini.ReadString(kSection, "login", "");
  options.ConnectionPass = UnprotectPassword(ini, load.passwordFailure);
  options.DeviceGUID = ini.ReadString(kSection, "guid", "");
  options.DeviceName = ini.ReadString(kSection, "devicename", "");
  options.NotifOnConnect = ini.ReadBool(kSection, "NotifOnConnect", true);
  options.NotifOnConnectSound = ini.ReadBool(kSection, "NotifOnConnectSound", true);
  options.NotifOnDisconnect = ini.ReadBool(kSection, "NotifOnDisconnect", true);
  options.NotifOnDisconnectSound = ini.ReadBool(kSection, "NotifOnDisconnectSound", true);
  options.NotifOnSMSSend = ini.ReadBool(kSection, "NotifOnSMSSend", true);
  options.NotifOnSMSSendSound = ini.ReadBool(kSection, "NotifOnSMSSendSound", true);
  return load;
}

void SaveOptions(const std::string& dataDir, TOptions& options) {
  options.DeviceGUID = NewDeviceGUID();
  const std::string protectedPassword = ProtectPassword(options.ConnectionPass);

  const std::string path = OptionsFilePath(dataDir);
  TIniFile ini;
  try {
    ini = TIniFile::LoadFromFile(path);
  } catch (const EIniFileException&) {
    // Replacing a file that cannot be read would lose what it holds.
    throw EIniFileException("Impossible d'écrire dans " + path);
  }
  ini.WriteString(kSection, "login", options.ConnectionIdent);
  ini.WriteString(kSection, "password", protectedPassword);
  ini.WriteString(kSection, "guid", options.DeviceGUID);
  ini.WriteString(kSection, "devicename", options.DeviceName);
  ini.WriteBool(kSection, "NotifOnConnect", options.NotifOnConnect);
  ini.WriteBool(kSection, "NotifOnConnectSound", options.NotifOnConnectSound);
  ini.WriteBool(kSection, "NotifOnDisconnect", options.NotifOnDisconnect);
  ini.WriteBool(kSection, "NotifOnDisconnectSound", options.NotifOnDisconnectSound);
  ini.WriteBool(kSection, "NotifOnSMSSend", options.NotifOnSMSSend);
  ini.WriteBool(kSection, "NotifOnSMSSendSound", options.NotifOnSMSSendSound);
  ini.SaveToFile(path);
}

}  // namespace korvel
