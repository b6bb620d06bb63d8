// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "protocol/TlsContext.h"

#include <openssl/ocsp.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

namespace korvel {
namespace {

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Deleter<T, Free>>;

// A stapled response is taken this far from its validity period, for clocks that differ.
constexpr long kClockSkewSeconds = 300;

constexpr const char* kRevoked = "certificat du serveur révoqué d'après sa réponse OCSP agrafée";
constexpr const char* kStapleMissing =
    "le certificat du serveur exige une réponse OCSP agrafée (must-staple) et le serveur n'en a "
    "fourni aucune de valide";

// Where a connection keeps why the stapled response made it refuse the server: one of the
// texts above, never freed.
int RefusalSlot() {
  static const int slot = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return slot;
}

int Refuse(SSL* ssl, const char* why) {
  SSL_set_ex_data(ssl, RefusalSlot(), const_cast<char*>(why));
  return 0;
}

// Whether the certificate demands a stapled response: its TLS feature extension (RFC 7633)
// lists status_request (5).
bool DemandsStaple(X509* certificate) {
  auto* features =
      static_cast<TLS_FEATURE*>(X509_get_ext_d2i(certificate, NID_tlsfeature, nullptr, nullptr));
  if (features == nullptr) return false;
  bool demands = false;
  for (int i = 0; i < sk_ASN1_INTEGER_num(features); ++i) {
    if (ASN1_INTEGER_get(sk_ASN1_INTEGER_value(features, i)) == TLSEXT_TYPE_status_request)
      demands = true;
  }
  TLS_FEATURE_free(features);
  return demands;
}

enum class Stapled { kNone, kGood, kRevoked };

// What the stapled response says of `leaf`: nothing unless there is one, signed by the leaf's
// issuer or a responder it authorised (checked against the context's trust store), current,
// and about this very certificate.
Stapled StapledStatus(SSL* ssl, X509* leaf, STACK_OF(X509) * chain) {
  const unsigned char* der = nullptr;
  const long length = SSL_get_tlsext_status_ocsp_resp(ssl, &der);
  if (der == nullptr || length <= 0) return Stapled::kNone;
  const Owned<OCSP_RESPONSE, OCSP_RESPONSE_free> response(d2i_OCSP_RESPONSE(nullptr, &der, length));
  if (!response || OCSP_response_status(response.get()) != OCSP_RESPONSE_STATUS_SUCCESSFUL)
    return Stapled::kNone;
  const Owned<OCSP_BASICRESP, OCSP_BASICRESP_free> basic(OCSP_response_get1_basic(response.get()));
  X509* issuer = chain != nullptr && sk_X509_num(chain) > 1 ? sk_X509_value(chain, 1) : nullptr;
  if (!basic || issuer == nullptr) return Stapled::kNone;
  X509_STORE* store = SSL_CTX_get_cert_store(SSL_get_SSL_CTX(ssl));
  if (OCSP_basic_verify(basic.get(), chain, store, 0) != 1) return Stapled::kNone;
  for (int i = 0; i < OCSP_resp_count(basic.get()); ++i) {
    OCSP_SINGLERESP* single = OCSP_resp_get0(basic.get(), i);
    // The certificate's identifier made with the digest the responder chose.
    auto* id = const_cast<OCSP_CERTID*>(OCSP_SINGLERESP_get0_id(single));
    ASN1_OBJECT* algorithm = nullptr;
    if (OCSP_id_get0_info(nullptr, &algorithm, nullptr, nullptr, id) != 1) continue;
    const EVP_MD* digest = EVP_get_digestbyobj(algorithm);
    if (digest == nullptr) continue;
    const Owned<OCSP_CERTID, OCSP_CERTID_free> ours(OCSP_cert_to_id(digest, leaf, issuer));
    if (!ours || OCSP_id_cmp(ours.get(), id) != 0) continue;
    int reason = 0;
    ASN1_GENERALIZEDTIME* revoked_at = nullptr;
    ASN1_GENERALIZEDTIME* this_update = nullptr;
    ASN1_GENERALIZEDTIME* next_update = nullptr;
    const int status =
        OCSP_single_get0_status(single, &reason, &revoked_at, &this_update, &next_update);
    if (OCSP_check_validity(this_update, next_update, kClockSkewSeconds, -1) != 1)
      return Stapled::kNone;
    if (status == V_OCSP_CERTSTATUS_REVOKED) return Stapled::kRevoked;
    return status == V_OCSP_CERTSTATUS_GOOD ? Stapled::kGood : Stapled::kNone;
  }
  return Stapled::kNone;
}

// Runs once the server's chain is verified. A response that cannot be checked counts as none:
// it tells nothing, and only a must-staple certificate needs one.
int CheckStapledStatus(SSL* ssl, void*) {
  X509* leaf = SSL_get0_peer_certificate(ssl);
  if (leaf == nullptr) return 1;
  const Stapled stapled = StapledStatus(ssl, leaf, SSL_get0_verified_chain(ssl));
  if (stapled == Stapled::kRevoked) return Refuse(ssl, kRevoked);
  if (stapled == Stapled::kNone && DemandsStaple(leaf)) return Refuse(ssl, kStapleMissing);
  return 1;
}

}  // namespace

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
  // Renegotiation would let a peer change the session's keys and identity mid-stream; neither
  // side needs it.
  SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION);
  if (SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_ciphersuites(context, PreferredTls13Suites().c_str()) != 1 ||
      SSL_CTX_set_cipher_list(context, kTls12Suites) != 1) {
    SSL_CTX_free(context);
    return nullptr;
  }
  return context;
}

SSL_CTX* NewClientTlsContext() {
  SSL_CTX* context = NewTlsContext(TLS_client_method());
  if (context == nullptr) return nullptr;
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_default_verify_paths(context);
  if (SSL_CTX_set_tlsext_status_type(context, TLSEXT_STATUSTYPE_ocsp) != 1 ||
      SSL_CTX_set_tlsext_status_cb(context, CheckStapledStatus) != 1) {
    SSL_CTX_free(context);
    return nullptr;
  }
  return context;
}

bool SetTlsPeerName(SSL* ssl, const std::string& host) {
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  X509_VERIFY_PARAM_set_hostflags(
      param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
  // An address is checked against the certificate's addresses, and sent as no SNI.
  if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1) return true;
  return SSL_set_tlsext_host_name(ssl, host.c_str()) == 1 &&
         X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0) == 1;
}

const char* StapleRefusal(const SSL* ssl) {
  return static_cast<const char*>(SSL_get_ex_data(ssl, RefusalSlot()));
}

}  // namespace korvel
