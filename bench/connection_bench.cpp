// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// End-to-end figures of the gateway connection on loopback, over real TLS:
//  - round trips per second: the gateway calls an unsupported function and waits for the
//    answer, one call after another over one connection;
//  - a 256 MB text message each way, in MB/s, and the device client's peak memory above its
//    baseline while it receives and while it sends.
// The development gateway runs in a child process, so that the memory figures are the client's
// alone. Usage: connection_bench [round-trips] [megabytes] [gateway-frame-bytes]
// (the gateway sends each message as one frame unless given a frame size).

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <string>
#include <thread>

#include "BenchSupport.h"
#include "device/GatewayClient.h"
#include "gateway/Certificates.h"
#include "gateway/DevGateway.h"
#include "platform/AsioMainThread.h"

namespace {

using korvel::GatewayClient;
using korvel::gateway::DevGateway;

constexpr const char* kLogin = "bench";
constexpr const char* kPassword = "bench";

using korvel::bench::Now;

// A value of /proc/self/status in kB (VmRSS, VmHWM).
long StatusKB(const std::string& key) {
  return korvel::bench::StatusKiB(key.c_str());
}
using korvel::bench::ResetPeak;

std::string BigCall(std::size_t payload) {
  const std::string head = R"({"call":"bench.big","callId":1,"params":{"data":")";
  const std::string tail = "\"}}";
  std::string text;
  text.reserve(head.size() + payload + tail.size());
  text += head;
  text.append(payload, 'a');
  text += tail;
  return text;
}

