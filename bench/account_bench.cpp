// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The sign-in scrambler: a 1 KB text (accented, so the Windows-1252 step does real work) and a
// whole account page address, as the window builds one at each connection.

#include <benchmark/benchmark.h>

#include <string>

#include "account/PasswordScrambler.h"
#include "account/SignInAddresses.h"

namespace {

std::string KilobyteText() {
  std::string text;
  while (text.size() < 1024) text += "login=zoé@example.org&passwd=s3cr€t&date=2026-12-17&";
  text.resize(1024);
  return text;
}

void BM_CryptString1KB(benchmark::State& state) {
  const std::string text = KilobyteText();
  for (auto _ : state) benchmark::DoNotOptimize(korvel::account::CryptString(text));
  // Reported per byte of text: ns per byte is 1e9 divided by the bytes per second shown.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CryptString1KB);

void BM_AccountPageAddress(benchmark::State& state) {
  const auto date = korvel::account::LocalToday();
  for (auto _ : state) {
    benchmark::DoNotOptimize(korvel::account::AccountPageAddress(
        "korvel.localhost:22020", "ann@example.org", "mot de passe", date));
  }
}
BENCHMARK(BM_AccountPageAddress);

}  // namespace

BENCHMARK_MAIN();
