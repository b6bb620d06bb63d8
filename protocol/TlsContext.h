#pragma once
// New TLS contexts for the connection to the gateway (and for the development gateway). Where
// the processor has 512-bit AES and carry-less multiplication, their AES-128-GCM records are
// encrypted by protocol/AesGcm, which an OpenSSL provider of our own offers to the TLS library
// and which these contexts prefer; everything else is the library's own.

#include <openssl/ssl.h>

namespace korvel {

// A new context for `method` (TLS_client_method(), TLS_server_method()), owned by the caller,
// at least TLS 1.2 as in the library's defaults; null when the library fails.
SSL_CTX* NewTlsContext(const SSL_METHOD* method);

// Whether the contexts made from now on use our AES-128-GCM.
bool TlsContextsUseOwnAesGcm();

}  // namespace korvel
