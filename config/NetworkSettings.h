// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// How the gateway is reached, section "reseau" of conf.ini: through the system's proxy (the
// default), directly whatever the system says, or through a proxy of the user's choice.
//   [reseau]
//   Proxy=System|None|Manual
//   ProxyType=HTTP|SOCKS5
//   ProxyHost=proxy.example.org
//   ProxyPort=3128
//   ProxyUser=ann
//   ProxyPassword={korvel-aes256gcm}...   (protected like the account's password)

#include <cstdint>
#include <string>
#include <vector>

#include "config/IniFile.h"

namespace korvel {

struct NetworkSettings {
  enum class Proxy { kSystem, kNone, kManual };
  enum class ProxyType { kHttp, kSocks5 };

  Proxy proxy = Proxy::kSystem;
  // The proxy of Manual; kept whatever `proxy` says, so that it is there to switch back to.
  ProxyType proxy_type = ProxyType::kHttp;
  std::string proxy_host;
  std::int32_t proxy_port = 0;  // 0 when none was given
  std::string proxy_user;
  std::string proxy_password;  // in the clear in memory only

  bool operator==(const NetworkSettings&) const = default;
};

// The section as `ini` has it. Absent keys give the defaults; a value that cannot be used gives
// the default too, and a French line in `warnings` that names the key; so does a proxy password
// that cannot be unprotected (it loads empty).
NetworkSettings ReadNetworkSettings(const IniFile& ini, std::vector<std::string>& warnings);

// Writes every key of the section, the password protected; nothing when the file has none of
// them and `settings` are the defaults. Throws Exception when the password cannot be protected.
void WriteNetworkSettings(IniFile& ini, const NetworkSettings& settings);

// Whether `ini` holds the proxy password in the clear (written by hand).
bool ProxyPasswordInClear(const IniFile& ini);
// Writes `password` protected as the proxy password, and nothing else. Throws Exception when it
// cannot be protected.
void WriteProxyPassword(IniFile& ini, const std::string& password);

}  // namespace korvel
