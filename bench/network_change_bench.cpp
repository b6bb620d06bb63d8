// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// How soon the device client is logged in again after the network changes, against the
// development gateway, both in a network namespace of the benchmark's own with a pair of
// virtual interfaces whose routes and addresses come and go (GIO's netlink monitor sees them):
//  - the network comes back during the reconnection countdown: from the default route's return
//    to logged in again (the countdown alone would wait up to its 5 s);
//  - the network changes under a link that silently died: from the change to logged in again
//    (the link check after a change gives up after 5 s; TCP keepalive alone takes about 65 s).
// Median of several runs each. Needs root (or CAP_NET_ADMIN and CAP_SYS_ADMIN), ip and nft.
// Usage: network_change_bench [runs]

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "device/GatewayClient.h"
#include "gateway/Certificates.h"
#include "gateway/DevGateway.h"
#include "platform/AsioMainThread.h"

namespace {

using korvel::GatewayClient;
using korvel::gateway::DevGateway;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kLogin = "bench";
constexpr const char* kPassword = "bench";

bool Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// This process's port connected to the local port `peer_port`; 0 when there is none.
std::uint16_t ClientPortTo(std::uint16_t peer_port) {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return 0;
  std::uint16_t found = 0;
  while (const dirent* entry = readdir(dir)) {
    const int fd = std::atoi(entry->d_name);
    sockaddr_in peer{}, self{};
    socklen_t length = sizeof peer;
    if (fd <= 2 || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
        peer.sin_family != AF_INET || ntohs(peer.sin_port) != peer_port)
      continue;
    length = sizeof self;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&self), &length) == 0)
      found = ntohs(self.sin_port);
  }
  closedir(dir);
  return found;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void Report(const char* what, const std::vector<double>& ms) {
  std::printf("%s: median %.0f ms (runs:", what, Median(ms));
  for (const double m : ms) std::printf(" %.0f", m);
  std::printf(")\n");
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // Before any thread: every thread of the benchmark lives in the namespace.
  if (unshare(CLONE_NEWNET) != 0) {
    std::printf("no network namespace can be made here (%s): run as root\n", std::strerror(errno));
    return 0;
  }
  if (!Shell("ip link set lo up") || !Shell("ip link add korvel0 type veth peer name korvel1") ||
      !Shell("ip link set korvel0 up") || !Shell("ip link set korvel1 up") ||
      !Shell("ip address add 10.99.0.1/24 dev korvel0") ||
      !Shell("nft add table inet bench && nft add chain inet bench out "
             "'{ type filter hook output priority 0; }'")) {
    std::printf("ip, virtual Ethernet pairs and nft are needed\n");
    return 0;
  }

  char dir_pattern[] = "/tmp/korvel-bench-XXXXXX";
  const std::string dir = mkdtemp(dir_pattern);
  korvel::gateway::MakeDevelopmentCertificates(dir, {"localhost"});
  setenv("SSL_CERT_FILE", (dir + "/ca.pem").c_str(), 1);
  DevGateway::Options options;
  options.certificate_file = dir + "/server.pem";
  options.key_file = dir + "/server.key";
  DevGateway gateway(options);
  gateway.SetAccount(kLogin, kPassword);

  korvel::AsioMainThread main_thread;
  std::thread runner([&] { main_thread.Run(); });
  const auto on_main = [&](auto work) { korvel::bench::RunOnMain(main_thread, work); };
  std::atomic<int> logins{0};
  std::atomic<Clock::rep> logged_in_at{0};
  std::unique_ptr<GatewayClient> client;
  on_main([&] {
    client = std::make_unique<GatewayClient>(
        main_thread, "localhost", static_cast<std::int32_t>(gateway.Port()), "korvel_device");
    client->SetLogin(kLogin);
    client->SetPassword(kPassword);
    client->SetGUID("{bench}");
    client->SetReconnectDelay(5000);
    client->SetAutoReconnect(true);
    client->OnConnect = [&](GatewayClient&) {
      logged_in_at = Clock::now().time_since_epoch().count();
      ++logins;
    };
  });
  const auto wait_logins = [&](int count, std::chrono::seconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (logins < count && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    return logins >= count;
  };
  const auto since = [&](Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(
               Clock::time_point(Clock::duration(logged_in_at.load())) - start)
        .count();
  };
  bool watching = false;
  for (int i = 0; i < 500 && !watching; ++i) {
    on_main([&] { watching = client->WatchingNetwork(); });
    std::this_thread::sleep_for(10ms);
  }
  const auto finish = [&](const char* failure) {
    if (failure != nullptr) std::printf("%s\n", failure);
    on_main([&] {
      client->SetAutoReconnect(false);
      client.reset();
    });
    main_thread.Stop();
    runner.join();
    std::filesystem::remove_all(dir);
    return failure == nullptr ? 0 : 1;
  };
  on_main([&] { client->SetActive(true); });
  if (!watching) return finish("the client does not watch the network");
  if (!wait_logins(1, 20s)) return finish("the client did not log in");

  std::vector<double> back;
  const std::string gateway_port = std::to_string(gateway.Port());
  for (int run = 0; run < runs; ++run) {
    // The gateway is out of reach and drops the link: the client counts down to its next
    // attempt. A second later the network comes back, with the gateway.
    const int before = logins;
    Shell("nft add rule inet bench out tcp dport " + gateway_port + " reject with tcp reset");
    gateway.WaitForDevice(5s)->Drop();
    std::this_thread::sleep_for(1s);
    Shell("nft flush chain inet bench out");
    const auto start = Clock::now();
    Shell("ip route add default via 10.99.0.2 dev korvel0");
    if (!wait_logins(before + 1, 20s))
      return finish("not logged in again after the route came back");
    back.push_back(since(start));
    Shell("ip route del default");
    std::this_thread::sleep_for(500ms);
  }
  Report("network back during the countdown -> logged in again", back);

  std::vector<double> changed;
  for (int run = 0; run < runs; ++run) {
    // The link stops passing packets, then an address comes: the network changed.
    const int before = logins;
    const std::uint16_t port = ClientPortTo(gateway.Port());
    Shell("nft add rule inet bench out tcp sport " + std::to_string(port) + " drop");
    Shell("nft add rule inet bench out tcp dport " + std::to_string(port) + " drop");
    const auto start = Clock::now();
    Shell("ip address add 10.98." + std::to_string(run) + ".1/24 dev korvel0");
    if (!wait_logins(before + 1, 30s)) return finish("not logged in again after the change");
    changed.push_back(since(start));
    std::this_thread::sleep_for(300ms);
  }
  Report("network change under a dead link -> logged in again", changed);
  return finish(nullptr);
}
