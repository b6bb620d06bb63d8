// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Public-key pins: a certificate is named by the SHA-256 of its SubjectPublicKeyInfo, in
// base64, the form HTTP public-key pinning used. A pin survives the certificate's renewal with
// the same key and says nothing about who signed it.

#include <QList>
#include <QSslCertificate>
#include <string>

namespace korvel::app {

// The pin of `certificate`, or an empty text when it cannot be read.
std::string PublicKeyPinSha256(const QSslCertificate& certificate);

// Whether `text` has the form of a pin: the base64 of 32 bytes, in 44 characters.
bool IsPublicKeyPinText(const std::string& text);

// Whether the chain's first (leaf) certificate has the pin `pin`. An empty pin matches nothing.
bool LeafMatchesPin(const QList<QSslCertificate>& chain, const std::string& pin);

}  // namespace korvel::app
