// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// TLS contexts for the connection to the gateway (and for the development gateway), with the
// rules both sides keep: TLS 1.3 with the library's suites, TLS 1.2 with ECDHE and AEAD suites
// only, nothing older, no renegotiation. The client's also asks for a stapled OCSP response and
// checks one that comes, and checks the server's name against its subjectAltName only.

#include <openssl/ssl.h>

#include <string>

namespace korvel {

// The TLS 1.2 suites both sides accept: forward-secret key exchange, authenticated encryption.
inline constexpr const char* kTls12Suites =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

// A new context for `method` (TLS_client_method(), TLS_server_method()), owned by the caller;
// null when the library fails. It offers the library's default TLS 1.3 suites with
// AES-128-GCM first, as browsers do, kTls12Suites, and refuses renegotiation.
SSL_CTX* NewTlsContext(const SSL_METHOD* method);

// A new client context that also verifies the server's chain against the system's roots
// (SSL_CERT_FILE and SSL_CERT_DIR where set), asks for a stapled OCSP response and checks it:
// a certificate the response says is revoked is refused, and so is a certificate that demands
// a staple (TLS feature status_request, "must-staple") without a valid one. Nothing is fetched
// from the network. Null when the library fails.
SSL_CTX* NewClientTlsContext();

// Sets the name the server's certificate must carry on a connection of such a context: a host
// name (also sent as SNI) matched against the certificate's DNS names, never its subject CN, or
// an IP address matched against its IP addresses. False when the library refuses it.
bool SetTlsPeerName(SSL* ssl, const std::string& host);

// Why a failed handshake refused the server's certificate status (the stapled OCSP response,
// or the lack of one), in French; null when that was not why.
const char* StapleRefusal(const SSL* ssl);

// The library's default TLS 1.3 suites, AES-128-GCM moved first where it is one of them.
std::string PreferredTls13Suites();

}  // namespace korvel
