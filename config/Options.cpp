/*
 * Loads and saves the TOptions of section "parametres" in conf.ini. Loading reads the file's
 * bytes, parses them and fills each option with its value or a default, recording why the file or
 * the password could not be used. Saving makes a new device identifier, protects the password,
 * then loads the present file and overwrites its own keys in it before writing it back, so that
 * the other sections survive. The password is plain text in TOptions and, unless empty, is saved
 * as a marker followed by base64.
 */
#include "config/Options.h"

#include <algorithm>
#include <optional>

#include "base/Base64.h"
#include "config/IniFile.h"
#include "platform/DataProtection.h"
#include "platform/FileContents.h"
#include "platform/Guid.h"

namespace korvel {
namespace {

constexpr char kSection[] = "parametres";

// An empty password is stored as empty text rather than as the protected form of nothing, so it
// reads back as a plain empty value and needs no key.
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
  // Without the marker the value is a plain password and goes through ReadString like other text.
  // A value shorter than the marker compares unequal, so it takes this path too.
  if (value.compare(0, marker.size(), marker) != 0) return ini.ReadString(kSection, "password", "");
  std::optional<std::string> bytes = DecodeBase64(std::string_view(value).substr(marker.size()));
  // Text after the marker that is not base64 never reaches UnprotectData, so the reason has to be
  // set here.
  if (!bytes) {
    failure = UnprotectFailure::kWrongKeyOrDamaged;
    return {};
  }
  std::optional<std::string> password = UnprotectData(*bytes, failure);
  return password ? TIniFile::CutValue(std::move(*password)) : std::string();
}

}  // namespace

// Plain concatenation: `data_dir` must end with its separator. "/data/" gives "/data/conf.ini",
// whereas "/data" would give "/dataconf.ini".
std::string OptionsFilePath(const std::string& data_dir) {
  return data_dir + "conf.ini";
}

std::string NewDeviceGUID() {
  std::string text = NewGUIDText();
  // Leaves the hexadecimal digits alone: the 38 characters of a GUID in braces, less 2 braces and
  // 4 dashes, make 32.
  std::erase_if(text, [](char c) { return c == '-' || c == '{' || c == '}'; });
  return text;
}

// Drops the reasons: a missing file, an unreadable one and one full of defaults look alike to the
// caller, who needs LoadOptionsReporting to tell them apart.
TOptions LoadOptions(const std::string& data_dir) {
  return LoadOptionsReporting(data_dir).options;
}

TOptionsLoad LoadOptionsReporting(const std::string& data_dir) {
  TOptionsLoad load;
  std::optional<std::string> bytes = ReadFileContents(OptionsFilePath(data_dir), load.file_error);
  if (!bytes) {
    // A missing file is kept apart from one that exists but could not be read. Both return the
    // TOptions defaults.
    load.file = load.file_error == std::errc::no_such_file_or_directory
                    ? TOptionsLoad::File::kMissing
                    : TOptionsLoad::File::kUnreadable;
    return load;
  }
  const TIniFile ini(*bytes);
  TOptions& options = load.options;
  options.ConnectionIdent = ini.ReadString(kSection, "login", "");
  options.ConnectionPass = UnprotectPassword(ini, load.password_failure);
  options.DeviceGUID = ini.ReadString(kSection, "guid", "");
  options.DeviceName = ini.ReadString(kSection, "devicename", "");
  // A notification key that is absent counts as on, so a file that lacks some of these keys still
  // notifies.
  options.NotifOnConnect = ini.ReadBool(kSection, "NotifOnConnect", true);
  options.NotifOnConnectSound = ini.ReadBool(kSection, "NotifOnConnectSound", true);
  options.NotifOnDisconnect = ini.ReadBool(kSection, "NotifOnDisconnect", true);
  options.NotifOnDisconnectSound = ini.ReadBool(kSection, "NotifOnDisconnectSound", true);
  options.NotifOnSMSSend = ini.ReadBool(kSection, "NotifOnSMSSend", true);
  options.NotifOnSMSSendSound = ini.ReadBool(kSection, "NotifOnSMSSendSound", true);
  return load;
}

// Takes `options` by reference because each save replaces DeviceGUID, and the caller gets the new
// one back. If NewDeviceGUID throws, the assignment does not happen and the old identifier stays.
void SaveOptions(const std::string& data_dir, TOptions& options) {
  options.DeviceGUID = NewDeviceGUID();
  // Protected before the file is touched: a failure here leaves conf.ini as it was.
  const std::string protected_password = ProtectPassword(options.ConnectionPass);

  const std::string path = OptionsFilePath(data_dir);
  TIniFile ini;
  try {
    ini = TIniFile::LoadFromFile(path);
  } catch (const EIniFileException&) {
    // Replacing a file that cannot be read would lose what it holds.
    throw EIniFileException("Impossible d'écrire dans " + path);
  }
  ini.WriteString(kSection, "login", options.ConnectionIdent);
  ini.WriteString(kSection, "password", protected_password);
  ini.WriteString(kSection, "guid", options.DeviceGUID);
  ini.WriteString(kSection, "devicename", options.DeviceName);
  ini.WriteBool(kSection, "NotifOnConnect", options.NotifOnConnect);
  ini.WriteBool(kSection, "NotifOnConnectSound", options.NotifOnConnectSound);
  ini.WriteBool(kSection, "NotifOnDisconnect", options.NotifOnDisconnect);
  ini.WriteBool(kSection, "NotifOnDisconnectSound", options.NotifOnDisconnectSound);
  ini.WriteBool(kSection, "NotifOnSMSSend", options.NotifOnSMSSend);
  ini.WriteBool(kSection, "NotifOnSMSSendSound", options.NotifOnSMSSendSound);
  // The writes above change only the copy in memory; this is the one step that reaches the disk.
  ini.SaveToFile(path);
}

}  // namespace korvel
