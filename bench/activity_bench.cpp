// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// What the activity journal costs, and what it does:
//  - small calls (file.size, dir.file_exists, dir.read of a small folder) one after another
//    against the development gateway in a process of its own, with and without the journal, in
//    turns within the same run: calls per second and the client's CPU per call;
//  - a file.read of a large file with and without the journal: the client's CPU;
//  - the writer alone: entries per second, and the journal's size per 100,000 entries.
//   activity_bench [small-calls-per-turn] [turns] [read-MiB]

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "BenchSupport.h"
#include "device/GatewayClient.h"
#include "gateway/Certificates.h"
#include "gateway/DevGateway.h"
#include "journal/ActivityDatabase.h"
#include "journal/ActivityWriter.h"
#include "platform/AsioMainThread.h"
#include "platform/DataDirectory.h"

namespace {

using korvel::GatewayClient;
using korvel::gateway::DevGateway;

// The gateway process registers this pair with SetAccount and each Client logs in with it, so both
// sides must keep using the same constants.
constexpr const char* kLogin = "bench@example.com";
constexpr const char* kPassword = "bench";

using korvel::bench::Now;

// Throws the content away as it arrives.
class Discard : public korvel::gateway::AnswerSink {
 public:
  void Piece(std::string_view piece) override { bytes += piece.size(); }
  // GatewayProcess sleeps on this promise until the stream ends. A promise takes one value only,
  // hence a new Discard for each read.
  void End(bool complete) override { done.set_value(complete); }
  std::size_t bytes = 0;
  std::promise<bool> done;
};

// The gateway process: one command line at a time on `in`, one line of answer on `out`.
//   small N   N small calls in turn, each sent when the one before is answered -> seconds
//   read N    one file.read of big.bin, streamed and thrown away -> seconds
int GatewayProcess(const std::string& dir, int in_fd, int out_fd) {
  FILE* in = fdopen(in_fd, "r");
  FILE* out = fdopen(out_fd, "w");
  DevGateway::Options options;
  options.certificate_file = dir + "/server.pem";
  options.key_file = dir + "/server.key";
  DevGateway gateway(options);
  gateway.SetAccount(kLogin, kPassword);
  // The port goes out before any command is read, because main waits for this line before it
  // creates a Client.
  std::fprintf(out, "%u\n", gateway.Port());
  std::fflush(out);
  // In these raw strings the two backslashes reach the JSON as written, where they stand for one:
  // the file asked for is small\a.txt.
  const std::pair<const char*, const char*> calls[] = {
      {"filesystem.file.size", R"({"library":"documents","file":"small\\a.txt"})"},
      {"filesystem.dir.file_exists", R"({"library":"documents","file":"small","name":"b.txt"})"},
      {"filesystem.dir.read", R"({"library":"documents","file":"small"})"},
  };
  char command[64];
  std::size_t n = 0;
  // The width 63 leaves room for the terminating zero in command. Both fields are required, so
  // even a command that needs no number must carry one. End of input also ends the loop.
  while (std::fscanf(in, "%63s %zu", command, &n) == 2) {
    const std::string what = command;
    if (what == "quit") break;
    // Each turn of the client connects anew; its link is the device connected now.
    const auto device = gateway.WaitForDevice(std::chrono::seconds(30));
    if (!device) return 1;
    if (what == "small") {
      std::promise<void> done;
      std::atomic<bool> failed = false;
      // Each answer starts the following call with left - 1, so one call at most is outstanding.
      // With n = 5, left runs 5, 4, 3, 2, 1 and picks calls 2, 1, 0, 2, 1; at 0 the promise is
      // set. The lambdas hold done, failed and next by reference, so this block must not be left
      // before the wait below returns.
      std::function<void(std::size_t)> next = [&](std::size_t left) {
        if (left == 0) return done.set_value();
        const auto& call = calls[left % 3];
        device->CallThen(call.first, call.second, [&, left](std::optional<std::string> answer) {
          // A missing or unsuccessful answer marks the whole batch as failed, but the chain still
          // runs to its full count.
          if (!answer || answer->find(R"("success":true)") == std::string::npos) failed = true;
          next(left - 1);
        });
      };
      const double start = Now();
      next(n);
      done.get_future().wait();
      std::fprintf(out, "%.9f %d\n", Now() - start, failed ? 1 : 0);
    } else if (what == "read") {
      auto sink = std::make_shared<Discard>();
      auto complete = sink->done.get_future();
      const double start = Now();
      device->CallStreamed("filesystem.file.read", R"({"library":"documents","file":"big.bin"})",
                           sink);
      const bool whole = complete.get();
      std::fprintf(out, "%.9f %d\n", Now() - start, whole ? 0 : 1);
    }
    // Without the flush the answer would stay in the stdio buffer while main blocks reading it. A
    // command other than those above writes no line, which would leave main waiting.
    std::fflush(out);
  }
  return 0;
}

// Owns a GatewayClient and the thread that runs its loop. The client is created, configured and
// destroyed on that thread through OnMain. The destructor keeps the order reset, Stop, join, since
// OnMain needs a running loop to finish.
struct Client {
  korvel::AsioMainThread main_thread;
  std::thread runner;
  std::unique_ptr<GatewayClient> client;

