// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/AccountWebSettings.h"

#include "app/CertificatePin.h"
#include "deployment/Deployment.h"

namespace korvel::app {
namespace {

// Keeps the account web settings of the process in one function-local static, built at first use.
// Resolving returns a new value and leaves the stored one alone, so overrides take effect once a
// caller hands the result to SetAccountWebSettings.
AccountWebSettings& Stored() {
  static AccountWebSettings settings{deployment::kServiceDomain, false, {}};
  return settings;
}

bool IsSet(const char* value) {
  return value != nullptr && value[0] != '\0';
}

}  // namespace

bool DevelopmentTrustBuilt() {
#ifdef KORVEL_DEVELOPMENT_TRUST
  return true;
#else
  return false;
#endif
}

AccountWebSettings ResolveAccountWebSettings(const char* domain_override, const char* pin) {
  AccountWebSettings settings{deployment::kServiceDomain, false, {}};
  if (IsSet(domain_override)) {
    settings.service_domain = domain_override;
    settings.domain_overridden = true;
  }
  // A pin that fails one of these tests is dropped silently: certificate_pin stays empty.
  if (IsSet(pin) && DevelopmentTrustBuilt() && IsPublicKeyPinText(pin))
    settings.certificate_pin = pin;
  return settings;
}

const AccountWebSettings& CurrentAccountWebSettings() {
  return Stored();
}

// Assigns into the same object, so references returned earlier by CurrentAccountWebSettings see
// the new values.
void SetAccountWebSettings(AccountWebSettings settings) {
  Stored() = std::move(settings);
}

}  // namespace korvel::app
