// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "protocol/TlsContext.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace korvel {

std::string PreferredTls13Suites() {
  std::vector<std::string_view> suites;
  const std::string_view defaults = OSSL_default_ciphersuites();
  for (std::size_t start = 0; start < defaults.size();) {
    const std::size_t end = std::min(defaults.find(':', start), defaults.size());
    suites.push_back(defaults.substr(start, end - start));
    start = end + 1;
  }
  // AES-128-GCM takes four fewer rounds than AES-256-GCM, which the library lists first, and a
  // transfer spends most of its CPU in the cipher.
  std::stable_partition(suites.begin(), suites.end(),
                        [](std::string_view suite) { return suite == "TLS_AES_128_GCM_SHA256"; });
  std::string list;
  for (const std::string_view suite : suites) {
    if (!list.empty()) list += ':';
    list += suite;
  }
  return list;
}

SSL_CTX* NewTlsContext(const SSL_METHOD* method) {
  SSL_CTX* context = SSL_CTX_new(method);
  if (context == nullptr) return nullptr;
  if (SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_ciphersuites(context, PreferredTls13Suites().c_str()) != 1) {
    SSL_CTX_free(context);
    return nullptr;
  }
  return context;
}

}  // namespace korvel