  // Blocks until work has run on the loop's thread, which is why capturing by reference is enough
  // here. Calling it from that same thread would wait forever.
  void OnMain(const std::function<void()>& work) {
    std::promise<void> done;
    main_thread.Post([&] {
      work();
      done.set_value();
    });
    done.get_future().wait();
  }

  Client(unsigned port, bool journal) {
    runner = std::thread([this] { main_thread.Run(); });
    std::promise<void> connected;
    OnMain([&] {
      client = std::make_unique<GatewayClient>(main_thread, "localhost",
                                               static_cast<std::int32_t>(port), "korvel_device");
      client->SetLogin(kLogin);
      client->SetPassword(kPassword);
      client->SetGUID("{bench}");
      if (journal) client->KeepActivityJournal(korvel::DataDirectory(), {});
      client->OnConnect = [&](GatewayClient&) { connected.set_value(); };
      // Comes last, so that the login, the journal and OnConnect are in place before the
      // connection starts.
      client->SetActive(true);
    });
    connected.get_future().wait();
  }
  ~Client() {
    OnMain([&] { client.reset(); });
    main_thread.Stop();
    runner.join();
  }
};

void WriterFigures() {
  char pattern[] = "/tmp/korvel-bench-journal-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string path = korvel::journal::JournalPath(dir + "/");
  constexpr int kEntries = 100000;
  korvel::journal::ActivityWriter::Options options;
  // Room for 100,001 entries, one more than the loop records, however far the writing lags behind.
  options.capacity = kEntries + 1;
  options.retention = {0, 0};
  const double cpu_before = korvel::bench::ProcessCpuSeconds();
  const double start = Now();
  {
    korvel::journal::ActivityWriter writer(path, options, {});
    for (int n = 0; n < kEntries; ++n) {
      korvel::journal::ActivityEntry e;
      e.time_ms = korvel::journal::NowMs();
      e.call = n % 3 == 0 ? "filesystem.dir.read" : "filesystem.file.read";
      e.library = "documents";
      e.path = "/home/utilisateur/Documents/Projets/2026/rapport-trimestriel-" + std::to_string(n) +
               ".pdf";
      e.bytes = n;
      e.duration_us = 120;
      writer.Record(std::move(e));
    }
    // The clock is read after the flush and before the writer's destructor, so closing the journal
    // is not in the figures.
    writer.Flush();
    const double seconds = Now() - start;
    std::printf("writer: %d entries in %.3f s = %.0f entries per second, %.1f us of CPU each\n",
                kEntries, seconds, kEntries / seconds,
                (korvel::bench::ProcessCpuSeconds() - cpu_before) * 1e6 / kEntries);
  }
  std::uintmax_t size = 0;
  // Added up once the writer is gone. A file that does not exist sets error and counts for nothing
  // instead of throwing.
  for (const char* suffix : {"", "-wal"}) {
    std::error_code error;
    const auto part = std::filesystem::file_size(path + suffix, error);
    if (!error) size += part;
  }
  std::printf("journal size: %.1f MB per 100,000 entries (paths of about 70 characters)\n",
              static_cast<double>(size) / 1e6);
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t per_turn = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 5000;
  const int turns = argc > 2 ? std::atoi(argv[2]) : 6;
  const std::size_t read_mib = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1024;

  WriterFigures();

  korvel::bench::ScratchHome home(std::filesystem::temp_directory_path());
  korvel::ForceDirectories(korvel::DataDirectory());
  std::filesystem::create_directories(home.documents / "small");
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
    std::ofstream(home.documents / "small" / name) << name;
  korvel::bench::MakeTransferFiles(home.documents, read_mib, 0);

  char dir_pattern[] = "/tmp/korvel-bench-XXXXXX";
  const std::string dir = mkdtemp(dir_pattern);
  korvel::gateway::MakeDevelopmentCertificates(dir, {"localhost"});
  // OpenSSL looks here for its default trusted certificates, so it must be set before the first
  // Client connects to the gateway with its development certificate.
  setenv("SSL_CERT_FILE", (dir + "/ca.pem").c_str(), 1);
  int to_gateway[2], from_gateway[2];
  if (pipe(to_gateway) != 0 || pipe(from_gateway) != 0) return 1;
  // Forked before any Client starts its thread, since a child inherits only the thread that forks.
  // With the gateway in its own process, ProcessCpuSeconds here leaves its work out.
  const pid_t child = fork();
  if (child == 0) {
    // Each side closes the pipe ends it does not use; a write end left open in the reader would
    // keep it from ever seeing end of file.
    close(to_gateway[1]);
    close(from_gateway[0]);
    // Leaves without running exit handlers or flushing stdio buffers copied by the fork, which
    // could print the writer's figures a second time.
    _exit(GatewayProcess(dir, to_gateway[0], from_gateway[1]));
  }
  close(to_gateway[0]);
  close(from_gateway[1]);
  FILE* command = fdopen(to_gateway[1], "w");
  FILE* reply = fdopen(from_gateway[0], "r");
  unsigned port = 0;
  if (std::fscanf(reply, "%u", &port) != 1) return 1;
  // Sends one command and blocks for its answer. False means that the gateway reported a failure
  // or that its pipe closed.
  const auto ask = [&](const char* what, std::size_t n, double& seconds) {
    std::fprintf(command, "%s %zu\n", what, n);
    std::fflush(command);
    int failed = 0;
    return std::fscanf(reply, "%lf %d", &seconds, &failed) == 2 && failed == 0;
  };

  // Small calls: the two kinds of client in turns, so that both meet the same machine.
  double seconds[2] = {0, 0};
  double cpu[2] = {0, 0};
  std::size_t calls[2] = {0, 0};
  // Even turns run without the journal, odd ones with it. By default that is 12 turns, so 6 × 5000
  // = 30,000 measured calls for each kind.
  for (int turn = 0; turn < 2 * turns; ++turn) {
    const int journal = turn % 2;
    Client client(port, journal == 1);
    double warm = 0;
    // 300 unmeasured calls, 100 of each sort, so that connecting and first-use costs stay out of
    // the figures.
    ask("small", 300, warm);
    const double cpu_before = korvel::bench::ProcessCpuSeconds();
    double elapsed = 0;
    if (!ask("small", per_turn, elapsed)) {
      std::printf("small calls FAILED\n");
      return 1;
    }
    // Brings the CPU spent on entries still waiting into this turn's total. The elapsed time is
    // taken by the gateway and does not include this flush.
    if (journal) client.client->FlushActivityJournal();
    cpu[journal] += korvel::bench::ProcessCpuSeconds() - cpu_before;
    seconds[journal] += elapsed;
    calls[journal] += per_turn;
  }
  for (int journal : {0, 1}) {
    std::printf(
        "small calls %s the journal: %zu in %.3f s = %.0f per second, %.1f us of client "
        "CPU each\n",
        journal ? "with" : "without", calls[journal], seconds[journal],
        static_cast<double>(calls[journal]) / seconds[journal],
        cpu[journal] * 1e6 / static_cast<double>(calls[journal]));
  }
  // For example, 9,500 calls per second with the journal against 10,000 without gives 5.0 %; a
  // negative figure means the journal's turns were faster.
  std::printf("the journal's cost: %.1f %% fewer calls per second\n",
              100.0 * (1.0 - (static_cast<double>(calls[1]) / seconds[1]) /
                                 (static_cast<double>(calls[0]) / seconds[0])));

  if (read_mib > 0) {
    // Each read is printed by itself, not summed, so the repeated pair shows how much the figures
    // vary between runs.
    for (int journal : {0, 1, 0, 1}) {
      Client client(port, journal == 1);
      const double cpu_before = korvel::bench::ProcessCpuSeconds();
      double elapsed = 0;
      if (!ask("read", 0, elapsed)) {
        std::printf("read FAILED\n");
        return 1;
      }
      std::printf("file.read of %zu MiB %s the journal: %.3f s, %.3f s of client CPU\n", read_mib,
                  journal ? "with" : "without", elapsed,
                  korvel::bench::ProcessCpuSeconds() - cpu_before);
    }
  }

  std::fprintf(command, "quit 0\n");
  std::fflush(command);
  // The gateway has its certificate and key in dir, so the folder is removed only after that
  // process has ended.
  waitpid(child, nullptr, 0);
  std::filesystem::remove_all(dir);
  return 0;
}
