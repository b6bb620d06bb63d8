// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The settings of the agent and their file, conf.ini in the data directory: the ten keys of
// section "parametres", the deletion setting in a section of its own ("suppressions"), the
// desktop program's own two in another ("bureau"), what is shared in "partage"
// (config/SharingSettings.h) and the way to the gateway in "reseau" (NetworkSettings.h), so that
// "parametres" keeps its keys and their order. The desktop
// program and the headless agent both load and save them here.

#include <string>
#include <system_error>
#include <vector>

#include "config/ActivitySettings.h"
#include "config/NetworkSettings.h"
#include "config/ProtectedValue.h"
#include "config/SharingSettings.h"
#include "platform/DataProtection.h"

namespace korvel {

struct Settings {
  std::string login;        // account identifier (login)
  std::string password;     // account password, in the clear in memory only
  std::string device_guid;  // 32 upper-case hexadecimal digits; empty before the first save
  std::string device_name;
  bool notify_on_connect = true;
  bool notify_on_connect_sound = true;
  bool notify_on_disconnect = true;
  bool notify_on_disconnect_sound = true;
  bool notify_on_sms_send = true;
  bool notify_on_sms_send_sound = true;
  // Whether remote deletions go to the user's trash rather than being deleted for good.
  bool keep_deleted_in_trash = true;
  // The desktop program: whether closing its window leaves it running in the notification area,
  // and whether it starts with the user's session.
  bool keep_in_tray = false;
  bool start_at_login = false;
  // How long the activity journal keeps its entries (section "activite").
  ActivitySettings activity;

  // What is shared with the gateway: section "partage".
  SharingSettings sharing;

  // The way to the gateway: the system's proxy, none, or the user's.
  NetworkSettings network;

  bool operator==(const Settings&) const = default;
};

// The full path of conf.ini in `data_dir` (which ends with '/').
std::string SettingsFilePath(const std::string& data_dir);

// The settings as loaded, with what a program needs to say why they cannot be used.
struct SettingsLoad {
  enum class File { kRead, kMissing, kUnreadable };

  Settings options;
  File file = File::kRead;
  std::error_code file_error;  // why the file could not be read (kUnreadable)
  // Why a protected password loaded empty; kNone when there was nothing to unprotect or it was
  // unprotected.
  UnprotectFailure password_failure = UnprotectFailure::kNone;
  // Values that could not be used and were replaced by their defaults, one French line each,
  // for the log.
  std::vector<std::string> warnings;
};

// The settings in `data_dir`. A file that is missing or unreadable gives the defaults: empty
// texts, every notification on. A protected password that cannot be unprotected loads empty;
// a password without the marker is taken as it stands, and written back protected at once
// (only that value changes in the file) when the file can be written; so is the proxy's.
Settings LoadSettings(const std::string& data_dir);
// The same, with the reasons.
SettingsLoad LoadSettingsReporting(const std::string& data_dir);

// Makes a new device identifier into `options.device_guid`, then writes the ten settings with
// the password protected, the deletion setting and the network settings. The file is replaced whole
// or not at all, and is then for the user alone (0600). Throws Exception when no identifier can be
// made (`options` unchanged) or the password cannot be protected, and EIniFileException "Impossible
// d'écrire dans <path>" when the file cannot be written.
void SaveSettings(const std::string& data_dir, Settings& options);

// Writes the desktop program's two settings of `options` and nothing else of the file, so that
// the device keeps its identifier and the settings being edited stay unsaved. Throws as
// SaveSettings does when the file cannot be read or written.
void SaveDesktopSettings(const std::string& data_dir, const Settings& options);

// A device identifier: the 32 hexadecimal digits of a new random GUID, upper-case, in the order
// of its text form.
std::string NewDeviceGuid();

}  // namespace korvel
