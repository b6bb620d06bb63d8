// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Remote deletions end to end through the dispatcher on real files, to the user's trash and
// for good, runs alternated: dir.delete of a folder of 10,000 small files, then the latency of
// file.delete of one file, and that of one name deleted again and again (each new entry of a
// name already in the trash looks for a free name first).
//
//   deletion_bench [--scratch=DIR] [--rounds=N]
//
// DIR (default /tmp) holds a home of its own, trash included; everything is removed after.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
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
using Clock = std::chrono::steady_clock;

// The trash of the benchmark's home emptied, so that one phase does not slow the next.
void EmptyTrash(const bench::ScratchHome& home) {
  std::error_code ignored;
  fsys::remove_all(home.root / ".local" / "share" / "Trash", ignored);
}

class Client {
 public:
  Client()
      : client_(main_, std::make_unique<TextSinkTransport>(
                           [this](auto text) { last_ = std::move(text); })) {}

  void SetTrash(bool on) { client_.SetKeepDeletedInTrash(on); }

  // Sends one call and runs the main thread until it is answered; the answer's outcome.
  std::string Call(const std::string& name, const std::string& params) {
    client_.HandleMessage(R"({"call":")" + name + R"(","callId":)" + std::to_string(++id_) +
                          R"(,"params":)" + params + "}");
    auto& io = main_.Context();
    while (client_.HasCallsInProgress()) {
      io.restart();
      io.run_one_for(std::chrono::milliseconds(10));
    }
    return bench::CallOutcome(last_ ? *last_ : std::string());
  }

 private:
  AsioMainThread main_;
  GatewayClient client_;
  std::shared_ptr<const std::string> last_;
  int id_ = 0;
};

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

const char* ModeName(bool trash) {
  return trash ? "to the trash" : "for good";
}

void MeasureFolder(const bench::ScratchHome& home, Client& client, int rounds) {
  constexpr int kFiles = 10000;
  std::vector<double> times[2];
  for (int round = 0; round < rounds; ++round) {
    for (const bool trash : {true, false}) {
      const fsys::path folder = home.documents / "many";
      fsys::create_directory(folder);
      for (int i = 0; i < kFiles; ++i) std::ofstream(folder / ("f" + std::to_string(i))) << i;
      sync();
      client.SetTrash(trash);
      const auto start = Clock::now();
      const std::string outcome =
          client.Call("filesystem.dir.delete", R"({"library":"documents","file":"many"})");
      times[trash].push_back(Milliseconds(Clock::now() - start));
      if (outcome != "ok") std::printf("dir.delete %s: %s\n", ModeName(trash), outcome.c_str());
      EmptyTrash(home);
    }
  }
  for (const bool trash : {true, false}) {
    std::printf("dir.delete of 10,000 files %-12s median %8.2f ms over %d runs\n", ModeName(trash),
                Median(times[trash]), rounds);
  }
}

void MeasureOneFile(const bench::ScratchHome& home, Client& client, int rounds, bool same_name) {
  const int calls = 200 * rounds;
  std::vector<double> times[2];
  for (int i = 0; i < calls; ++i) {
    for (const bool trash : {true, false}) {
      const std::string name = same_name ? "same.txt" : "f" + std::to_string(i) + ".txt";
      std::ofstream(home.documents / name) << "x";
      client.SetTrash(trash);
      const auto start = Clock::now();
      const std::string outcome = client.Call(
          "filesystem.file.delete", R"({"library":"documents","file":")" + name + R"("})");
      times[trash].push_back(Milliseconds(Clock::now() - start) * 1000.0);
      if (outcome != "ok") std::printf("file.delete %s: %s\n", ModeName(trash), outcome.c_str());
    }
  }
  for (const bool trash : {true, false}) {
    std::printf("file.delete of %-9s %-12s median %7.1f us, p99 %7.1f us over %d calls%s\n",
                same_name ? "one name" : "new names", ModeName(trash), Median(times[trash]),
                Percentile(times[trash], 0.99), calls,
                same_name && trash ? " (the trash fills with that name)" : "");
  }
  EmptyTrash(home);
}

}  // namespace

int main(int argc, char** argv) {
  fsys::path scratch = "/tmp";
  int rounds = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--scratch=", 0) == 0) {
      scratch = arg.substr(10);
    } else if (arg.rfind("--rounds=", 0) == 0) {
      rounds = std::max(1, std::atoi(arg.c_str() + 9));
    } else {
      std::fprintf(stderr, "usage: %s [--scratch=DIR] [--rounds=N]\n", argv[0]);
      return 2;
    }
  }
  const bench::ScratchHome home(scratch);
  Client client;
  MeasureFolder(home, client, rounds);
  MeasureOneFile(home, client, rounds, false);
  MeasureOneFile(home, client, rounds, true);
  return 0;
}
