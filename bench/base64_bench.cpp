// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The base64 codec on each path the processor runs (portable, AVX2, AVX-512): encoding a
// content into the text it takes inside a JSON string ("/" written "\/") and counting its "/"
// beforehand, and decoding such a text as file.write does (its letters gathered a slice at a
// time, then decoded) or a plain text straight. Throughput counts the content's bytes, for
// 64 KiB (cache-resident) and 16 MiB (memory-bound) contents; the letter filters alone
// (lenient: any JSON escape; strict: letters and "\/" only) count the bytes of wire text.
//
//   base64_bench [benchmark flags]

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/Base64.h"
#include "base/Base64Path.h"

namespace {

using namespace korvel;

constexpr std::size_t kSizes[] = {64 << 10, 16 << 20};
// The slice of wire text file.write gathers letters from at a time.
constexpr std::size_t kSlice = 256 * 1024;

std::string RandomBytes(std::size_t n) {
  std::string bytes(n, '\0');
  std::mt19937_64 rng(n);
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    const std::uint64_t v = rng();
    std::memcpy(bytes.data() + i, &v, 8);
  }
  return bytes;
}

std::string WireText(const std::string& bytes) {
  std::string text;
  AppendBase64JSON(bytes, text);
  return text;
}

void Report(benchmark::State& state, std::size_t content_bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content_bytes));
}

void Encode(benchmark::State& state, Base64Path path, std::size_t size) {
  UseBase64Path(path);
  const std::string bytes = RandomBytes(size);
  std::string out;
  out.reserve(Base64Length(size) + Base64SlashCount(bytes));
  for (auto _ : state) {
    out.clear();
    AppendBase64JSON(bytes, out);
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, size);
}

// The first pass of file.read, which sizes the answer.
void CountSlashes(benchmark::State& state, Base64Path path, std::size_t size) {
  UseBase64Path(path);
  const std::string bytes = RandomBytes(size);
  for (auto _ : state) benchmark::DoNotOptimize(Base64SlashCount(bytes));
  Report(state, size);
}

void DecodeWireText(benchmark::State& state, Base64Path path, std::size_t size) {
  UseBase64Path(path);
  const std::string text = WireText(RandomBytes(size));
  std::vector<char> letters(kSlice + 16);
  std::vector<char> out(Base64Decoder::Room(kSlice));
  for (auto _ : state) {
    Base64Decoder decoder;
    std::size_t produced = 0;
    for (std::string_view left = text; !left.empty();) {
      std::size_t consumed = 0;
      const std::size_t n = Base64LettersOfJSON(left.substr(0, kSlice), letters.data(), consumed);
      produced += decoder.Decode(std::string_view(letters.data(), n), out.data());
      left.remove_prefix(consumed);
    }
    produced += decoder.Finish(out.data());
    benchmark::DoNotOptimize(produced);
  }
  Report(state, size);
}

// Gathers the letters of the wire text of a content a slice at a time, as file.write does.
// Whole 3-byte groups: no "=" completion, where the strict filter stops.
template <std::size_t (*kLettersOf)(std::string_view, char*, std::size_t&)>
void FilterWireText(benchmark::State& state, Base64Path path, std::size_t size) {
  UseBase64Path(path);
  const std::string text = WireText(RandomBytes(size / 3 * 3));
  std::vector<char> letters(kSlice + 16);
  for (auto _ : state) {
    std::size_t total = 0;
    for (std::string_view left = text; !left.empty();) {
      std::size_t consumed = 0;
      total += kLettersOf(left.substr(0, kSlice), letters.data(), consumed);
      if (consumed == 0) {
        state.SkipWithError("the filter stopped before the end of the text");
        return;
      }
      left.remove_prefix(consumed);
    }
    benchmark::DoNotOptimize(total);
  }
  Report(state, text.size());
}

// The same wire text decoded the way one would with OpenSSL, to hold DecodeWireText against:
// each slice unescaped ("\/" to "/") into a buffer, then EVP_DecodeBlock on its whole groups
// of four letters; the letters of an unfinished group wait for the next slice.
void DecodeWireTextOpenSSL(benchmark::State& state, std::size_t size) {
  const std::string text = WireText(RandomBytes(size));
  std::vector<unsigned char> letters(kSlice + 4);
  std::vector<unsigned char> out(kSlice / 4 * 3 + 3);
  for (auto _ : state) {
    std::size_t produced = 0;
    std::size_t held = 0;
    for (std::string_view left = text; !left.empty();) {
      const std::string_view slice = left.substr(0, kSlice);
      std::size_t n = held;
      std::size_t at = 0;
      while (at < slice.size()) {
        const void* found = std::memchr(slice.data() + at, '\\', slice.size() - at);
        const std::size_t stop =
            found == nullptr
                ? slice.size()
                : static_cast<std::size_t>(static_cast<const char*>(found) - slice.data());
        std::memcpy(letters.data() + n, slice.data() + at, stop - at);
        n += stop - at;
        at = stop;
        // A backslash that ends the slice waits for the next one with its "/".
        if (found == nullptr || stop + 1 == slice.size()) break;
        letters[n++] = static_cast<unsigned char>(slice[stop + 1]);
        at = stop + 2;
      }
      left.remove_prefix(at);
      const std::size_t whole = n / 4 * 4;
      const int decoded = EVP_DecodeBlock(out.data(), letters.data(), static_cast<int>(whole));
      if (decoded < 0) {
        state.SkipWithError("EVP_DecodeBlock failed");
        return;
      }
      produced += static_cast<std::size_t>(decoded);
      held = n - whole;
      std::memmove(letters.data(), letters.data() + whole, held);
    }
    benchmark::DoNotOptimize(produced);
  }
  Report(state, size);
}

void DecodePlainText(benchmark::State& state, Base64Path path, std::size_t size) {
  UseBase64Path(path);
  const std::string text = EncodeBase64(RandomBytes(size));
  std::vector<char> out(Base64Decoder::Room(text.size()));
  for (auto _ : state) {
    Base64Decoder decoder;
    std::size_t produced = decoder.Decode(text, out.data());
    produced += decoder.Finish(out.data() + produced);
    benchmark::DoNotOptimize(produced);
  }
  Report(state, size);
}

}  // namespace

int main(int argc, char** argv) {
  const struct {
    const char* name;
    void (*run)(benchmark::State&, Base64Path, std::size_t);
  } kernels[] = {{"EncodeJSON", Encode},
                 {"CountSlashes", CountSlashes},
                 {"DecodeWireText", DecodeWireText},
                 {"FilterWireText", FilterWireText<Base64LettersOfJSON>},
                 {"FilterStrictWireText", FilterWireText<Base64LettersOfStrictJSON>},
                 {"DecodePlainText", DecodePlainText}};
  for (const auto& kernel : kernels) {
    for (const Base64Path path : SupportedBase64Paths()) {
      for (const std::size_t size : kSizes) {
        const std::string name = std::string(kernel.name) + "/" + Base64PathName(path) + "/" +
                                 std::to_string(size >> 10) + "KiB";
        benchmark::RegisterBenchmark(name.c_str(), kernel.run, path, size)
            ->Unit(benchmark::kMicrosecond);
      }
    }
  }
  for (const std::size_t size : kSizes) {
    const std::string name = "DecodeWireTextOpenSSL/" + std::to_string(size >> 10) + "KiB";
    benchmark::RegisterBenchmark(name.c_str(), DecodeWireTextOpenSSL, size)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
