// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "account/SignInAddresses.h"

#include <cstdio>
#include <ctime>

#include "account/PasswordScrambler.h"

namespace korvel::account {
namespace {

// Builds the sign-in addresses and recognises the root page of a service host. The two address
// builders start from HostAddress, then append the output of AutoLoginText run through
// CryptString. The caller passes the date in, so one value from LocalToday can serve several
// addresses.
std::string FormatDate(std::chrono::year_month_day date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

std::string HostAddress(std::string_view host, std::string_view service_domain) {
  std::string address = "https://";
  address.append(host).append(".").append(service_domain).append("/");
  return address;
}

}  // namespace

// struct tm counts years from 1900 and months from 0, hence the two corrections: tm_year 126 and
// tm_mon 2 give March 2026.
std::chrono::year_month_day LocalToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return std::chrono::year{local.tm_year + 1900} /
         std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)} /
         std::chrono::day{static_cast<unsigned>(local.tm_mday)};
}

std::string AutoLoginText(std::string_view login, std::string_view password,
                          std::chrono::year_month_day date) {
  std::string text = "login=";
  text.append(login).append("&passwd=").append(password).append("&date=");
  return text.append(FormatDate(date));
}

std::string AccountPageAddress(std::string_view service_domain, std::string_view login,
                               std::string_view password, std::chrono::year_month_day date) {
  std::string address = HostAddress("account-application", service_domain);
  // The scrambled value is only hexadecimal digits, so it needs no percent-encoding, whatever the
  // password contains.
  address.append("?autologin=").append(CryptString(AutoLoginText(login, password, date)));
  return address.append("&theme=neptune%2Fdefaut");
}

std::string WorkspaceBaseAddress(std::string_view service_domain) {
  return HostAddress("www", service_domain);
}

std::string WorkspaceAddress(std::string_view service_domain, std::string_view login,
                             std::string_view password, std::chrono::year_month_day date) {
  std::string address = WorkspaceBaseAddress(service_domain);
  address.append("?autologin=").append(CryptString(AutoLoginText(login, password, date)));
  // The fragment has to come last: a query parameter appended after "#" would become part of the
  // fragment.
  return address.append("#workspace");
}

bool IsBareRootOfServiceDomain(std::string_view url, std::string_view service_domain) {
  std::string suffix = ".";
  suffix.append(service_domain).append("/");
  return url.size() >= suffix.size() && url.substr(url.size() - suffix.size()) == suffix;
}

}  // namespace korvel::account
