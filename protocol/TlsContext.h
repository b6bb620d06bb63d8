#pragma once
// New TLS contexts for the connection to the gateway (and for the development gateway): the
// TLS library's own ciphers and default suites, TLS 1.2 at least.

#include <openssl/ssl.h>

namespace korvel {

// A new context for `method` (TLS_client_method(), TLS_server_method()), owned by the caller;
// null when the library fails.
SSL_CTX* NewTlsContext(const SSL_METHOD* method);

}  // namespace korvel
