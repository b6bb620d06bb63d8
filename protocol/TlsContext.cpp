#include "protocol/TlsContext.h"

namespace korvel {

SSL_CTX* NewTlsContext(const SSL_METHOD* method) {
  SSL_CTX* context = SSL_CTX_new(method);
  if (context != nullptr) SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  return context;
}

}  // namespace korvel
