// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Certificates for the development gateway and the tests: a certificate authority of our own
// and server certificates it issues, made with the OpenSSL library.

#include <filesystem>
#include <string>
#include <vector>

namespace korvel::gateway {

// The development account service's domain (its port comes after it, see
// DevGateway::ServiceDomain).
inline constexpr const char* kDevelopmentDomain = "korvel.localhost";

// The hosts development certificates are issued for by default: loopback by name and address,
// and the account service's hosts under kDevelopmentDomain, by wildcard and by name (a client
// may not accept a wildcard under "localhost").
std::vector<std::string> DevelopmentHosts();

// A certificate and its private key, both in PEM form.
struct PemPair {
  std::string certificate;
  std::string key;
};

// A new self-signed certificate authority (EC P-256 key, valid ten years).
PemPair MakeCertificateAuthority(const std::string& common_name);

// A new server certificate signed by `authority`, issued for `hosts` (DNS names or IP
// addresses; the first is also the common name), valid `days` days.
PemPair IssueServerCertificate(const PemPair& authority, const std::vector<std::string>& hosts,
                               int days = 825);

// The public-key pin of a certificate: base64 of the SHA-256 of its DER SubjectPublicKeyInfo,
// the "sha256/..." form of HPKP and Chromium's "spki" list. Throws when `certificate_pem` holds
// no certificate.
std::string PublicKeyPinSha256(const std::string& certificate_pem);

// Writes a PEM text; a private key is readable by its owner only.
void WritePem(const std::filesystem::path& file, const std::string& pem, bool is_private);

// Makes ca.pem, ca.key, server.pem and server.key in `dir` (created when missing): a
// development authority and a server certificate for `hosts` issued by it.
void MakeDevelopmentCertificates(const std::filesystem::path& dir,
                                 const std::vector<std::string>& hosts);

}  // namespace korvel::gateway