// The gateway process: answers one command line at a time on `in` with one line on `out`.
//   rounds N   N unsupported calls, one after another -> elapsed seconds
//   send N     a text call of N payload bytes to the device -> the time it started
//   expect N   waits for a text of at least N bytes from the device -> the time it was whole
//   quit
int GatewayProcess(const std::string& dir, std::size_t frame, int in_fd, int out_fd) {
  FILE* in = fdopen(in_fd, "r");
  FILE* out = fdopen(out_fd, "w");
  DevGateway::Options options;
  options.certificate_file = dir + "/server.pem";
  options.key_file = dir + "/server.key";
  options.fragment_size = frame;
  DevGateway gateway(options);
  gateway.SetAccount(kLogin, kPassword);
  std::fprintf(out, "%u\n", gateway.Port());
  std::fflush(out);
  char command[64];
  std::size_t n = 0;
  while (std::fscanf(in, "%63s %zu", command, &n) == 2) {
    const std::string what = command;
    if (what == "quit") break;
    const auto device = gateway.WaitForDevice(std::chrono::seconds(30));
    if (!device) return 1;
    if (what == "rounds") {
      // Each answer sends the next call from the gateway's own thread.
      std::promise<void> done;
      std::function<void(std::size_t)> next = [&](std::size_t left) {
        if (left == 0) return done.set_value();
        device->CallThen("bench.unsupported", "{}",
                         [&, left](std::optional<std::string>) { next(left - 1); });
      };
      const double start = Now();
      next(n);
      done.get_future().wait();
      std::fprintf(out, "%.9f\n", Now() - start);
    } else if (what == "send") {
      std::string text = BigCall(n);
      const double start = Now();
      device->SendText(std::move(text));
      std::fprintf(out, "%.9f\n", start);
    } else if (what == "expect") {
      const std::size_t before = device->ReceivedCount();
      device->WaitForReceived(before + 1, std::chrono::minutes(5));
      const double end = Now();
      std::fprintf(out, "%.9f %zu\n", end, device->Received(before).size());
    } else {
      break;
    }
    std::fflush(out);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t rounds = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000;
  const std::size_t megabytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 256;
  const std::size_t payload = megabytes << 20;
  const std::size_t frame = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 0;

  char dir_pattern[] = "/tmp/korvel-bench-XXXXXX";
  const std::string dir = mkdtemp(dir_pattern);
  korvel::gateway::MakeDevelopmentCertificates(dir, {"localhost"});
  setenv("SSL_CERT_FILE", (dir + "/ca.pem").c_str(), 1);

  int to_gateway[2], from_gateway[2];
  if (pipe(to_gateway) != 0 || pipe(from_gateway) != 0) return 1;
  const pid_t child = fork();
  if (child == 0) {
    close(to_gateway[1]);
    close(from_gateway[0]);
    _exit(GatewayProcess(dir, frame, to_gateway[0], from_gateway[1]));
  }
  close(to_gateway[0]);
  close(from_gateway[1]);
  FILE* command = fdopen(to_gateway[1], "w");
  FILE* reply = fdopen(from_gateway[0], "r");
  unsigned port = 0;
  if (std::fscanf(reply, "%u", &port) != 1) return 1;
  const auto ask = [&](const char* what, std::size_t n, double* answer) {
    std::fprintf(command, "%s %zu\n", what, n);
    std::fflush(command);
    return std::fscanf(reply, "%lf", answer) == 1;
  };

  korvel::AsioMainThread main_thread;
  std::thread runner([&] { main_thread.Run(); });
  const auto on_main = [&](auto work) { korvel::bench::RunOnMain(main_thread, work); };

  std::unique_ptr<GatewayClient> client;
  std::promise<void> connected;
  std::atomic<double> big_received_at{0};
  std::promise<void> big_received;
  on_main([&] {
    client = std::make_unique<GatewayClient>(main_thread, "localhost",
                                             static_cast<std::int32_t>(port), "korvel_device");
    client->SetLogin(kLogin);
    client->SetPassword(kPassword);
    client->SetGUID("{bench}");
    client->OnConnect = [&](GatewayClient&) { connected.set_value(); };
    client->OnMessage = [&](GatewayClient&, const std::string& text) {
      if (text.size() >= payload && payload > 0) {
        big_received_at = Now();
        big_received.set_value();
      }
    };
    client->SetActive(true);
  });
  connected.get_future().wait();

  double seconds = 0;
  ask("rounds", 1000, &seconds);  // warm-up
  ask("rounds", rounds, &seconds);
  std::printf("round trips: %zu in %.3f s = %.0f per second\n", rounds, seconds,
              static_cast<double>(rounds) / seconds);

  const double mb = static_cast<double>(payload) / (1 << 20);
  const long baseline = StatusKB("VmRSS");
  const bool reset = ResetPeak();
  double sent_at = 0;
  ask("send", payload, &sent_at);
  big_received.get_future().wait();
  on_main([] {});  // the message has been dispatched and released
  const long peak_in = StatusKB("VmHWM");
  if (frame > 0) std::printf("(the gateway sends frames of %zu bytes)\n", frame);
  std::printf(
      "gateway -> client: %.0f MB in %.3f s = %.0f MB/s; client peak %.1f MB above "
      "baseline (%.2f x the message)%s\n",
      mb, big_received_at - sent_at, mb / (big_received_at - sent_at),
      static_cast<double>(peak_in - baseline) / 1024,
      static_cast<double>(peak_in - baseline) * 1024 / static_cast<double>(payload),
      reset ? "" : " [peak not reset]");

  const long baseline_out = StatusKB("VmRSS");
  ResetPeak();
  std::fprintf(command, "expect %zu\n", payload);
  std::fflush(command);
  double start = 0;
  on_main([&] {
    std::string text = BigCall(payload);
    start = Now();
    client->WriteData(std::move(text));
  });
  double end = 0;
  std::size_t received = 0;
  if (std::fscanf(reply, "%lf %zu", &end, &received) != 2) return 1;
  const long peak_out = StatusKB("VmHWM");
  std::printf(
      "client -> gateway: %.0f MB in %.3f s = %.0f MB/s (%zu bytes arrived); client "
      "peak %.1f MB above baseline (%.2f x the message)\n",
      mb, end - start, mb / (end - start), received,
      static_cast<double>(peak_out - baseline_out) / 1024,
      static_cast<double>(peak_out - baseline_out) * 1024 / static_cast<double>(payload));

  on_main([&] { client.reset(); });
  main_thread.Stop();
  runner.join();
  std::fprintf(command, "quit 0\n");
  std::fflush(command);
  waitpid(child, nullptr, 0);
  std::filesystem::remove_all(dir);
  return 0;
}
