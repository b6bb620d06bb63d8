// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// How long the client's main thread is held up while the gateway moves large data: the worst
// lateness of a 10 ms repeating timer on the main thread (an Asio loop, as in korvel-deviced)
// during a file.read and a file.write of a large file and a dir.read of a folder of many
// entries, against the development gateway on loopback, in a process of its own.
//   main_thread_stall_bench [MiB (default 1024)] [entries (default 100000)]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "BenchSupport.h"
#include "GatewayProcess.h"
#include "device/GatewayClient.h"
#include "gateway/Certificates.h"
#include "platform/AsioMainThread.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr char kLogin[] = "ann@example.com";
constexpr char kPassword[] = "mot de passe";

// Runs `work` on a thread of its own while the main thread runs, and reports the worst
// lateness of a 10 ms timer meanwhile.
void Measure(korvel::AsioMainThread& main_thread, const std::string& what,
             const std::function<std::string()>& work) {
  Clock::duration worst{};
  const double cpu_before = korvel::bench::ProcessCpuSeconds();
  Clock::time_point last = Clock::now();
  const Clock::time_point start = last;
  auto probe = main_thread.CreateTimer();
  probe->SetInterval(10);
  probe->SetOnTimer([&] {
    const Clock::time_point now = Clock::now();
    worst = std::max(worst, now - last - std::chrono::milliseconds(10));
    last = now;
  });
  probe->SetEnabled(true);
  std::string outcome;
  std::thread worker([&] {
    outcome = work();
    main_thread.Post([&] { main_thread.Stop(); });
  });
  main_thread.Run();
  worker.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%-30s %8.2f s   client CPU %6.2f s   worst timer lateness %7.1f ms   %s\n",
              what.c_str(), seconds, korvel::bench::ProcessCpuSeconds() - cpu_before,
              std::chrono::duration<double, std::milli>(worst).count(), outcome.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const int entries = argc > 2 ? std::atoi(argv[2]) : 100000;

  std::string pattern = (fs::temp_directory_path() / "korvel-stall-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path root = pattern;
  ::setenv("HOME", (root / "home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  korvel::gateway::MakeDevelopmentCertificates(root / "pki", {"localhost", "127.0.0.1"});
  ::setenv("SSL_CERT_FILE", (root / "pki" / "ca.pem").c_str(), 1);

  const fs::path documents = root / "home" / "Documents";
  korvel::bench::MakeTransferFiles(documents, mib, entries);

  korvel::bench::GatewayProcess gateway(root, root / "pki", kLogin, kPassword);

  int status = 0;
  {
    korvel::AsioMainThread main_thread;
    korvel::GatewayClient client(main_thread, "localhost", gateway.Port(), "korvel_device");
    client.SetLogin(kLogin);
    client.SetPassword(kPassword);
    client.SetGUID("0123456789ABCDEF0123456789ABCDEF");
    client.OnConnect = [&](korvel::GatewayClient&) { main_thread.Stop(); };
    client.OnError = [&](korvel::GatewayClient&, const std::string& error) {
      std::fprintf(stderr, "%s\n", error.c_str());
      main_thread.Stop();
    };
    client.SetActive(true);
    main_thread.Run();
    if (!gateway.WaitForLogin(std::chrono::seconds(5))) {
      std::fprintf(stderr, "the client did not connect\n");
      status = 1;
    } else {
      Measure(main_thread, "file.read " + std::to_string(mib) + " MiB", [&] {
        return korvel::bench::CallOutcome(
            gateway.Call("filesystem.file.read", R"({"library":"documents","file":"big.bin"})"));
      });
      Measure(main_thread, "file.write " + std::to_string(mib) + " MiB", [&] {
        return korvel::bench::CallOutcome(
            gateway.Call("filesystem.file.write",
                         R"({"library":"documents","file":"target.bin","contentFromFile":")" +
                             (documents / "big.bin").string() + "\"}"));
      });
      Measure(main_thread, "dir.read " + std::to_string(entries) + " entries", [&] {
        return korvel::bench::CallOutcome(
            gateway.Call("filesystem.dir.read", R"({"library":"documents","file":"many"})"));
      });
    }
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return status;
}
