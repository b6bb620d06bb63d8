#include "protocol/TlsContext.h"

#include "protocol/AesGcm.h"

#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/provider.h>

#include <cstring>
#include <new>

namespace korvel {
namespace {

constexpr const char* kProviderName = "korvel-aes-gcm";
// Optional: the provider is preferred where it has the algorithm, the library's own elsewhere.
constexpr const char* kPreferOurs = "?provider=korvel-aes-gcm";
constexpr std::size_t kKeyBytes = 16;
constexpr std::size_t kIvBytes = 12;
constexpr std::size_t kTagBytes = 16;

// One cipher context. TLS 1.3 gives the key once, then for each record an IV, the record
// header as additional data, the text, and the tag (set before, or read after). TLS 1.2 uses
// the record mode of the library's own GCM (a fixed IV part, whole records with their
// explicit IV and tag through one call), kept here under `records_12`.
struct Context {
  ~Context() {
    EVP_CIPHER_CTX_free(records_12);
    OPENSSL_cleanse(raw_key, sizeof raw_key);
    OPENSSL_cleanse(&key, sizeof key);
    OPENSSL_cleanse(&message, sizeof message);
  }

  bool encrypting = true;
  bool keyed = false;
  bool unused_iv = false;  // an IV was given that no message has used yet
  bool started = false;    // a message is under way
  bool tag_ready = false;  // encrypting: the tag of the message just ended
  bool tag_given = false;  // decrypting: the tag expected
  std::size_t tag_bytes = kTagBytes;
  std::uint8_t raw_key[kKeyBytes] = {};
  std::uint8_t iv[kIvBytes] = {};
  std::uint8_t tag[kTagBytes] = {};
  aes_gcm::Key key;
  aes_gcm::Message message;
  EVP_CIPHER_CTX* records_12 = nullptr;
  std::size_t record_padding_12 = 0;
};

Context* Of(void* context) {
  return static_cast<Context*>(context);
}

void* NewContext(void*) {
  return new (std::nothrow) Context;
}

void FreeContext(void* context) {
  delete Of(context);
}

int SetContextParams(void* context, const OSSL_PARAM params[]);

int Init(void* context, const unsigned char* key, std::size_t key_bytes, const unsigned char* iv,
         std::size_t iv_bytes, const OSSL_PARAM params[], bool encrypting) {
  Context& c = *Of(context);
  c.encrypting = encrypting;
  c.started = c.tag_ready = c.tag_given = false;
  if (key != nullptr) {
    if (key_bytes != kKeyBytes) return 0;
    EVP_CIPHER_CTX_free(c.records_12);
    c.records_12 = nullptr;
    std::memcpy(c.raw_key, key, kKeyBytes);
    aes_gcm::Prepare(key, c.key);
    c.keyed = true;
  }
  if (iv != nullptr) {
    if (iv_bytes != kIvBytes) return 0;
    std::memcpy(c.iv, iv, kIvBytes);
    c.unused_iv = true;
  }
  // Each message needs an IV of its own: one used already never starts another (GCM under
  // the same key and IV would give the key stream away).
  if (c.keyed && c.unused_iv) {
    c.message.Start(c.key, c.iv);
    c.started = true;
    c.unused_iv = false;
  }
  return SetContextParams(context, params);
}

int EncryptInit(void* context, const unsigned char* key, std::size_t key_bytes,
                const unsigned char* iv, std::size_t iv_bytes, const OSSL_PARAM params[]) {
  return Init(context, key, key_bytes, iv, iv_bytes, params, true);
}

int DecryptInit(void* context, const unsigned char* key, std::size_t key_bytes,
                const unsigned char* iv, std::size_t iv_bytes, const OSSL_PARAM params[]) {
  return Init(context, key, key_bytes, iv, iv_bytes, params, false);
}

// Additional data when `out` is null, text otherwise.
int Update(void* context, unsigned char* out, std::size_t* out_bytes, std::size_t out_size,
           const unsigned char* in, std::size_t in_bytes) {
  Context& c = *Of(context);
  if (c.records_12 != nullptr) {
    int n = 0;
    if (in_bytes > INT32_MAX ||
        EVP_CipherUpdate(c.records_12, out, &n, in, static_cast<int>(in_bytes)) != 1) {
      return 0;
    }
    *out_bytes = static_cast<std::size_t>(n);
    return 1;
  }
  if (!c.started) return 0;
  if (out == nullptr) {
    c.message.AddData(in, in_bytes);
  } else if (out_size < in_bytes) {
    return 0;
  } else if (c.encrypting) {
    c.message.Encrypt(in, out, in_bytes);
  } else {
    c.message.Decrypt(in, out, in_bytes);
  }
  *out_bytes = in_bytes;
  return 1;
}

// Ends the message: the tag is kept (encrypting) or checked against the one given.
int Final(void* context, unsigned char* out, std::size_t* out_bytes, std::size_t) {
  Context& c = *Of(context);
  if (c.records_12 != nullptr) {
    int n = 0;
    if (EVP_CipherFinal_ex(c.records_12, out, &n) != 1) return 0;
    *out_bytes = static_cast<std::size_t>(n);
    return 1;
  }
  if (!c.started) return 0;
  c.started = false;
  *out_bytes = 0;
  std::uint8_t computed[kTagBytes];
  c.message.Tag(computed);
  if (c.encrypting) {
    std::memcpy(c.tag, computed, kTagBytes);
    c.tag_ready = true;
    return 1;
  }
  const bool matches = c.tag_given && CRYPTO_memcmp(computed, c.tag, c.tag_bytes) == 0;
  OPENSSL_cleanse(computed, sizeof computed);
  return matches ? 1 : 0;
}

// EVP_Cipher: a whole TLS 1.2 record, or the steps above (`in` null: the end).
int Cipher(void* context, unsigned char* out, std::size_t* out_bytes, std::size_t out_size,
           const unsigned char* in, std::size_t in_bytes) {
  Context& c = *Of(context);
  if (c.records_12 != nullptr) {
    if (in_bytes > INT32_MAX) return 0;
    const int n = EVP_Cipher(c.records_12, out, in, static_cast<unsigned>(in_bytes));
    if (n < 0) return 0;
    *out_bytes = static_cast<std::size_t>(n);
    return 1;
  }
  if (in == nullptr) return Final(context, out, out_bytes, out_size);
  return Update(context, out, out_bytes, out_size, in, in_bytes);
}

// TLS 1.2 record mode, from the fixed part of the IV on: the library's own GCM, keyed alike.
int StartRecords12(Context& c, const OSSL_PARAM& fixed_iv) {
  if (!c.keyed || fixed_iv.data_type != OSSL_PARAM_OCTET_STRING) return 0;
  EVP_CIPHER* gcm = EVP_CIPHER_fetch(nullptr, "AES-128-GCM", "provider=default");
  EVP_CIPHER_CTX* records = EVP_CIPHER_CTX_new();
  const bool ok =
      gcm != nullptr && records != nullptr &&
      EVP_CipherInit_ex2(records, gcm, c.raw_key, nullptr, c.encrypting ? 1 : 0, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(records, EVP_CTRL_GCM_SET_IV_FIXED, static_cast<int>(fixed_iv.data_size),
                          fixed_iv.data) > 0;
  EVP_CIPHER_free(gcm);
  if (!ok) {
    EVP_CIPHER_CTX_free(records);
    return 0;
  }
  EVP_CIPHER_CTX_free(c.records_12);
  c.records_12 = records;
  return 1;
}

int SetContextParams(void* context, const OSSL_PARAM params[]) {
  Context& c = *Of(context);
  if (params == nullptr) return 1;
  if (const OSSL_PARAM* p = OSSL_PARAM_locate_const(params, OSSL_CIPHER_PARAM_AEAD_IVLEN)) {
    std::size_t bytes = 0;
    if (!OSSL_PARAM_get_size_t(p, &bytes) || bytes != kIvBytes) return 0;
  }
  if (const OSSL_PARAM* p = OSSL_PARAM_locate_const(params, OSSL_CIPHER_PARAM_AEAD_TAG)) {
    if (p->data_type != OSSL_PARAM_OCTET_STRING || p->data_size == 0 || p->data_size > kTagBytes) {
      return 0;
    }
    c.tag_bytes = p->data_size;
    if (p->data != nullptr) {
      if (c.encrypting) return 0;
      std::memcpy(c.tag, p->data, p->data_size);
      c.tag_given = true;
    }
  }
  if (const OSSL_PARAM* p = OSSL_PARAM_locate_const(params, OSSL_CIPHER_PARAM_AEAD_TLS1_IV_FIXED)) {
    if (!StartRecords12(c, *p)) return 0;
  }
  if (const OSSL_PARAM* p = OSSL_PARAM_locate_const(params, OSSL_CIPHER_PARAM_AEAD_TLS1_AAD)) {
    if (c.records_12 == nullptr || p->data_type != OSSL_PARAM_OCTET_STRING) return 0;
    const int padding = EVP_CIPHER_CTX_ctrl(c.records_12, EVP_CTRL_AEAD_TLS1_AAD,
                                            static_cast<int>(p->data_size), p->data);
    if (padding <= 0) return 0;
    c.record_padding_12 = static_cast<std::size_t>(padding);
  }
  return 1;
}

int GetContextParams(void* context, OSSL_PARAM params[]) {
  Context& c = *Of(context);
  OSSL_PARAM* p = nullptr;
  if ((p = OSSL_PARAM_locate(params, OSSL_CIPHER_PARAM_IVLEN)) != nullptr &&
      !OSSL_PARAM_set_size_t(p, kIvBytes)) {
    return 0;
  }
  if ((p = OSSL_PARAM_locate(params, OSSL_CIPHER_PARAM_KEYLEN)) != nullptr &&
      !OSSL_PARAM_set_size_t(p, kKeyBytes)) {
    return 0;
  }
  if ((p = OSSL_PARAM_locate(params, OSSL_CIPHER_PARAM_AEAD_TAGLEN)) != nullptr &&
      !OSSL_PARAM_set_size_t(p, c.tag_bytes)) {
    return 0;
  }
  if ((p = OSSL_PARAM_locate(params, OSSL_CIPHER_PARAM_AEAD_TAG)) != nullptr) {
    if (!c.encrypting || !c.tag_ready || p->data_size == 0 || p->data_size > kTagBytes ||
        !OSSL_PARAM_set_octet_string(p, c.tag, p->data_size)) {
      return 0;
    }
  }
  if ((p = OSSL_PARAM_locate(params, OSSL_CIPHER_PARAM_AEAD_TLS1_AAD_PAD)) != nullptr &&
      !OSSL_PARAM_set_size_t(p, c.record_padding_12)) {
    return 0;
  }
  return 1;
}

int GetParams(OSSL_PARAM params[]) {
  OSSL_PARAM* p = nullptr;
  auto set_size = [&](const char* name, std::size_t value) {
    p = OSSL_PARAM_locate(params, name);
    return p == nullptr || OSSL_PARAM_set_size_t(p, value);
  };
  auto set_int = [&](const char* name, int value) {
    p = OSSL_PARAM_locate(params, name);
    return p == nullptr || OSSL_PARAM_set_int(p, value);
  };
  p = OSSL_PARAM_locate(params, OSSL_CIPHER_PARAM_MODE);
  if (p != nullptr && !OSSL_PARAM_set_uint(p, EVP_CIPH_GCM_MODE)) return 0;
  return set_size(OSSL_CIPHER_PARAM_KEYLEN, kKeyBytes) &&
         set_size(OSSL_CIPHER_PARAM_IVLEN, kIvBytes) && set_size(OSSL_CIPHER_PARAM_BLOCK_SIZE, 1) &&
         set_int(OSSL_CIPHER_PARAM_AEAD, 1) && set_int(OSSL_CIPHER_PARAM_CUSTOM_IV, 1) &&
         set_int(OSSL_CIPHER_PARAM_CTS, 0) && set_int(OSSL_CIPHER_PARAM_TLS1_MULTIBLOCK, 0) &&
         set_int(OSSL_CIPHER_PARAM_HAS_RAND_KEY, 0);
}

const OSSL_PARAM* GettableParams(void*) {
  static const OSSL_PARAM kParams[] = {OSSL_PARAM_uint(OSSL_CIPHER_PARAM_MODE, nullptr),
                                       OSSL_PARAM_size_t(OSSL_CIPHER_PARAM_KEYLEN, nullptr),
                                       OSSL_PARAM_size_t(OSSL_CIPHER_PARAM_IVLEN, nullptr),
                                       OSSL_PARAM_size_t(OSSL_CIPHER_PARAM_BLOCK_SIZE, nullptr),
                                       OSSL_PARAM_int(OSSL_CIPHER_PARAM_AEAD, nullptr),
                                       OSSL_PARAM_int(OSSL_CIPHER_PARAM_CUSTOM_IV, nullptr),
                                       OSSL_PARAM_int(OSSL_CIPHER_PARAM_CTS, nullptr),
                                       OSSL_PARAM_int(OSSL_CIPHER_PARAM_TLS1_MULTIBLOCK, nullptr),
                                       OSSL_PARAM_int(OSSL_CIPHER_PARAM_HAS_RAND_KEY, nullptr),
                                       OSSL_PARAM_END};
  return kParams;
}

const OSSL_PARAM* GettableContextParams(void*, void*) {
  static const OSSL_PARAM kParams[] = {
      OSSL_PARAM_size_t(OSSL_CIPHER_PARAM_IVLEN, nullptr),
      OSSL_PARAM_size_t(OSSL_CIPHER_PARAM_KEYLEN, nullptr),
      OSSL_PARAM_size_t(OSSL_CIPHER_PARAM_AEAD_TAGLEN, nullptr),
      OSSL_PARAM_octet_string(OSSL_CIPHER_PARAM_AEAD_TAG, nullptr, 0),
      OSSL_PARAM_size_t(OSSL_CIPHER_PARAM_AEAD_TLS1_AAD_PAD, nullptr),
      OSSL_PARAM_END};
  return kParams;
}

const OSSL_PARAM* SettableContextParams(void*, void*) {
  static const OSSL_PARAM kParams[] = {
      OSSL_PARAM_size_t(OSSL_CIPHER_PARAM_AEAD_IVLEN, nullptr),
      OSSL_PARAM_octet_string(OSSL_CIPHER_PARAM_AEAD_TAG, nullptr, 0),
      OSSL_PARAM_octet_string(OSSL_CIPHER_PARAM_AEAD_TLS1_AAD, nullptr, 0),
      OSSL_PARAM_octet_string(OSSL_CIPHER_PARAM_AEAD_TLS1_IV_FIXED, nullptr, 0), OSSL_PARAM_END};
  return kParams;
}

template <class F>
OSSL_DISPATCH Entry(int id, F* function) {
  return {id, reinterpret_cast<void (*)()>(function)};
}

const OSSL_ALGORITHM* QueryOperation(void*, int operation, int* no_cache) {
  static const OSSL_DISPATCH kGcm[] = {
      Entry(OSSL_FUNC_CIPHER_NEWCTX, NewContext),
      Entry(OSSL_FUNC_CIPHER_FREECTX, FreeContext),
      Entry(OSSL_FUNC_CIPHER_ENCRYPT_INIT, EncryptInit),
      Entry(OSSL_FUNC_CIPHER_DECRYPT_INIT, DecryptInit),
      Entry(OSSL_FUNC_CIPHER_UPDATE, Update),
      Entry(OSSL_FUNC_CIPHER_FINAL, Final),
      Entry(OSSL_FUNC_CIPHER_CIPHER, Cipher),
      Entry(OSSL_FUNC_CIPHER_GET_PARAMS, GetParams),
      Entry(OSSL_FUNC_CIPHER_GETTABLE_PARAMS, GettableParams),
      Entry(OSSL_FUNC_CIPHER_GET_CTX_PARAMS, GetContextParams),
      Entry(OSSL_FUNC_CIPHER_SET_CTX_PARAMS, SetContextParams),
      Entry(OSSL_FUNC_CIPHER_GETTABLE_CTX_PARAMS, GettableContextParams),
      Entry(OSSL_FUNC_CIPHER_SETTABLE_CTX_PARAMS, SettableContextParams),
      {0, nullptr}};
  static const OSSL_ALGORITHM kCiphers[] = {
      {"AES-128-GCM:id-aes128-GCM:2.16.840.1.101.3.4.1.6", "provider=korvel-aes-gcm", kGcm,
       "AES-128-GCM on 512-bit vectors"},
      {nullptr, nullptr, nullptr, nullptr}};
  *no_cache = 0;
  return operation == OSSL_OP_CIPHER ? kCiphers : nullptr;
}

int InitProvider(const OSSL_CORE_HANDLE*, const OSSL_DISPATCH*, const OSSL_DISPATCH** out,
                 void** provider_context) {
  static const OSSL_DISPATCH kProvider[] = {
      Entry(OSSL_FUNC_PROVIDER_QUERY_OPERATION, QueryOperation), {0, nullptr}};
  *out = kProvider;
  *provider_context = const_cast<OSSL_DISPATCH*>(kProvider);
  return 1;
}

// The providers stay loaded while the process runs; their handles are held here.
struct Providers {
  OSSL_PROVIDER* library_default = nullptr;
  OSSL_PROVIDER* ours = nullptr;
};

// Once per process. Loading a provider by name stops the library from loading its default
// provider by itself, so that one is loaded too.
bool Load(Providers& providers) {
  if (!aes_gcm::Supported()) return false;
  if (OSSL_PROVIDER_add_builtin(nullptr, kProviderName, InitProvider) != 1) return false;
  providers.library_default = OSSL_PROVIDER_load(nullptr, "default");
  providers.ours = OSSL_PROVIDER_load(nullptr, kProviderName);
  return providers.library_default != nullptr && providers.ours != nullptr;
}

}  // namespace

bool TlsContextsUseOwnAesGcm() {
  static Providers providers;
  static const bool loaded = Load(providers);
  return loaded;
}

SSL_CTX* NewTlsContext(const SSL_METHOD* method) {
  SSL_CTX* context =
      SSL_CTX_new_ex(nullptr, TlsContextsUseOwnAesGcm() ? kPreferOurs : nullptr, method);
  if (context != nullptr) SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  return context;
}

}  // namespace korvel
