// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// How long the connection to the gateway takes when the first address of its name does not
// answer, as on a network whose IPv6 route is broken: the time from the start of an attempt to
// the WebSocket connection (TCP, TLS, WebSocket handshake), median of the runs, against a name
// with the good address only. The process moves to a network and mount namespace of its own
// (root needed): a loopback with an IPv6 and an IPv4 address, an nft rule that drops every
// packet to the IPv6 one, and an /etc/hosts of its own. The development gateway runs in-process.
//   reach_bench [runs (default 10)]

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gateway/Certificates.h"
#include "gateway/DevGateway.h"
#include "platform/AsioMainThread.h"
#include "protocol/BeastTransport.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kBlackholed = "gw.korvel.localhost";  // fd77::1 (dropped), then 10.77.0.1
constexpr const char* kDirect = "gw4.korvel.localhost";     // 10.77.0.1 only

bool Run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Enters the namespaces and sets the addresses, the filter and the names; false when it cannot.
bool PrivateWorld(const fs::path& dir) {
  if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) return false;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  std::ofstream(dir / "hosts") << "fd77::1 " << kBlackholed << "\n10.77.0.1 " << kBlackholed
                               << "\n10.77.0.1 " << kDirect << "\n";
  std::ofstream(dir / "nsswitch.conf") << "hosts: files\n";
  return mount((dir / "hosts").c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) == 0 &&
         mount((dir / "nsswitch.conf").c_str(), "/etc/nsswitch.conf", nullptr, MS_BIND, nullptr) ==
             0 &&
         Run("ip link set lo up") && Run("ip addr add 10.77.0.1/24 dev lo") &&
         Run("ip addr add fd77::1/64 dev lo nodad") && Run("nft add table inet bench") &&
         Run("nft add chain inet bench out '{ type filter hook output priority 0; }'") &&
         Run("nft add rule inet bench out ip6 daddr fd77::1 meta l4proto tcp drop");
}

// Milliseconds from the start of an attempt to the WebSocket connection; negative on failure.
double ConnectOnce(korvel::AsioMainThread& main, const std::string& host, std::uint16_t port) {
  korvel::BeastTransport transport(main, host, port, "korvel_device");
  korvel::TransportEvents events;
  bool connected = false;
  Clock::time_point end;
  events.OnConnect = [&] {
    end = Clock::now();
    connected = true;
    main.Stop();
  };
  events.OnException = [&](const korvel::Exception& e) {
    std::fprintf(stderr, "%s\n", e.Message().c_str());
    main.Stop();
  };
  events.OnError = [&](const std::string& error) {
    std::fprintf(stderr, "%s\n", error.c_str());
    main.Stop();
  };
  transport.SetEvents(std::move(events));
  const Clock::time_point start = Clock::now();
  transport.Connect();
  main.Run();
  return connected ? std::chrono::duration<double, std::milli>(end - start).count() : -1;
}

void Report(const char* what, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  const double median = times.size() % 2 == 1
                            ? times[times.size() / 2]
                            : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
  std::printf("%-48s median %7.1f ms   min %7.1f ms   max %7.1f ms   (%zu runs)\n", what, median,
              times.front(), times.back(), times.size());
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  std::string pattern = (fs::temp_directory_path() / "korvel-reach-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path dir = pattern;
  int status = 0;
  if (!PrivateWorld(dir)) {
    std::fprintf(stderr, "no private network and names here (root, ip and nft needed)\n");
    status = 1;
  } else {
    korvel::gateway::MakeDevelopmentCertificates(dir / "pki", korvel::gateway::DevelopmentHosts());
    setenv("SSL_CERT_FILE", (dir / "pki" / "ca.pem").c_str(), 1);
    korvel::gateway::DevGateway::Options options;
    options.address = "10.77.0.1";
    options.certificate_file = dir / "pki" / "server.pem";
    options.key_file = dir / "pki" / "server.key";
    korvel::gateway::DevGateway gateway(options);
    korvel::AsioMainThread main;
    for (const char* host : {kDirect, kBlackholed}) {
      std::vector<double> times;
      for (int i = 0; i < runs; ++i) {
        const double ms = ConnectOnce(main, host, gateway.Port());
        if (ms < 0) {
          status = 1;
          break;
        }
        times.push_back(ms);
      }
      if (times.empty()) continue;
      Report(host == kDirect ? "connect, one address (IPv4)"
                             : "connect, first address (IPv6) blackholed",
             times);
    }
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return status;
}
