// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// What the safeguards against faults and hostile gateways cost, end to end through the client
// on real files:
//  - file.write of 1 GiB through a new file put in place (the ordinary case) against the
//    write in place (a file with two names), with throughput and peak memory;
//  - the answer to a 1 GiB text that is not JSON, with the peak memory against its size.
//
//   safety_bench [--scratch=DIR] [--size-mib=N]
//
// DIR (default /tmp) must have about three times the size free; everything made there goes.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "BenchSupport.h"
#include "base/Base64.h"
#include "device/GatewayClient.h"
#include "platform/AsioMainThread.h"
#include "protocol/TextSinkTransport.h"

namespace {

using namespace korvel;
namespace fsys = std::filesystem;
using Clock = std::chrono::steady_clock;

using bench::ResetPeak;
using bench::StatusKiB;

// One client on a main thread of its own making, fed one message at a time.
struct Agent {
  AsioMainThread main;
  std::shared_ptr<const std::string> answer;
  GatewayClient client{
      main, std::make_unique<TextSinkTransport>([this](std::shared_ptr<const std::string> text) {
        answer = std::move(text);
        main.Stop();
      })};
  // Hands the message over and runs the main thread until the answer is sent.
  double Answer(std::string message) {
    answer.reset();
    const auto start = Clock::now();
    main.Post([this, &message] { client.HandleMessage(std::move(message)); });
    main.Run();
    return std::chrono::duration<double>(Clock::now() - start).count();
  }
};

std::string WriteMessage(std::uint64_t size) {
  std::string bytes(size, '\0');
  std::mt19937_64 rng(11);
  for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    const std::uint64_t v = rng();
    std::memcpy(bytes.data() + i, &v, 8);
  }
  std::string message =
      R"({"call":"filesystem.file.write","callId":1,"params":{"library":"documents","file":"big.bin","content":")";
  message.reserve(message.size() + Base64Length(size) + Base64SlashCount(bytes) + 4);
  AppendBase64JSON(bytes, message);
  message += "\"}}";
  return message;
}

void MeasureWrite(const fsys::path& documents, std::uint64_t size, bool two_names) {
  const fsys::path file = documents / "big.bin";
  std::ofstream(file) << "old";
  if (two_names) fsys::create_hard_link(file, documents / "second-name.bin");
  Agent agent;
  std::string message = WriteMessage(size);
  const double message_mb = static_cast<double>(message.size()) / 1e6;
  const long baseline = StatusKiB("VmRSS");
  ResetPeak();
  const double seconds = agent.Answer(std::move(message));
  const long peak = StatusKiB("VmHWM");
  const bool ok =
      agent.answer && agent.answer->find(R"("success":true,"message":"")") != std::string::npos;
  std::printf(
      "file.write %s: %s %.0f MiB in %.2f s = %.2f GB/s of file; message %.0f MB; peak memory "
      "beyond the received message %.1f MB\n",
      two_names ? "in place (two names)       " : "through a new file put in place",
      ok ? "wrote" : "FAILED", static_cast<double>(size) / 1048576.0, seconds,
      static_cast<double>(size) / seconds / 1e9, message_mb,
      static_cast<double>(peak - baseline) * 1024.0 / 1e6);
  fsys::remove(file);
  if (two_names) fsys::remove(documents / "second-name.bin");
}

void MeasureInvalidMessage(std::uint64_t size) {
  Agent agent;
  const long baseline = StatusKiB("VmRSS");
  ResetPeak();
  std::string text(size, 'x');
  const double seconds = agent.Answer(std::move(text));
  const long peak = StatusKiB("VmHWM");
  const double above = static_cast<double>(peak - baseline) * 1024.0;
  std::printf(
      "invalid message of %.0f MiB: answer %.0f MB in %.2f s; peak memory (message included) "
      "%.0f MB = %.3f x the message\n",
      static_cast<double>(size) / 1048576.0,
      static_cast<double>(agent.answer ? agent.answer->size() : 0) / 1e6, seconds, above / 1e6,
      above / static_cast<double>(size));
}

}  // namespace

int main(int argc, char** argv) {
  fsys::path scratch = "/tmp";
  std::uint64_t size = 1ull << 30;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--scratch=", 0) == 0) {
      scratch = arg.substr(10);
    } else if (arg.rfind("--size-mib=", 0) == 0) {
      size = std::stoull(arg.substr(11)) << 20;
    } else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  std::string pattern = (scratch / "korvel-safety-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const fsys::path root = pattern;
  fsys::create_directories(root / "Documents");
  fsys::create_directories(root / ".config");
  setenv("HOME", root.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / ".config").c_str(), 1);

  MeasureInvalidMessage(size);
  MeasureWrite(root / "Documents", size, false);
  MeasureWrite(root / "Documents", size, true);
  std::error_code ignored;
  fsys::remove_all(root, ignored);
  return 0;
}
