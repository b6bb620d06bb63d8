// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The file service's speed and memory: the base64 kernels (Google Benchmark), then the
// transfers end to end through the dispatcher on real files: file.read and file.write of
// 1 GiB with the peak memory above the baseline, and dir.read of 100,000 files side by side
// with find.
//
//   files_bench [benchmark flags] [--scratch=DIR] [--kernels-only] [--transfers=read,write,dir]
//
// DIR (default /tmp) must have about 2.5 GiB free; everything made there is removed.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "BenchSupport.h"
#include "base/Base64.h"
#include "base/JSONValue.h"
#include "device/GatewayClient.h"
#include "platform/AsioMainThread.h"
#include "protocol/TextSinkTransport.h"

namespace {

// Hands one received text to the client and runs its main thread until the answer is sent:
// the file service answers from its worker through the main thread.
void Deliver(korvel::AsioMainThread& main, korvel::GatewayClient& client, std::string message) {
  client.HandleMessage(std::move(message));
  auto& io = main.Context();
  while (client.HasCallsInProgress()) {
    // An io_context that has run out of work stays stopped, and run_one_for would then return at
    // once without running anything, so each pass restarts it first. The 10 ms limit bounds each
    // wait, so the test for calls in progress is repeated even when no handler arrives.
    io.restart();
    io.run_one_for(std::chrono::milliseconds(10));
  }
}

using namespace korvel;
namespace fsys = std::filesystem;
using Clock = std::chrono::steady_clock;

// The fixed seed gives the same bytes on every run, so figures stay comparable. Only whole groups
// of eight bytes are filled: 1000 bytes take 125 draws, while 1001 would leave the last byte zero.
std::string RandomBytes(std::size_t n, unsigned seed) {
  std::string bytes(n, '\0');
  std::mt19937_64 rng(seed);
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    const std::uint64_t v = rng();
    std::memcpy(bytes.data() + i, &v, 8);
  }
  return bytes;
}

// The base64 of `bytes` as it stands inside a JSON string ("/" written "\/").
std::string WireBase64(std::string_view bytes) {
  std::string text;
  AppendBase64JSON(bytes, text);
  return text;
}

// ---- kernels ----

constexpr std::size_t kKernelBytes = 64 << 20;

