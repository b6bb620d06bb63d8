// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Where the account web pages live and which development certificate the embedded browsers
// may trust. A deployment's own service domain comes in through deployment/Deployment.h; the
// development overrides below serve tests and local runs against the development service.

#include <string>

namespace korvel::app {

struct AccountWebSettings {
  // The DNS domain of the account web application, e.g. "korvel.localhost"; a development
  // override may add a port ("korvel.localhost:8443").
  std::string service_domain;
  bool domain_overridden = false;
  // Base64 of the SHA-256 of a server certificate's public key (SubjectPublicKeyInfo): that
  // certificate is accepted although no trusted authority signed it. Empty: none.
  std::string certificate_pin;
};

// Development override of the service domain.
inline constexpr char kServiceDomainOverrideVariable[] = "KORVEL_SERVICE_DOMAIN";
// Development certificate pin; honoured only by builds made with KORVEL_DEVELOPMENT_TRUST.
inline constexpr char kDevCertPinVariable[] = "KORVEL_DEV_CERT_PIN";

// Whether this build may trust a development certificate through a pin.
bool DevelopmentTrustBuilt();

// The built-in settings with the overrides given (null or empty: not set). A pin is dropped
// when the build does not honour it or when it is no pin (IsPublicKeyPinText).
AccountWebSettings ResolveAccountWebSettings(const char* domain_override, const char* pin);

// The settings in force in this process: the built-in ones until SetAccountWebSettings.
const AccountWebSettings& CurrentAccountWebSettings();
void SetAccountWebSettings(AccountWebSettings settings);

}  // namespace korvel::app
