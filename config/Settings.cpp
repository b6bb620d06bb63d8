// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "config/Settings.h"

#include <algorithm>
#include <optional>

#include "config/IniFile.h"
#include "platform/DataProtection.h"
#include "platform/FileContents.h"
#include "platform/Guid.h"

namespace korvel {
namespace {

// Loads and saves conf.ini as a whole, for the Settings structure. Loading parses the file once
// and hands the same IniFile to the readers of each section, gathering their warnings in one
// SettingsLoad; passwords found in the clear are then written back protected. Saving goes the
// other way: the present file is loaded, the known keys are overwritten in memory and the file is
// written once at the end, so that content unknown to this code is carried over. The desktop
// program's two settings can also be saved alone, by the same load, change and write.
constexpr char kSection[] = "parametres";
constexpr char kDeletionSection[] = "suppressions";
constexpr char kKeepDeletedInTrash[] = "KeepDeletedInTrash";
constexpr char kDesktopSection[] = "bureau";
constexpr char kKeepInTray[] = "KeepInTray";
constexpr char kStartAtLogin[] = "StartAtLogin";

// The file as it stands, to be changed and written back whole.
IniFile LoadForWriting(const std::string& path) {
  try {
    return IniFile::LoadFromFile(path);
  } catch (const EIniFileException&) {
    // Replacing a file that cannot be read would lose what it holds.
    throw EIniFileException("Impossible d'écrire dans " + path);
  }
}

// Shared by SaveSettings and SaveDesktopSettings, so that both write the same two keys.
void WriteDesktopSettings(IniFile& ini, const Settings& options) {
  ini.WriteBool(kDesktopSection, kKeepInTray, options.keep_in_tray);
  ini.WriteBool(kDesktopSection, kStartAtLogin, options.start_at_login);
}

std::string UnprotectPassword(const IniFile& ini, UnprotectFailure& failure) {
  return UnprotectValue(ini, kSection, "password", failure);
}

// Writes the passwords found in clear back protected, the rest of the file as it was. The
// settings load all the same when that fails (a folder or file that cannot be written): the
// passwords are then protected at the next save.
void ProtectClearPasswords(const std::string& path, IniFile ini, const Settings& options) {
  try {
    // Each password is tested by itself, so one that is already protected is not encrypted again.
    // The plain text comes from `options`, which must have been loaded from this same `ini`.
    if (IsInClear(ini, kSection, "password"))
      ini.WriteString(kSection, "password", ProtectValue(options.password));
    if (ProxyPasswordInClear(ini)) WriteProxyPassword(ini, options.network.proxy_password);
    // `ini` is this function's own copy: if protecting either password throws, this line is not
    // reached and the file keeps both values as they were.
    ini.SaveToFile(path);
  } catch (const Exception&) {
  }
}

}  // namespace

std::string SettingsFilePath(const std::string& data_dir) {
  return data_dir + "conf.ini";
}

std::string NewDeviceGuid() {
  std::string text = NewGUIDText();
  // Takes the braces and dashes out of the text form, which leaves the 32 digits in their order.
  std::erase_if(text, [](char c) { return c == '-' || c == '{' || c == '}'; });
  return text;
}

Settings LoadSettings(const std::string& data_dir) {
  return LoadSettingsReporting(data_dir).options;
}

SettingsLoad LoadSettingsReporting(const std::string& data_dir) {
  SettingsLoad load;
  // The bytes are read apart from the parsing so that the system's error code is kept for the
  // caller.
  std::optional<std::string> bytes = ReadFileContents(SettingsFilePath(data_dir), load.file_error);
  if (!bytes) {
    // Lets a first start without any file be told from a file that exists but cannot be read.
    // Either way the section readers below are skipped and `load.options` keeps the initial values
    // of Settings.
    load.file = load.file_error == std::errc::no_such_file_or_directory
                    ? SettingsLoad::File::kMissing
                    : SettingsLoad::File::kUnreadable;
    return load;
  }
  const IniFile ini(*bytes);
  Settings& options = load.options;
  options.login = ini.ReadString(kSection, "login", "");
  // A failure is kept in a field of its own, which covers the account password only; the proxy's
  // is reported through `warnings`.
  options.password = UnprotectPassword(ini, load.password_failure);
  options.device_guid = ini.ReadString(kSection, "guid", "");
  options.device_name = ini.ReadString(kSection, "devicename", "");
  // The defaults given to these ReadBool calls have to match the initial values in Settings, or a
  // missing file and a file without the key would behave differently.
  options.notify_on_connect = ini.ReadBool(kSection, "NotifOnConnect", true);
  options.notify_on_connect_sound = ini.ReadBool(kSection, "NotifOnConnectSound", true);
  options.notify_on_disconnect = ini.ReadBool(kSection, "NotifOnDisconnect", true);
  options.notify_on_disconnect_sound = ini.ReadBool(kSection, "NotifOnDisconnectSound", true);
  options.notify_on_sms_send = ini.ReadBool(kSection, "NotifOnSMSSend", true);
  options.notify_on_sms_send_sound = ini.ReadBool(kSection, "NotifOnSMSSendSound", true);
  options.keep_deleted_in_trash = ini.ReadBool(kDeletionSection, kKeepDeletedInTrash, true);
  options.keep_in_tray = ini.ReadBool(kDesktopSection, kKeepInTray, false);
  options.start_at_login = ini.ReadBool(kDesktopSection, kStartAtLogin, false);
  options.activity = ReadActivitySettings(ini);
  // Sharing and network append to the same list, so its lines follow this order.
  options.sharing = ReadSharingSettings(ini, load.warnings);
  options.network = ReadNetworkSettings(ini, load.warnings);
  // Has to come after the passwords are in `options`, since ProtectClearPasswords takes them from
  // there. When neither is in the clear, loading writes nothing to the file.
  if (IsInClear(ini, kSection, "password") || ProxyPasswordInClear(ini))
    ProtectClearPasswords(SettingsFilePath(data_dir), ini, options);
  return load;
}

void SaveSettings(const std::string& data_dir, Settings& options) {
  // A new identifier at every save, given back to the caller through `options`. When NewDeviceGuid
  // throws, nothing has been assigned yet.
  options.device_guid = NewDeviceGuid();
  // Done before the file is opened, so that a password that cannot be protected stops the save at
  // once.
  const std::string protected_password = ProtectValue(options.password);

  const std::string path = SettingsFilePath(data_dir);
  // Starts from the present file rather than an empty one; otherwise keys and sections not written
  // below would be lost.
  IniFile ini = LoadForWriting(path);
  ini.WriteString(kSection, "login", options.login);
  ini.WriteString(kSection, "password", protected_password);
  ini.WriteString(kSection, "guid", options.device_guid);
  ini.WriteString(kSection, "devicename", options.device_name);
  ini.WriteBool(kSection, "NotifOnConnect", options.notify_on_connect);
  ini.WriteBool(kSection, "NotifOnConnectSound", options.notify_on_connect_sound);
  ini.WriteBool(kSection, "NotifOnDisconnect", options.notify_on_disconnect);
  ini.WriteBool(kSection, "NotifOnDisconnectSound", options.notify_on_disconnect_sound);
  ini.WriteBool(kSection, "NotifOnSMSSend", options.notify_on_sms_send);
  ini.WriteBool(kSection, "NotifOnSMSSendSound", options.notify_on_sms_send_sound);
  ini.WriteBool(kDeletionSection, kKeepDeletedInTrash, options.keep_deleted_in_trash);
  WriteDesktopSettings(ini, options);
  WriteActivitySettings(ini, options.activity);
  WriteSharingSettings(ini, options.sharing);
  WriteNetworkSettings(ini, options.network);
  // The only write to disk: an exception from any section writer above leaves the old file in
  // place.
  ini.SaveToFile(path);
}

void SaveDesktopSettings(const std::string& data_dir, const Settings& options) {
  const std::string path = SettingsFilePath(data_dir);
  IniFile ini = LoadForWriting(path);
  // Goes onto a freshly loaded file, so the other values in `options`, perhaps edited but not
  // saved, do not reach it.
  WriteDesktopSettings(ini, options);
  ini.SaveToFile(path);
}

}  // namespace korvel