void BM_EncodeIntoAnswerText(benchmark::State& state) {
  const std::string bytes = RandomBytes(kKernelBytes, 1);
  std::string out;
  // Room for the base64 letters plus one backslash for each slash, so the timed loop never pays
  // for growing the buffer; clear() keeps that capacity between iterations.
  out.reserve(Base64Length(bytes.size()) + Base64SlashCount(bytes));
  for (auto _ : state) {
    out.clear();
    AppendBase64JSON(bytes, out);
    benchmark::DoNotOptimize(out.data());
  }
  // This rate counts the raw input, while the counter below counts the text produced, which is
  // more than a third larger. The two differ for the same run.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["text_bytes_per_second"] =
      benchmark::Counter(static_cast<double>(out.size()) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EncodeIntoAnswerText)->Unit(benchmark::kMillisecond);

void BM_CountSlashes(benchmark::State& state) {
  const std::string bytes = RandomBytes(kKernelBytes, 2);
  for (auto _ : state) benchmark::DoNotOptimize(Base64SlashCount(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_CountSlashes)->Unit(benchmark::kMillisecond);

// Decoding a plain base64 text (no escapes) in the slices file.write uses.
void BM_DecodeLenient(benchmark::State& state) {
  std::string text = WireBase64(RandomBytes(kKernelBytes, 3));
  // The base64 alphabet has no backslash, so this removes just the escapes and leaves the letters
  // as they were.
  std::erase(text, '\\');
  // One output buffer serves all slices: each call writes from its start over the previous result,
  // and only the produced count is kept.
  std::vector<char> out(Base64Decoder::Room(256 * 1024));
  // A new decoder for each iteration, since one decoder follows the text across its slices until
  // Finish ends it. Slices of 262,144 characters are a multiple of four, so here they fall on
  // base64 group boundaries; substr shortens the last one.
  for (auto _ : state) {
    Base64Decoder decoder;
    std::size_t produced = 0;
    for (std::size_t at = 0; at < text.size(); at += 256 * 1024) {
      produced += decoder.Decode(std::string_view(text).substr(at, 256 * 1024), out.data());
    }
    produced += decoder.Finish(out.data());
    benchmark::DoNotOptimize(produced);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeLenient)->Unit(benchmark::kMillisecond);

// The same from the wire text of a JSON string, "\/" escapes and all, as file.write reads it:
// its letters gathered a slice at a time, then decoded.
void BM_DecodeFromWireText(benchmark::State& state) {
  const std::string text = WireBase64(RandomBytes(kKernelBytes, 4));
  std::vector<char> letters(256 * 1024 + 16);
  std::vector<char> out(Base64Decoder::Room(256 * 1024));
  for (auto _ : state) {
    Base64Decoder decoder;
    std::size_t produced = 0;
    // The view moves on by what was consumed, not by the slice size or by the letters gained: an
    // escaped slash takes two characters of the text and gives one letter. The loop ends only if
    // each call consumes something.
    for (std::string_view left = text; !left.empty();) {
      std::size_t consumed = 0;
      const std::size_t n =
          Base64LettersOfJSON(left.substr(0, 256 * 1024), letters.data(), consumed);
      produced += decoder.Decode(std::string_view(letters.data(), n), out.data());
      left.remove_prefix(consumed);
    }
    produced += decoder.Finish(out.data());
    benchmark::DoNotOptimize(produced);
  }
  // Counted over the wire text, backslashes included, so this rate is not directly that of the
  // decoded bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeFromWireText)->Unit(benchmark::kMillisecond);

void BM_CountLettersOfWireText(benchmark::State& state) {
  const std::string text = WireBase64(RandomBytes(kKernelBytes, 5));
  for (auto _ : state) benchmark::DoNotOptimize(Base64LetterCountJSON(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CountLettersOfWireText)->Unit(benchmark::kMillisecond);

// ---- transfers ----

// Keeps the last text sent, without copying it.
struct LastSent {
  // Null until something has been sent. The transport's callback captures this object's address,
  // so the object must stay in place and outlive the client; the measuring functions declare it
  // before the client for that reason.
  std::shared_ptr<const std::string> last;
  std::unique_ptr<IWebSocketTransport> Transport() {
    return std::make_unique<TextSinkTransport>(
        [this](std::shared_ptr<const std::string> text) { last = std::move(text); });
  }
};

using bench::ResetPeak;
using bench::StatusKiB;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Repeats one 64 MiB random block and trims the last write to what is left: 1 GiB takes 16 full
// writes, and a size of 1000 takes a single write of 1000 bytes.
void WriteRandomFile(const fsys::path& path, std::uint64_t size) {
  std::ofstream out(path, std::ios::binary);
  const std::string block = RandomBytes(64 << 20, 9);
  for (std::uint64_t done = 0; done < size; done += block.size()) {
    out.write(block.data(),
              static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), size - done)));
  }
}

void MeasureFileRead(const fsys::path& scratch_parent) {
  constexpr std::uint64_t kSize = 1ull << 30;
  const bench::ScratchHome scratch(scratch_parent);
  WriteRandomFile(scratch.documents / "big.bin", kSize);
  AsioMainThread main;
  LastSent sent;
  GatewayClient client(main, sent.Transport());
  // Once to bring the file into the page cache, once measured.
  for (int round = 0; round < 2; ++round) {
    // Drops the first round's answer, well over 1 GB of text, before the baseline is taken, so
    // that it is not held while the second one is built.
    sent.last.reset();
    const long baseline = StatusKiB("VmRSS");
    // The high-water mark covers the whole life of the process, so without a reset it could still
    // show the kernels or the earlier round.
    ResetPeak();
    const auto start = Clock::now();
    Deliver(
        main, client,
        R"({"call":"filesystem.file.read","callId":1,"params":{"library":"documents","file":"big.bin"}})");
    const double seconds = Seconds(Clock::now() - start);
    const long peak = StatusKiB("VmHWM");
    if (round == 1) {
      // The status values are in KiB, hence the 1024. The answer is still held here and counts in
      // the peak: base64 takes 4/3 of the file and about one letter in 64 gains a backslash, so
      // the text alone is about 1.35 times the file size.
      const double above = static_cast<double>(peak - baseline) * 1024.0;
      std::printf(
          "file.read 1 GiB: answer %.0f MB in %.2f s (%.2f GB/s of file); peak memory above "
          "baseline %.0f MB = %.3f x the file size\n",
          static_cast<double>(sent.last->size()) / 1e6, seconds,
          static_cast<double>(kSize) / seconds / 1e9, above / 1e6,
          above / static_cast<double>(kSize));
    }
  }
}

void MeasureFileWrite(const fsys::path& scratch_parent) {
  constexpr std::uint64_t kSize = 1ull << 30;
  const bench::ScratchHome scratch(scratch_parent);
  // The target starts as a file of 1000 bytes, so the call meets an existing file; the size
  // printed at the end should be 1073741824.
  WriteRandomFile(scratch.documents / "big.bin", 1000);
  AsioMainThread main;
  LastSent sent;
  GatewayClient client(main, sent.Transport());
  std::string message =
      R"({"call":"filesystem.file.write","callId":1,"params":{"library":"documents","file":"big.bin","content":")";
  {
    // The raw gigabyte lives only in this block and is freed before the baseline is read. The
    // reserve covers the base64, its escapes and the three closing characters, so the message is
    // never reallocated while it grows.
    const std::string bytes = RandomBytes(kSize, 10);
    message.reserve(message.size() + Base64Length(kSize) + Base64SlashCount(bytes) + 4);
    AppendBase64JSON(bytes, message);
  }
  message += "\"}}";
  // Taken now because the message is moved away below.
  const std::size_t message_size = message.size();
  // The finished message is already resident and so part of the baseline; the difference from the
  // peak is what handling it needs on top. Copying it instead of moving it would add its whole
  // size to that figure.
  const long baseline = StatusKiB("VmRSS");
  ResetPeak();
  const auto start = Clock::now();
  Deliver(main, client, std::move(message));
  const double seconds = Seconds(Clock::now() - start);
  const long peak = StatusKiB("VmHWM");
  const bool ok =
      sent.last && sent.last->find("\"success\":true,\"message\":\"\"") != std::string::npos;
  std::printf(
      "file.write 1 GiB: message %.0f MB, %s in %.2f s (%.2f GB/s of file); peak memory beyond "
      "the received message %.1f MB; file size %ju\n",
      static_cast<double>(message_size) / 1e6, ok ? "written" : "FAILED", seconds,
      static_cast<double>(kSize) / seconds / 1e9,
      static_cast<double>(peak - baseline) * 1024.0 / 1e6,
      static_cast<std::uintmax_t>(fsys::file_size(scratch.documents / "big.bin")));
}

// Asks find for name, modification time and size, so it must stat the entries rather than just
// list names. The time includes starting the shell and find itself.
double TimeFind(const fsys::path& folder) {
  const std::string command =
      "find '" + folder.string() + "' -maxdepth 1 -printf '%f %T@ %s\\n' > /dev/null";
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) std::printf("find failed\n");
  return Seconds(Clock::now() - start);
}

void MeasureDirRead(const fsys::path& scratch_parent) {
  constexpr int kFiles = 100000;
  const bench::ScratchHome scratch(scratch_parent);
  const fsys::path folder = scratch.documents / "many";
  fsys::create_directory(folder);
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = folder / ("file_" + std::to_string(i) + ".dat");
    const int fd = open(name.c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd >= 0) {
      [[maybe_unused]] const ssize_t n = write(fd, name.data(), static_cast<std::size_t>(i % 100));
      close(fd);
    }
  }
  AsioMainThread main;
  LastSent sent;
  GatewayClient client(main, sent.Transport());
  std::vector<double> ours;
  std::vector<double> finds;
  for (int round = 0; round < 7; ++round) {
    // The two are timed in turn within each round, so that both meet similar cache conditions,
    // with find first. After sorting, index 7 / 2 = 3 is the fourth of seven values, so a slow
    // first round does not set the result.
    finds.push_back(TimeFind(folder));
    const auto start = Clock::now();
    Deliver(
        main, client,
        R"({"call":"filesystem.dir.read","callId":1,"params":{"library":"documents","file":"many"}})");
    ours.push_back(Seconds(Clock::now() - start));
  }
  std::sort(ours.begin(), ours.end());
  std::sort(finds.begin(), finds.end());
  // Checks the last round's answer only. The number in the text must be changed together with
  // kFiles.
  const bool ok = sent.last && sent.last->find("\"total\":100000") != std::string::npos;
  std::printf(
      "dir.read of %d files: %s, answer %.1f MB; median dir.read %.3f s, median find %.3f s, "
      "ratio %.2f\n",
      kFiles, ok ? "listed" : "FAILED",
      static_cast<double>(sent.last ? sent.last->size() : 0) / 1e6, ours[ours.size() / 2],
      finds[finds.size() / 2], ours[ours.size() / 2] / finds[finds.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  // Takes the benchmark library's own flags out of argc and argv, so it must come before the loop,
  // which rejects whatever it does not know.
  benchmark::Initialize(&argc, argv);
  fsys::path scratch = "/tmp";
  bool kernels_only = false;
  std::string transfers = "read,write,dir";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--scratch=", 0) == 0) {
      scratch = arg.substr(10);
    } else if (arg.rfind("--transfers=", 0) == 0) {
      transfers = arg.substr(12);
    } else if (arg == "--kernels-only") {
      kernels_only = true;
    } else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (kernels_only) return 0;
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  // Plain substring tests: the order in the argument does not matter, the transfers run as read,
  // write, dir, and a list naming none of them runs nothing.
  if (transfers.find("read") != std::string::npos) MeasureFileRead(scratch);
  if (transfers.find("write") != std::string::npos) MeasureFileWrite(scratch);
  if (transfers.find("dir") != std::string::npos) MeasureDirRead(scratch);
  return 0;
}
