// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// A build without libsecret (a cross build whose target has no libsecret development package):
// there is never a Secret Service, and the key lives in its file.

#include "platform/SecretService.h"

namespace korvel::secret_service {

Lookup LookUpKey(std::span<unsigned char>) {
  return {};
}

Reach StoreKey(std::span<const unsigned char>) {
  return Reach::kNoBus;
}

bool Supported() {
  return false;
}

}  // namespace korvel::secret_service
