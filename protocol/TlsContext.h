// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// New TLS contexts for the connection to the gateway (and for the development gateway): the
// TLS library's own ciphers and default suites, TLS 1.2 at least.

#include <openssl/ssl.h>

#include <string>

namespace korvel {

// A new context for `method` (TLS_client_method(), TLS_server_method()), owned by the caller;
// null when the library fails. It offers the library's default TLS 1.3 suites with
// AES-128-GCM first, as browsers do.
SSL_CTX* NewTlsContext(const SSL_METHOD* method);

// The library's default TLS 1.3 suites, AES-128-GCM moved first where it is one of them.
std::string PreferredTls13Suites();

}  // namespace korvel
