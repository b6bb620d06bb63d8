// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The addresses of the account web application that sign the user in by themselves: each carries
// the scrambled auto-login text (identifier, password and date). The identifier and password go
// in unchanged, "&" and "=" included; the service decodes the value as a whole.

#include <chrono>
#include <string>
#include <string_view>

namespace korvel::account {

// Today's date in the local time zone.
std::chrono::year_month_day LocalToday();

// "login=<login>&passwd=<password>&date=yyyy-mm-dd", nothing escaped.
std::string AutoLoginText(std::string_view login, std::string_view password,
                          std::chrono::year_month_day date);

// https://account-application.<domain>/?autologin=<value>&theme=neptune%2Fdefaut
std::string AccountPageAddress(std::string_view service_domain, std::string_view login,
                               std::string_view password, std::chrono::year_month_day date);

// https://www.<domain>/
std::string WorkspaceBaseAddress(std::string_view service_domain);

// https://www.<domain>/?autologin=<value>#workspace
std::string WorkspaceAddress(std::string_view service_domain, std::string_view login,
                             std::string_view password, std::chrono::year_month_day date);

// Whether `url` is the bare root page of a host of the service domain: it ends with ".",
// the domain and "/", compared exactly.
bool IsBareRootOfServiceDomain(std::string_view url, std::string_view service_domain);

}  // namespace korvel::account
