// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/CertificatePin.h"

#include <openssl/sha.h>
#include <openssl/x509.h>

#include <QByteArray>
#include <memory>

namespace korvel::app {

std::string PublicKeyPinSha256(const QSslCertificate& certificate) {
  const QByteArray der = certificate.toDer();
  const auto* cursor = reinterpret_cast<const unsigned char*>(der.constData());
  const std::unique_ptr<X509, decltype(&X509_free)> x509(d2i_X509(nullptr, &cursor, der.size()),
                                                         X509_free);
  if (!x509) return {};
  // The DER of the SubjectPublicKeyInfo as the certificate holds it.
  unsigned char* spki = nullptr;
  const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(x509.get()), &spki);
  if (length <= 0) return {};
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(spki, static_cast<std::size_t>(length), digest);
  OPENSSL_free(spki);
  return QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toBase64().toStdString();
}

bool IsPublicKeyPinText(const std::string& text) {
  const QByteArray encoded = QByteArray::fromStdString(text);
  const auto decoded =
      QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
  // Decoding and encoding again gives the text back only for its one canonical form.
  return decoded && (*decoded).size() == SHA256_DIGEST_LENGTH && (*decoded).toBase64() == encoded;
}

bool LeafMatchesPin(const QList<QSslCertificate>& chain, const std::string& pin) {
  if (pin.empty() || chain.isEmpty()) return false;
  const std::string leaf_pin = PublicKeyPinSha256(chain.first());
  return !leaf_pin.empty() && leaf_pin == pin;
}

}  // namespace korvel::app
