// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "gateway/Certificates.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <boost/asio/ip/address.hpp>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "base/Base64.h"

namespace korvel::gateway {
namespace {

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("OpenSSL: ") + what + " failed");
}

KeyPtr NewKey() {
  KeyPtr key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "EC key generation");
  return key;
}

CertPtr NewCertificate(EVP_PKEY* key, const std::string& common_name, int days) {
  CertPtr cert(X509_new());
  Check(cert != nullptr, "X509_new");
  Check(X509_set_version(cert.get(), 2) == 1, "X509_set_version");
  unsigned char serial[16];
  Check(RAND_bytes(serial, sizeof serial) == 1, "RAND_bytes");
  serial[0] &= 0x7F;
  std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>> bn(BN_bin2bn(serial, sizeof serial, nullptr));
  Check(bn && BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert.get())) != nullptr,
        "serial number");
  Check(X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr, "notBefore");
  Check(X509_gmtime_adj(X509_getm_notAfter(cert.get()), std::int64_t{days} * 86400) != nullptr,
        "notAfter");
  Check(X509_set_pubkey(cert.get(), key) == 1, "X509_set_pubkey");
  X509_NAME* name = X509_get_subject_name(cert.get());
  const auto add = [&](const char* field, const std::string& value) {
    Check(X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1,
                                     0) == 1,
          "subject name");
  };
  add("O", "Korvel Development");
  add("CN", common_name);
  return cert;
}

void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()));
  Check(ext != nullptr && X509_add_ext(cert, ext.get(), -1) == 1, "certificate extension");
}

std::string ToPem(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  Check(bio && PEM_write_bio_X509(bio.get(), cert) == 1, "PEM_write_bio_X509");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

std::string ToPem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  Check(bio && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "PEM_write_bio_PrivateKey");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

CertPtr ReadCertificate(const std::string& pem, const char* what) {
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  CertPtr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  Check(cert != nullptr, what);
  return cert;
}

KeyPtr ReadKey(const std::string& pem) {
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  KeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  Check(key != nullptr, "reading the authority's key");
  return key;
}

}  // namespace

std::vector<std::string> DevelopmentHosts() {
  const std::string domain = kDevelopmentDomain;
  return {"localhost", "127.0.0.1", "*." + domain, "account-application." + domain,
          "www." + domain};
}

PemPair MakeCertificateAuthority(const std::string& common_name) {
  KeyPtr key = NewKey();
  CertPtr cert = NewCertificate(key.get(), common_name, 3650);
  Check(X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get())) == 1, "issuer name");
  AddExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  AddExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
  Check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "X509_sign");
  return {ToPem(cert.get()), ToPem(key.get())};
}

PemPair IssueServerCertificate(const PemPair& authority, const std::vector<std::string>& hosts,
                               int days) {
  if (hosts.empty()) throw std::invalid_argument("a server certificate needs a host name");
  CertPtr ca = ReadCertificate(authority.certificate, "reading the authority's certificate");
  KeyPtr ca_key = ReadKey(authority.key);
  KeyPtr key = NewKey();
  CertPtr cert = NewCertificate(key.get(), hosts.front(), days);
  Check(X509_set_issuer_name(cert.get(), X509_get_subject_name(ca.get())) == 1, "issuer name");
  std::string names;
  for (const std::string& host : hosts) {
    boost::system::error_code not_ip;
    boost::asio::ip::make_address(host, not_ip);
    if (!names.empty()) names += ',';
    names += not_ip ? "DNS:" : "IP:";
    names += host;
  }
  AddExtension(cert.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(cert.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
  AddExtension(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  AddExtension(cert.get(), ca.get(), NID_subject_alt_name, names);
  AddExtension(cert.get(), ca.get(), NID_subject_key_identifier, "hash");
  AddExtension(cert.get(), ca.get(), NID_authority_key_identifier, "keyid");
  Check(X509_sign(cert.get(), ca_key.get(), EVP_sha256()) > 0, "X509_sign");
  return {ToPem(cert.get()), ToPem(key.get())};
}

std::string PublicKeyPinSha256(const std::string& certificate_pem) {
  CertPtr cert = ReadCertificate(certificate_pem, "reading the certificate");
  unsigned char* der = nullptr;
  const int length = i2d_PUBKEY(X509_get0_pubkey(cert.get()), &der);
  Check(length > 0, "i2d_PUBKEY");
  unsigned char digest[SHA256_DIGEST_LENGTH];
  const bool hashed = EVP_Digest(der, static_cast<std::size_t>(length), digest, nullptr,
                                 EVP_sha256(), nullptr) == 1;
  OPENSSL_free(der);
  Check(hashed, "SHA-256");
  return EncodeBase64(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

void WritePem(const std::filesystem::path& file, const std::string& pem, bool is_private) {
  std::filesystem::remove(file);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (is_private) {
      std::filesystem::permissions(
          file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    out << pem;
    if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
  }
}

void MakeDevelopmentCertificates(const std::filesystem::path& dir,
                                 const std::vector<std::string>& hosts) {
  std::filesystem::create_directories(dir);
  const PemPair ca = MakeCertificateAuthority("Korvel Development CA");
  const PemPair server = IssueServerCertificate(ca, hosts);
  WritePem(dir / "ca.pem", ca.certificate, false);
  WritePem(dir / "ca.key", ca.key, true);
  WritePem(dir / "server.pem", server.certificate, false);
  WritePem(dir / "server.key", server.key, true);
}

}  // namespace korvel::gateway
