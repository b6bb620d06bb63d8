// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/LocalProxy.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/Loopback.h"

namespace korvel::test {

// Prepares a proxy's settings, starts it through ChildProcess and returns once its port accepts
// connections or the attempt has failed. Startup failures that it detects do not throw but leave a
// reason in why_, which Ready tests. tinyproxy reads a file in dir_ and logs there, while
// microsocks takes everything as arguments; Log joins the process output and the log file, so it
// serves both.
LocalProxy::LocalProxy(ProxyServer::Kind kind, const std::string& user, const std::string& password,
                       bool everywhere) {
  std::string pattern = (std::filesystem::temp_directory_path() / "korvel-proxy-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    why_ = "no temporary folder";
    return;
  }
  dir_ = pattern;
  server_ = {kind, "127.0.0.1", FreeLoopbackPort(), user, password};
  const std::string port = std::to_string(server_.port);
  const std::string listen = everywhere ? "0.0.0.0" : "127.0.0.1";
  std::vector<std::string> args;
  if (kind == ProxyServer::Kind::kHttp) {
    const auto config = dir_ / "tinyproxy.conf";
    // The stream closes at the end of this branch, which puts the whole file on disk before the
    // proxy starts and reads it.
    std::ofstream out(config);
    // No ConnectPort line: CONNECT goes to any port. No Allow line: every client is served.
    out << "Port " << port << "\nListen " << listen << "\nTimeout 30\nMaxClients 32\n"
        << "LogLevel Connect\nLogFile \"" << (dir_ / "log").string() << "\"\n";
    if (!user.empty()) out << "BasicAuth " << user << " " << password << "\n";
    args = {"tinyproxy", "-d", "-c", config.string()};
  } else {
    args = {"microsocks", "-i", listen, "-p", port};
    if (!user.empty()) args.insert(args.end(), {"-u", user, "-P", password});
  }
  process_ = std::make_unique<ChildProcess>(args);
  if (!process_->Started()) {
    why_ = args[0] + " cannot be started (scripts/install-deps.sh installs it)";
  } else if (!process_->WaitListening(server_.port)) {
    why_ = args[0] + " does not listen on port " + port + ": " + Log();
  }
}

LocalProxy::~LocalProxy() {
  // The proxy is stopped before its folder goes, since tinyproxy keeps its log there.
  process_.reset();
  std::error_code ignored;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

std::string LocalProxy::Log() const {
  std::ifstream in(dir_ / "log");
  // process_ is null when the temporary folder could not be made. With microsocks there is no log
  // file, and the unopened stream adds nothing.
  return (process_ ? process_->Output() : std::string()) +
         std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace korvel::test
