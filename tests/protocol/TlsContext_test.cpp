// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The TLS contexts of the connection: the library's own TLS 1.3 suites, all of them, with
// AES-128-GCM offered first, and nothing older than TLS 1.2.

#include "protocol/TlsContext.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace korvel {
namespace {

std::vector<std::string> Tls13SuitesOf(SSL_CTX* context) {
  std::vector<std::string> names;
  const STACK_OF(SSL_CIPHER)* ciphers = SSL_CTX_get_ciphers(context);
  for (int i = 0; i < sk_SSL_CIPHER_num(ciphers); ++i) {
    const SSL_CIPHER* cipher = sk_SSL_CIPHER_value(ciphers, i);
    if (std::string(SSL_CIPHER_get_version(cipher)) == "TLSv1.3")
      names.emplace_back(SSL_CIPHER_get_name(cipher));
  }
  return names;
}

TEST(TlsContext, OffersTheLibrarysSuitesWithAes128GcmFirstFromTls12Up) {
  for (const SSL_METHOD* method : {TLS_client_method(), TLS_server_method()}) {
    const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ours(NewTlsContext(method),
                                                                 &SSL_CTX_free);
    const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> library(SSL_CTX_new(method),
                                                                    &SSL_CTX_free);
    ASSERT_TRUE(ours && library);
    const std::vector<std::string> offered = Tls13SuitesOf(ours.get());
    const std::vector<std::string> defaults = Tls13SuitesOf(library.get());
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(offered.front(), "TLS_AES_128_GCM_SHA256");
    EXPECT_EQ(std::set(offered.begin(), offered.end()), std::set(defaults.begin(), defaults.end()));
    EXPECT_EQ(SSL_CTX_get_min_proto_version(ours.get()), TLS1_2_VERSION);
  }
}

}  // namespace
}  // namespace korvel
