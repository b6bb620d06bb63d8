// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// A large file.read and file.write through an HTTP proxy on the loopback (tinyproxy) against
// straight to the gateway, in one run: wall time, and CPU time of the client (this process), of
// the gateway (a process of its own) and of the proxy. Once the tunnel is open the client's TLS
// runs over the same socket: its CPU time is the same either way, and the proxy's copying is
// the proxy's own. The login's time through each route is shown too.
//   proxy_bench [MiB (default 1024)]

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "BenchSupport.h"
#include "GatewayProcess.h"
#include "device/GatewayClient.h"
#include "gateway/Certificates.h"
#include "platform/AsioMainThread.h"
#include "protocol/BeastTransport.h"
#include "support/RoutedTransport.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr char kLogin[] = "ann@example.com";
constexpr char kPassword[] = "mot de passe";

// CPU time (user and system) of another process so far, in seconds.
double CpuSecondsOf(pid_t pid) {
  // The second field of the line is the program's name in parentheses, which may itself hold
  // spaces or parentheses, so counting starts after the last ')'. When the process is gone the
  // text is empty and the result is 0.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  const auto after = text.rfind(')');
  if (after == std::string::npos) return 0;
  std::istringstream fields(text.substr(after + 2));
  std::string field;
  double ticks = 0;
  // The first word after the name is field 3, hence the start at 3. With 100 ticks a second, a
  // utime of 250 and a stime of 50 add up to 3.0 s.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);  // utime, stime
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Binding to port 0 lets the kernel choose, and getsockname reads the choice back. The socket is
// closed before returning because the proxy has to bind the port itself.
std::uint16_t FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// Probes by making a real connection and closing it at once. On the loopback a port without a
// listener refuses immediately, which makes this cheap to poll.
bool Listening(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

// tinyproxy on a free port of the loopback, with a configuration of the benchmark's own.
class Tinyproxy {
 public:
  explicit Tinyproxy(const fs::path& dir) : port_(FreePort()) {
    const fs::path config = dir / "tinyproxy.conf";
    // The temporary stream is destroyed at the end of this statement, so the configuration is
    // flushed and closed before tinyproxy starts and reads it.
    std::ofstream(config) << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 600\n"
                          << "MaxClients 8\nLogLevel Error\nLogFile \""
                          << (dir / "tinyproxy.log").string() << "\"\n";
    const std::string config_text = config.string();
    // With -d tinyproxy stays in the foreground. Otherwise it would detach, and pid_ would name a
    // process that has exited, useless for both the CPU time and the signal at the end.
    const char* argv[] = {"tinyproxy", "-d", "-c", config_text.c_str(), nullptr};
    if (posix_spawnp(&pid_, "tinyproxy", nullptr, nullptr, const_cast<char**>(argv), environ) !=
        0) {
      // A failed spawn leaves the pid unspecified; -1 is what Ready and the destructor test for.
      pid_ = -1;
      return;
    }
    // Waits about 5 s at most (500 pauses of 10 ms). Running out is not reported here: Ready
    // probes the port again.
    for (int i = 0; i < 500 && !Listening(port_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~Tinyproxy() {
    // The guard matters: kill with -1 would signal every process this user may signal, and with 0
    // the whole process group.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool Ready() const { return pid_ > 0 && Listening(port_); }
  std::uint16_t Port() const { return port_; }
  pid_t Pid() const { return pid_; }

 private:
  std::uint16_t port_;
  pid_t pid_ = -1;
};

// All times are in seconds. The proxy's stays 0 on the direct route.
struct Figures {
  double wall = 0, client = 0, gateway = 0, proxy = 0;
  std::string outcome;
};

// Runs the gateway's call on a thread of its own while the client's main thread runs.
Figures Measure(korvel::AsioMainThread& main, korvel::bench::GatewayProcess& gateway, pid_t proxy,
                const std::string& name, const std::string& params) {
  Figures f;
  const double client = korvel::bench::ProcessCpuSeconds();
  const double gateway_cpu = CpuSecondsOf(gateway.Pid());
  const double proxy_cpu = proxy > 0 ? CpuSecondsOf(proxy) : 0;
  const Clock::time_point start = Clock::now();
  // Call returns only with the call's result, which the client produces on the main loop, so it
  // cannot block that thread. The outcome is written here and read only after the join.
  std::thread worker([&] {
    f.outcome = korvel::bench::CallOutcome(gateway.Call(name, params));
    // Posted rather than called from this thread, so the stop takes effect inside the loop even if
    // the call ends very early.
    main.Post([&] { main.Stop(); });
  });
  main.Run();
  worker.join();
  f.wall = std::chrono::duration<double>(Clock::now() - start).count();
  f.client = korvel::bench::ProcessCpuSeconds() - client;
  f.gateway = CpuSecondsOf(gateway.Pid()) - gateway_cpu;
  f.proxy = proxy > 0 ? CpuSecondsOf(proxy) - proxy_cpu : 0;
  return f;
}

// The rate is the file's size over wall time: 1024 MiB in 2 s prints as 512 MiB/s.
void Print(const std::string& what, double mib, const Figures& f) {
  std::printf(
      "%-34s %7.2f s %7.0f MiB/s   CPU: client %5.2f s  gateway %5.2f s  proxy %5.2f s   %s\n",
      what.c_str(), f.wall, mib / f.wall, f.client, f.gateway, f.proxy, f.outcome.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  std::string pattern = (fs::temp_directory_path() / "korvel-proxy-bench-XXXXXX").string();
  // mkdtemp replaces the X's within the string itself, so root may be taken from pattern only
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path root = pattern;
  setenv("HOME", (root / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  korvel::gateway::MakeDevelopmentCertificates(root / "pki", {"localhost", "127.0.0.1"});
  // OpenSSL's default trust store is read from here, so this has to be set before a client makes
  // its TLS connection.
  setenv("SSL_CERT_FILE", (root / "pki" / "ca.pem").c_str(), 1);
  const fs::path documents = root / "home" / "Documents";
  korvel::bench::MakeTransferFiles(documents, mib, 0);

  int status = 0;
  {
    // The inner block ends the proxy and then the gateway before the scratch directory they use is
    // removed.
    korvel::bench::GatewayProcess gateway(root, root / "pki", kLogin, kPassword);
    Tinyproxy proxy(root);
    if (!proxy.Ready()) {
      std::fprintf(stderr, "tinyproxy cannot be started (scripts/install-deps.sh installs it)\n");
      // No early return: the loop is skipped and the cleanup at the end still runs.
      status = 1;
    }
    for (const bool through_proxy : {false, true}) {
      if (status != 0) break;
      const std::string route = through_proxy ? "through tinyproxy" : "direct";
      std::optional<korvel::ProxyServer> server;
      if (through_proxy)
        server = korvel::ProxyServer{
            korvel::ProxyServer::Kind::kHttp, "127.0.0.1", proxy.Port(), {}, {}};
      // Each route gets a new loop and a new client, so the login time includes setting up the
      // connection. The loop is declared first because the client refers to it and must be
      // destroyed before it.
      korvel::AsioMainThread main;
      korvel::GatewayClient client(
          main, std::make_unique<korvel::test::RoutedTransport>(
                    std::make_unique<korvel::BeastTransport>(main, "localhost", gateway.Port(),
                                                             "korvel_device"),
                    [server](const std::string&, std::uint16_t) {
                      return korvel::ProxyPlan{{server}, {}};
                    }));
      client.SetLogin(kLogin);
      client.SetPassword(kPassword);
      client.SetGUID("0123456789ABCDEF0123456789ABCDEF");
      bool connected = false;
      client.OnConnect = [&](korvel::GatewayClient&) {
        connected = true;
        main.Stop();
      };
      // A failed login has to stop the loop too, or Run would never return; connected then tells
      // the two endings apart.
      client.OnException = [&](korvel::GatewayClient&, const korvel::Exception& e) {
        std::fprintf(stderr, "%s\n", e.Message().c_str());
        main.Stop();
      };
      const Clock::time_point start = Clock::now();
      client.SetActive(true);
      main.Run();
      if (!connected) {
        status = 1;
        break;
      }
      std::printf("%-34s %7.1f ms to log in\n", route.c_str(),
                  std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      // On the direct route -1 makes Measure skip the proxy, although it is running idle.
      const pid_t proxy_pid = through_proxy ? proxy.Pid() : -1;
      Print("file.read " + std::to_string(mib) + " MiB, " + route, static_cast<double>(mib),
            Measure(main, gateway, proxy_pid, "filesystem.file.read",
                    R"({"library":"documents","file":"big.bin"})"));
      // The content comes from big.bin, the file just read, so both rates divide the same size.
      Print("file.write " + std::to_string(mib) + " MiB, " + route, static_cast<double>(mib),
            Measure(main, gateway, proxy_pid, "filesystem.file.write",
                    R"({"library":"documents","file":"target.bin","contentFromFile":")" +
                        (documents / "big.bin").string() + "\"}"));
    }
  }
  // With an error code remove_all does not throw, and a failed removal leaves the exit status as
  // it was.
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return status;
}
