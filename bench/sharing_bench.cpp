// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// What the sharing rules cost (the real paths of libraries, the protected places, the hidden
// folders), end to end through the client on real files: the CPU time of a file.read of 1 GiB
// and of 10,000 small calls (file.size, dir.read of a folder of ten files), with the checks of
// the paths and without them, in turns within one run (each first in every other round), the
// medians compared.
//
//   sharing_bench [--scratch=DIR] [--rounds=N] [--size-mib=N] [--calls=N] [--only=size|dir|read]
//                 [--checks=on|off]
//
// --checks runs one mode only, the whole time (to profile it).
//
// DIR (default /tmp) must have the file's size free; everything made there is removed.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "BenchSupport.h"
#include "device/GatewayClient.h"
#include "platform/AsioMainThread.h"
#include "protocol/TextSinkTransport.h"

namespace {

using namespace korvel;
namespace fsys = std::filesystem;

// One client on a main thread of its own, fed one message at a time.
struct Agent {
  AsioMainThread main;
  std::shared_ptr<const std::string> answer;
  GatewayClient client{
      main, std::make_unique<TextSinkTransport>(
                [this](std::shared_ptr<const std::string> text) { answer = std::move(text); })};

  void Deliver(const std::string& message) {
    client.HandleMessage(message);
    auto& io = main.Context();
    while (client.HasCallsInProgress()) {
      io.restart();
      io.run_one_for(std::chrono::milliseconds(10));
    }
  }
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Measure {
  const char* key;
  const char* what;
  std::string message;
  int repeat;
  double unit;  // to print per call (1e6 / repeat: microseconds) or whole (1: seconds)
  const char* unit_name;
};

}  // namespace

int main(int argc, char** argv) {
  fsys::path scratch = "/tmp";
  int rounds = 7;
  std::uint64_t mib = 1024;
  int calls = 10000;
  std::string only;
  std::string checks_only;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--scratch=", 0) == 0) {
      scratch = arg.substr(10);
    } else if (arg.rfind("--rounds=", 0) == 0) {
      rounds = std::stoi(arg.substr(9));
    } else if (arg.rfind("--size-mib=", 0) == 0) {
      mib = std::stoull(arg.substr(11));
    } else if (arg.rfind("--calls=", 0) == 0) {
      calls = std::stoi(arg.substr(8));
    } else if (arg.rfind("--only=", 0) == 0) {
      only = arg.substr(7);
    } else if (arg.rfind("--checks=", 0) == 0) {
      checks_only = arg.substr(9);
    } else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  const bench::ScratchHome home(scratch);
  bench::MakeTransferFiles(home.documents, mib, 0);
  fsys::create_directories(home.documents / "small");
  for (int i = 0; i < 10; ++i)
    std::ofstream(home.documents / "small" / ("fichier-" + std::to_string(i) + ".txt")) << i;

  Agent agent;
  const Measure measures[] = {
      {"size", "file.size",
       R"({"call":"filesystem.file.size","callId":1,"params":{"library":"documents","file":"target.bin"}})",
       calls, 1e6 / calls, "us per call"},
      {"dir", "dir.read of 10 files",
       R"({"call":"filesystem.dir.read","callId":1,"params":{"library":"documents","file":"small"}})",
       calls, 1e6 / calls, "us per call"},
      {"read", "file.read of the big file",
       R"({"call":"filesystem.file.read","callId":1,"params":{"library":"documents","file":"big.bin"}})",
       1, 1, "s"},
  };
  std::printf("CPU time (user and system, every thread), median of %d rounds taken in turns\n",
              rounds);
  for (const Measure& m : measures) {
    if (!only.empty() && only != m.key) continue;
    agent.Deliver(m.message);  // the page cache and the client warmed up
    std::vector<double> checked, unchecked;
    for (int round = 0; round < rounds; ++round) {
      // Each mode first in every other round, so that neither gains from coming second.
      for (const bool checks : {round % 2 == 1, round % 2 == 0}) {
        if (!checks_only.empty() && checks != (checks_only == "on")) continue;
        agent.client.Sharing().SetUncheckedForBenchmark(!checks);
        const double start = bench::ProcessCpuSeconds();
        for (int i = 0; i < m.repeat; ++i) agent.Deliver(m.message);
        (checks ? checked : unchecked).push_back(bench::ProcessCpuSeconds() - start);
        if (bench::CallOutcome(*agent.answer) != "ok") {
          std::printf("%s: %s\n", m.what, bench::CallOutcome(*agent.answer).c_str());
          return 1;
        }
      }
    }
    if (checked.empty() || unchecked.empty()) {
      const std::vector<double>& one = checked.empty() ? unchecked : checked;
      std::printf("%-26s %s checks %9.3f %s\n", m.what, checked.empty() ? "without" : "with",
                  Median(one) * m.unit, m.unit_name);
      continue;
    }
    const double with = Median(checked), without = Median(unchecked);
    std::printf("%-26s without checks %9.3f %s, with %9.3f %s: %+.2f %%\n", m.what,
                without * m.unit, m.unit_name, with * m.unit, m.unit_name,
                (with / without - 1) * 100);
  }
  agent.client.Sharing().SetUncheckedForBenchmark(false);
  return 0;
}
