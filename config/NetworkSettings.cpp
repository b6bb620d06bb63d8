// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "config/NetworkSettings.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>

#include "base/Ascii.h"
#include "config/PasswordProblem.h"
#include "config/ProtectedValue.h"

namespace korvel {
namespace {

// Loads and saves the "reseau" section of conf.ini, turning its text values into NetworkSettings
// and back. Reading goes key by key: words are looked up in the name tables, the port is parsed,
// the password is unprotected, and whatever cannot be used becomes a default plus a French line in
// the caller's `warnings`. Writing uses the same tables in the other direction, so a saved word is
// one that reading recognises. These functions work on an IniFile held by the caller, who is also
// the one to save it to disk.
constexpr char kSection[] = "reseau";
constexpr char kProxy[] = "Proxy";
constexpr char kProxyType[] = "ProxyType";
constexpr char kProxyHost[] = "ProxyHost";
constexpr char kProxyPort[] = "ProxyPort";
constexpr char kProxyUser[] = "ProxyUser";
constexpr char kProxyPassword[] = "ProxyPassword";
// Serves WriteNetworkSettings to find out whether the section is in use. A key added to the
// section has to be listed here too, or a file holding that key alone would count as having none.
constexpr const char* kKeys[] = {kProxy,     kProxyType, kProxyHost,
                                 kProxyPort, kProxyUser, kProxyPassword};

using Proxy = NetworkSettings::Proxy;
using ProxyType = NetworkSettings::ProxyType;

// The first entry is the fallback of both ReadChoice and NameOf, so it has to stay the same as the
// default of `proxy` in NetworkSettings. The same goes for kTypeNames and `proxy_type`.
constexpr std::pair<Proxy, const char*> kProxyNames[] = {
    {Proxy::kSystem, "System"}, {Proxy::kNone, "None"}, {Proxy::kManual, "Manual"}};
constexpr std::pair<ProxyType, const char*> kTypeNames[] = {{ProxyType::kHttp, "HTTP"},
                                                            {ProxyType::kSocks5, "SOCKS5"}};

// The value of `key` among `names`, matched without regard to case; the default when the key is
// absent or empty, with a warning when its value is none of them.
template <typename Value, std::size_t N>
Value ReadChoice(const IniFile& ini, const char* key,
                 const std::pair<Value, const char*> (&names)[N], const char* fallback_text,
                 std::vector<std::string>& warnings) {
  const std::string value = ini.ReadString(kSection, key, "");
  if (value.empty()) return names[0].first;
  for (const auto& [choice, name] : names)
    if (EqualIgnoringAsciiCase(value, name)) return choice;
  // Lists the accepted words for the warning. ProxyType=FTP gives "HTTP, SOCKS5" here, then a line
  // ending in "(attendu : HTTP, SOCKS5) ; HTTP est utilisé.", and kHttp is returned.
  std::string expected;
  for (const auto& entry : names)
    expected += (expected.empty() ? "" : ", ") + std::string(entry.second);
  warnings.push_back(std::string("conf.ini, section [") + kSection + "] : valeur inconnue " + key +
                     "=" + value + " (attendu : " + expected + ") ; " + fallback_text +
                     " est utilisé.");
  return names[0].first;
}

// Inverse of ReadChoice: gives the table's own spelling, so "socks5" typed by hand is saved as
// "SOCKS5". A value outside the table is written as the first entry.
template <typename Value, std::size_t N>
const char* NameOf(Value value, const std::pair<Value, const char*> (&names)[N]) {
  for (const auto& [choice, name] : names)
    if (choice == value) return name;
  return names[0].second;
}

}  // namespace

NetworkSettings ReadNetworkSettings(const IniFile& ini, std::vector<std::string>& warnings) {
  NetworkSettings settings;
  settings.proxy = ReadChoice(ini, kProxy, kProxyNames, "le proxy du système", warnings);
  settings.proxy_type = ReadChoice(ini, kProxyType, kTypeNames, "HTTP", warnings);
  settings.proxy_host = ini.ReadString(kSection, kProxyHost, "");
  // The port is read twice, as text and as a number, because the number 0 alone cannot tell an
  // absent port from an unreadable one.
  const std::string port = ini.ReadString(kSection, kProxyPort, "");
  settings.proxy_port = ini.ReadInteger(kSection, kProxyPort, 0);
  // "abc" falls back to 0 and is reported; an absent or empty port and a literal "0" also give 0,
  // but without a warning.
  if (!port.empty() && settings.proxy_port == 0 && port != "0")
    warnings.push_back(std::string("conf.ini, section [") + kSection + "] : " + kProxyPort + "=" +
                       port + " n'est pas un nombre.");
  settings.proxy_user = ini.ReadString(kSection, kProxyUser, "");
  // The proxy's failure ends up as a line in `warnings`, in contrast to the account password,
  // whose failure Settings.cpp keeps in a field of its own.
  UnprotectFailure failure = UnprotectFailure::kNone;
  settings.proxy_password = UnprotectValue(ini, kSection, kProxyPassword, failure);
  if (failure != UnprotectFailure::kNone)
    warnings.push_back(
        "Le mot de passe du proxy enregistré dans conf.ini ne peut pas être "
        "déchiffré : " +
        PasswordProblem(failure, DataProtectionKeyPath(), "du proxy"));
  return settings;
}

void WriteNetworkSettings(IniFile& ini, const NetworkSettings& settings) {
  // A file whose user never chose anything here stays without the section.
  const bool any_key = std::any_of(std::begin(kKeys), std::end(kKeys), [&](const char* key) {
    return ini.ReadValue(kSection, key).has_value();
  });
  // Presence is what counts, not content: once one key exists, even empty, the section is
  // rewritten, so going back to the defaults does replace the old values.
  if (!any_key && settings == NetworkSettings{}) return;
  // Comes before the first WriteString because it can throw; `ini` is then left without a
  // half-written section.
  const std::string password = ProtectValue(settings.proxy_password);
  ini.WriteString(kSection, kProxy, NameOf(settings.proxy, kProxyNames));
  ini.WriteString(kSection, kProxyType, NameOf(settings.proxy_type, kTypeNames));
  ini.WriteString(kSection, kProxyHost, settings.proxy_host);
  // Port 0 stands for "none given" and is stored as empty text, which ReadNetworkSettings takes
  // back as 0 without a warning.
  ini.WriteString(kSection, kProxyPort,
                  settings.proxy_port == 0 ? std::string() : std::to_string(settings.proxy_port));
  ini.WriteString(kSection, kProxyUser, settings.proxy_user);
  ini.WriteString(kSection, kProxyPassword, password);
}

// ProtectValue runs before WriteString is entered, so when it throws the value in `ini` stays as
// it was. An empty password is stored empty, without the marker.
void WriteProxyPassword(IniFile& ini, const std::string& password) {
  ini.WriteString(kSection, kProxyPassword, ProtectValue(password));
}

bool ProxyPasswordInClear(const IniFile& ini) {
  return IsInClear(ini, kSection, kProxyPassword);
}

}  // namespace korvel
