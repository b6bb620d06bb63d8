// AES-128-GCM of TLS records (16 KiB of text, 5 bytes of additional data) as TLS 1.3 makes
// them through the EVP calls: the TLS library's own implementation ("provider=default") and
// ours ("provider=korvel-aes-gcm", where the processor has VAES and VPCLMULQDQ). Throughput
// counts the records' text.
//
//   aes_gcm_bench [benchmark flags]

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/TlsContext.h"

namespace {

constexpr int kRecord = 16 * 1024;

void SealRecords(benchmark::State& state, const char* provider, bool encrypting) {
  if (std::string_view(provider) != "provider=default" && !korvel::TlsContextsUseOwnAesGcm()) {
    state.SkipWithError("no 512-bit AES on this processor");
    return;
  }
  EVP_CIPHER* gcm = EVP_CIPHER_fetch(nullptr, "AES-128-GCM", provider);
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> c(EVP_CIPHER_CTX_new(),
                                                                    EVP_CIPHER_CTX_free);
  const std::vector<unsigned char> key(16, 7);
  std::vector<unsigned char> iv(12, 9);
  const std::vector<unsigned char> header(5, 23);
  std::vector<unsigned char> text(kRecord + 16, 42);
  unsigned char tag[16] = {};
  EVP_CipherInit_ex(c.get(), gcm, nullptr, key.data(), nullptr, encrypting ? 1 : 0);
  for (auto _ : state) {
    ++iv[11];
    int n = 0;
    EVP_CipherInit_ex(c.get(), nullptr, nullptr, nullptr, iv.data(), encrypting ? 1 : 0);
    if (!encrypting) EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_AEAD_SET_TAG, 16, tag);
    EVP_CipherUpdate(c.get(), nullptr, &n, header.data(), static_cast<int>(header.size()));
    EVP_CipherUpdate(c.get(), text.data(), &n, text.data(), kRecord);
    // Decrypting with a tag that does not match: the work is the same, the result refused.
    EVP_CipherFinal_ex(c.get(), text.data() + n, &n);
    if (encrypting) EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_AEAD_GET_TAG, 16, tag);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kRecord);
  EVP_CIPHER_free(gcm);
}

void Register() {
  for (const bool encrypting : {true, false}) {
    for (const char* provider : {"provider=default", "provider=korvel-aes-gcm"}) {
      const std::string name = std::string(encrypting ? "Seal/" : "Open/") + provider;
      benchmark::RegisterBenchmark(name.c_str(), [provider, encrypting](benchmark::State& s) {
        SealRecords(s, provider, encrypting);
      });
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Our provider is loaded with the first TLS context, or here.
  korvel::TlsContextsUseOwnAesGcm();
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
