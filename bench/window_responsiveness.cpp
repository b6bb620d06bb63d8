// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Event-loop responsiveness of the desktop program while the gateway moves large data: the
// worst lateness of a 10 ms timer in the window's event loop during a file.read and a
// file.write of a large file and a dir.read of a folder of many entries, against the
// development gateway on loopback, in a process of its own.
//   window_responsiveness [MiB (default 1024)] [entries (default 100000)]
// Without a display it runs on Qt's offscreen platform: the event loop is what is measured.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "BenchSupport.h"
#include "GatewayProcess.h"
#include "app/MainWindow.h"
#include "config/Settings.h"
#include "gateway/Certificates.h"
#include "platform/DataDirectory.h"

namespace fs = std::filesystem;

namespace {

constexpr char kLogin[] = "ann@example.com";
constexpr char kPassword[] = "mot de passe";

// Runs `work` on a thread of its own while the event loop runs, and reports the worst lateness
// of a 10 ms timer meanwhile.
void Measure(const char* what, const std::function<std::string()>& work) {
  QElapsedTimer clock;
  qint64 last = 0;
  qint64 worst = 0;
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  probe.setInterval(10);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    worst = std::max(worst, now - last - 10'000'000);
    last = now;
  });
  QEventLoop loop;
  std::string outcome;
  clock.start();
  probe.start();
  std::thread worker([&] {
    outcome = work();
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  const double seconds = clock.elapsed() / 1000.0;
  std::printf("%-34s %8.2f s   worst timer lateness %7.1f ms   %s\n", what, seconds, worst / 1e6,
              outcome.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const int entries = argc > 2 ? std::atoi(argv[2]) : 100000;

  std::string pattern = (fs::temp_directory_path() / "korvel-resp-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path root = pattern;
  ::setenv("HOME", (root / "home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  // Apart from the home, as a session's runtime folder is: nothing in it is shared.
  fs::create_directory(root / "runtime");
  fs::permissions(root / "runtime", fs::perms::owner_all);
  ::setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
  if (std::getenv("DISPLAY") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  korvel::gateway::MakeDevelopmentCertificates(root / "pki", {"localhost", "127.0.0.1"});
  ::setenv("SSL_CERT_FILE", (root / "pki" / "ca.pem").c_str(), 1);

  const fs::path documents = root / "home" / "Documents";
  korvel::bench::MakeTransferFiles(documents, mib, entries);

  korvel::bench::GatewayProcess gateway(root, root / "pki", kLogin, kPassword);
  korvel::ForceDirectories(korvel::DataDirectory());
  korvel::Settings settings;
  settings.login = kLogin;
  settings.password = kPassword;
  korvel::SaveSettings(korvel::DataDirectory(), settings);

  QApplication application(argc, argv);
  korvel::app::GatewayEndpoint endpoint = *korvel::app::ResolveGatewayEndpoint(nullptr);
  endpoint.host = "localhost";
  endpoint.port = gateway.Port();
  int status = 0;
  {
    korvel::app::MainWindow form(endpoint);
    form.show();
    bool connected = false;
    QElapsedTimer waited;
    waited.start();
    while (!connected && waited.elapsed() < 20000) {
      QApplication::processEvents(QEventLoop::AllEvents, 50);
      connected = gateway.WaitForLogin(std::chrono::seconds(0));
    }
    if (!connected) {
      std::fprintf(stderr, "the window did not connect\n");
      status = 1;
    } else {
      Measure(("file.read " + std::to_string(mib) + " MiB").c_str(), [&] {
        return korvel::bench::CallOutcome(
            gateway.Call("filesystem.file.read", R"({"library":"documents","file":"big.bin"})"));
      });
      Measure(("file.write " + std::to_string(mib) + " MiB").c_str(), [&] {
        return korvel::bench::CallOutcome(
            gateway.Call("filesystem.file.write",
                         R"({"library":"documents","file":"target.bin","contentFromFile":")" +
                             (documents / "big.bin").string() + "\"}"));
      });
      Measure(("dir.read " + std::to_string(entries) + " entries").c_str(), [&] {
        return korvel::bench::CallOutcome(
            gateway.Call("filesystem.dir.read", R"({"library":"documents","file":"many"})"));
      });
    }
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return status;
}
