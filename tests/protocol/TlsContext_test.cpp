// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The TLS contexts of the connection: the library's own TLS 1.3 suites, all of them, with
// AES-128-GCM offered first, TLS 1.2 with ECDHE and AEAD suites only, nothing older, and no
// renegotiation. Crafted servers test the rules in tests/device/StrictTls_test.cpp.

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
    // Ends the test here on a null context, before the getters below would dereference it.
    ASSERT_TRUE(ours && library);
    const std::vector<std::string> offered = Tls13SuitesOf(ours.get());
    const std::vector<std::string> defaults = Tls13SuitesOf(library.get());
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(offered.front(), "TLS_AES_128_GCM_SHA256");
    // Compared as sets because the order may differ from the library's; a suite missing or added
    // on either side still fails.
    EXPECT_EQ(std::set(offered.begin(), offered.end()), std::set(defaults.begin(), defaults.end()));
    EXPECT_EQ(SSL_CTX_get_min_proto_version(ours.get()), TLS1_2_VERSION);
    EXPECT_NE(SSL_CTX_get_options(ours.get()) & SSL_OP_NO_RENEGOTIATION, 0u);
  }
}

TEST(TlsContext, Tls12SuitesAreEcdheWithAuthenticatedEncryption) {
  const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ours(NewClientTlsContext(),
                                                               &SSL_CTX_free);
  ASSERT_TRUE(ours);
  const STACK_OF(SSL_CIPHER)* ciphers = SSL_CTX_get_ciphers(ours.get());
  int tls12 = 0;
  for (int i = 0; i < sk_SSL_CIPHER_num(ciphers); ++i) {
    const SSL_CIPHER* cipher = sk_SSL_CIPHER_value(ciphers, i);
    // TLS 1.3 suites leave the key exchange open, so the ECDHE check below would fail on them.
    if (std::string(SSL_CIPHER_get_version(cipher)) == "TLSv1.3") continue;
    ++tls12;
    SCOPED_TRACE(SSL_CIPHER_get_name(cipher));
    EXPECT_EQ(SSL_CIPHER_get_kx_nid(cipher), NID_kx_ecdhe);
    EXPECT_TRUE(SSL_CIPHER_is_aead(cipher));
  }
  // An exact count also catches an empty list, for which the checks in the loop would never run.
  EXPECT_EQ(tls12, 6);
  EXPECT_EQ(SSL_CTX_get_tlsext_status_type(ours.get()), TLSEXT_STATUSTYPE_ocsp);
}

}  // namespace
}  // namespace korvel
