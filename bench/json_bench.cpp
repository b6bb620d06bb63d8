// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The envelope's hot paths: a small call through the whole dispatcher, and the text form and
// parsing of 100 MB messages (the size class of file transfers).

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <random>

#include "base/JsonAccess.h"
#include "device/GatewayClient.h"
#include "platform/AsioMainThread.h"
#include "protocol/TextSinkTransport.h"

namespace korvel {
namespace {

// Base64-like ASCII: 64 symbols, so one character in 64 is a '/'.
std::string Base64LikeText(std::size_t size) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::mt19937_64 random(42);
  std::string text(size, 'A');
  for (char& c : text) c = kAlphabet[random() & 63];
  return text;
}

std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void BM_DispatchUnsupportedCall(benchmark::State& state) {
  AsioMainThread main_thread;
  GatewayClient client(
      main_thread, std::make_unique<TextSinkTransport>([](std::shared_ptr<const std::string> text) {
        benchmark::DoNotOptimize(text->data());
      }));
  const std::string text = R"({"call":"device.unknown","callId":42,"params":{"a":"b"}})";
  for (auto _ : state) client.HandleMessage(text);
}
BENCHMARK(BM_DispatchUnsupportedCall)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_ToASCIIJSON100MB(benchmark::State& state) {
  JSONValue message = JSONValue::Object();
  message.AddPair("content", Base64LikeText(100 << 20));
  for (auto _ : state) {
    std::string text = ToASCIIJSON(message);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * (100 << 20));
}
BENCHMARK(BM_ToASCIIJSON100MB)->Unit(benchmark::kMillisecond);

// The same into an output buffer whose pages are already mapped: the writer alone, without the
// kernel's cost of handing out 100 MB of fresh memory at each message.
void BM_WriteASCII100MBWarmBuffer(benchmark::State& state) {
  JSONValue message = JSONValue::Object();
  message.AddPair("content", Base64LikeText(100 << 20));
  std::string text;
  message.WriteASCII(text);
  for (auto _ : state) {
    text.clear();
    message.WriteASCII(text);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * (100 << 20));
}
BENCHMARK(BM_WriteASCII100MBWarmBuffer)->Unit(benchmark::kMillisecond);

// A file.write call as the gateway sends it, its content's '/' escaped; parsing must neither
// copy the content nor touch the received text.
void BM_Parse100MBMessage(benchmark::State& state) {
  std::string content = Base64LikeText(100 << 20);
  std::string text =
      R"({"call":"filesystem.file.write","callId":9,"params":{"library":"documents",)"
      R"("file":"a.bin","content":)";
  WriteASCIIString(content, text);
  text += "}}";
  content.clear();
  content.shrink_to_fit();
  std::size_t extra = 0;
  for (auto _ : state) {
    const std::size_t before = HeapInUse();
    auto parsed = JSONValue::Parse(text);
    extra = HeapInUse() - before;
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["extra_bytes"] = static_cast<double>(extra);
  state.counters["extra_ratio"] = static_cast<double>(extra) / static_cast<double>(text.size());
}
BENCHMARK(BM_Parse100MBMessage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvel

BENCHMARK_MAIN();
