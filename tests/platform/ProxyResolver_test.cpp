// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The system's proxies through the real resolvers: the environment's variables, GNOME's settings
// in a key file, KDE's through libproxy, and a PAC address through GLib's PAC runner on a bus of
// the test's own. GIO picks its resolver once per process and from the environment, so each
// case asks a child process, started with the environment of the case.

#include "platform/ProxyResolver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dlfcn.h>
#include <gio/gio.h>
#include <glob.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "support/PrivateBus.h"

namespace korvel {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;
namespace fs = std::filesystem;

// In the child: looks each of KORVEL_PROBE_HOSTS up and prints one line for each. With
// KORVEL_PROBE_OWN_BUS, on a session bus of its own, which goes away before it ends.
TEST(ProxyResolverProbe, DISABLED_Answers) {
  const char* hosts = std::getenv("KORVEL_PROBE_HOSTS");
  const char* timeout = std::getenv("KORVEL_PROBE_TIMEOUT_MS");
  ASSERT_NE(hosts, nullptr);
  std::optional<test::PrivateBus> bus;
  if (std::getenv("KORVEL_PROBE_OWN_BUS") != nullptr) {
    bus.emplace();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus->Address().c_str(), 1);
  }
  const ProxyResolver resolver;
  std::cout << "probe source " << resolver.Source() << std::endl;
  std::istringstream list(hosts);
  std::string host;
  while (list >> host) {
    const ProxyResolver::Answer answer = resolver.Lookup(
        host, 22020, std::chrono::milliseconds(timeout ? std::atoi(timeout) : 5000));
    std::string line = "probe " + host + " ->";
    for (const std::string& uri : answer.uris) line += " " + uri;
    if (!answer.error.empty()) line += " error " + answer.error;
    std::cout << line << std::endl;
  }
  if (bus) {
    bus.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::cout << "probe still running" << std::endl;
  }
}

struct Probe {
  std::string source;
  bool still_running = false;
  // One per host: the proxies, or "error ..."
  std::vector<std::string> answers;
};

// Runs the probe in a child with only `env` (and PATH) for its environment.
Probe Ask(std::map<std::string, std::string> env, const std::vector<std::string>& hosts,
          int timeout_ms = 5000) {
  std::string joined;
  for (const std::string& host : hosts) joined += host + " ";
  env["KORVEL_PROBE_HOSTS"] = joined;
  env["KORVEL_PROBE_TIMEOUT_MS"] = std::to_string(timeout_ms);
  if (!env.count("PATH")) env["PATH"] = std::getenv("PATH");
  if (!env.count("HOME")) env["HOME"] = fs::temp_directory_path();
  std::vector<std::string> entries;
  for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string self = fs::read_symlink("/proc/self/exe");
  std::string filter = "--gtest_filter=ProxyResolverProbe.DISABLED_Answers";
  std::string disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};

  int out[2];
  EXPECT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string output;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) output.append(buffer, n);
  close(out[0]);
  waitpid(pid, nullptr, 0);

  Probe probe;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with("probe source ")) probe.source = line.substr(13);
    if (line == "probe still running") probe.still_running = true;
    const std::size_t arrow = line.find(" -> ");
    if (line.starts_with("probe ") && arrow != std::string::npos)
      probe.answers.push_back(line.substr(arrow + 4));
  }
  EXPECT_EQ(probe.answers.size(), hosts.size()) << output;
  return probe;
}

// A folder of the test's own, removed with it.
struct TempFolder {
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "korvel-proxy-XXXXXX").string();
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    path = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  void Write(const fs::path& relative, const std::string& text) const {
    fs::create_directories((path / relative).parent_path());
    std::ofstream(path / relative) << text;
  }
  fs::path path;
};

bool Installed(const char* pattern) {
  glob_t found{};
  const bool any = glob(pattern, 0, nullptr, &found) == 0 && found.gl_pathc > 0;
  globfree(&found);
  return any;
}

// Whether glib-networking's proxy module `name` is there for this program's architecture, beside
// the GIO it runs with (a cross build's tests under qemu-user find the host's modules only).
bool ProxyModuleInstalled(const char* name) {
  Dl_info gio{};
  if (dladdr(reinterpret_cast<void*>(&g_proxy_resolver_get_default), &gio) == 0 ||
      gio.dli_fname == nullptr)
    return false;
  return fs::exists(fs::path(gio.dli_fname).parent_path() / "gio" / "modules" / name);
}

constexpr char kProxy[] = "http://proxy.test:3128";

TEST(ProxyResolver, NoProxyFollowsTheCommonConvention) {
  const std::vector<std::string> hosts = {"example.org", "a.example.org", "notexample.org",
                                          "127.0.0.1",   "::1",           "10.1.2.3"};
  const char D[] = "direct://";
  const char* P = kProxy;
  const struct {
    const char* no_proxy;
    std::vector<std::string> expected;
  } cases[] = {
      {".example.org", {D, D, P, P, P, P}},
      {"example.org", {D, D, P, P, P, P}},
      {"*.example.org", {D, D, P, P, P, P}},
      {"EXAMPLE.ORG", {D, D, P, P, P, P}},
      {"*", {D, D, D, D, D, D}},
      {"127.0.0.1", {P, P, P, D, P, P}},
      {"[::1]", {P, P, P, P, D, P}},
      {"::1", {P, P, P, P, D, P}},
      {"10.0.0.0/8", {P, P, P, P, P, D}},
      {" example.org , 127.0.0.1", {D, D, P, D, P, P}},
      {"localhost other.org", {P, P, P, P, P, P}},
      {"ample.org", {P, P, P, P, P, P}},
      {"", {P, P, P, P, P, P}},
  };
  for (const auto& c : cases) {
    for (const char* variable : {"no_proxy", "NO_PROXY"}) {
      SCOPED_TRACE(std::string(variable) + "=" + c.no_proxy);
      const Probe probe = Ask({{"https_proxy", kProxy}, {variable, c.no_proxy}}, hosts);
      EXPECT_EQ(probe.source, "variables d'environnement");
      EXPECT_EQ(probe.answers, c.expected);
    }
  }
}

TEST(ProxyResolver, TheEnvironmentDecidesAsForCurl) {
  const struct {
    std::map<std::string, std::string> env;
    const char* expected;
  } cases[] = {
      {{{"https_proxy", "http://a:1"}, {"HTTPS_PROXY", "http://b:2"}}, "http://a:1"},
      {{{"HTTPS_PROXY", "http://b:2"}}, "http://b:2"},
      {{{"https_proxy", ""}, {"HTTPS_PROXY", "http://b:2"}}, "http://b:2"},
      {{{"https_proxy", "http://a:1"}, {"all_proxy", "socks5://s:1"}}, "http://a:1"},
      {{{"all_proxy", "socks5h://s:1080"}}, "socks5h://s:1080"},
      {{{"ALL_PROXY", "socks5://[::1]:1080"}}, "socks5://[::1]:1080"},
      // GIO tries each SOCKS version for socks://; the transport uses the first, SOCKS5.
      {{{"all_proxy", "socks://s:1"}}, "socks5://s:1 socks4a://s:1 socks4://s:1"},
      // The user part reaches the parser as it was written.
      {{{"https_proxy", "http://ann:p%40ss@a:1"}}, "http://ann:p%40ss@a:1"},
      // An address that is no URI reaches the parser, which says why it cannot be used.
      {{{"https_proxy", "http://ann:s3cret@proxy:99999"}}, "http://ann:s3cret@proxy:99999"},
      {{{"all_proxy", "proxy:80x"}, {"no_proxy", "other.test"}}, "http://proxy:80x"},
      {{{"all_proxy", "http://[::1"}, {"no_proxy", "gw.test"}}, "direct://"},
      // Without a scheme, an HTTP proxy.
      {{{"https_proxy", "proxy.lan:3128"}}, "http://proxy.lan:3128"},
      // http_proxy is not for TLS connections, but says that the environment decides.
      {{{"http_proxy", "http://h:3"}}, "direct://"},
      {{{"HTTP_PROXY", "http://h:3"}, {"no_proxy", "*"}}, "direct://"},
  };
  for (const auto& c : cases) {
    const Probe probe = Ask(c.env, {"gw.test"});
    EXPECT_EQ(probe.source, "variables d'environnement");
    EXPECT_THAT(probe.answers, ElementsAre(c.expected));
  }
}

TEST(ProxyResolver, WithoutEnvironmentNorDesktopEverythingGoesDirect) {
  if (!ProxyModuleInstalled("libgiolibproxy.so"))
    GTEST_SKIP() << "glib-networking is needed for this architecture";
  const TempFolder home;
  const Probe probe =
      Ask({{"HOME", home.path}, {"XDG_CONFIG_HOME", home.path / "config"}}, {"gw.test", "::1"});
  EXPECT_EQ(probe.source, "libproxy");
  EXPECT_THAT(probe.answers, ElementsAre("direct://", "direct://"));
}

// Outside GNOME, GNOME's settings stay closed: their dconf connection would end the process
// (SIGTERM) when the session bus goes away, and the agent must outlive its user's bus.
TEST(ProxyResolver, TheProcessOutlivesItsSessionBus) {
  if (!ProxyModuleInstalled("libgiolibproxy.so"))
    GTEST_SKIP() << "glib-networking is needed for this architecture";
  const TempFolder home;
  const Probe probe = Ask({{"HOME", home.path},
                           {"XDG_CONFIG_HOME", home.path / "config"},
                           {"XDG_CURRENT_DESKTOP", "KDE"},
                           {"KORVEL_PROBE_OWN_BUS", "1"}},
                          {"gw.test"});
  EXPECT_EQ(probe.source, "libproxy");
  EXPECT_TRUE(probe.still_running);
}

// GNOME's settings, kept in a key file by GSettings' keyfile backend.
std::map<std::string, std::string> GnomeSession(const TempFolder& home, const std::string& keys) {
  home.Write("config/glib-2.0/settings/keyfile", keys);
  return {{"HOME", home.path},
          {"XDG_CONFIG_HOME", home.path / "config"},
          {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"},
          {"GSETTINGS_BACKEND", "keyfile"}};
}

TEST(ProxyResolver, GnomeSettingsOnAGnomeSession) {
  if (!ProxyModuleInstalled("libgiognomeproxy.so"))
    GTEST_SKIP() << "glib-networking is needed for this architecture";
  const TempFolder home;
  const auto env = GnomeSession(home,
                                "[system/proxy]\nmode='manual'\n"
                                "ignore-hosts=['localhost', '.corp.test', '10.0.0.0/8']\n"
                                "[system/proxy/https]\nhost='127.0.0.1'\nport=8888\n"
                                "[system/proxy/socks]\nhost='socks.test'\nport=1080\n");
  const Probe probe = Ask(env, {"gw.test", "gw.corp.test", "10.2.3.4", "localhost"});
  EXPECT_EQ(probe.source, "réglages de GNOME");
  // GNOME names its HTTPS proxy an HTTP one: it is reached with CONNECT.
  EXPECT_THAT(probe.answers,
              ElementsAre("http://127.0.0.1:8888", "direct://", "direct://", "direct://"));

  const TempFolder socks_home;
  const Probe socks = Ask(GnomeSession(socks_home,
                                       "[system/proxy]\nmode='manual'\n"
                                       "[system/proxy/socks]\nhost='socks.test'\nport=1081\n"),
                          {"gw.test"});
  EXPECT_THAT(socks.answers, ElementsAre("socks5://socks.test:1081 socks4a://socks.test:1081 "
                                         "socks4://socks.test:1081"));

  const TempFolder none_home;
  const Probe none = Ask(GnomeSession(none_home,
                                      "[system/proxy]\nmode='none'\n"
                                      "[system/proxy/https]\nhost='127.0.0.1'\nport=8888\n"),
                         {"gw.test"});
  EXPECT_THAT(none.answers, ElementsAre("direct://"));

  // The environment, set for this program on purpose, goes before the desktop.
  auto with_variable = env;
  with_variable["https_proxy"] = "http://env.test:3128";
  const Probe env_first = Ask(with_variable, {"gw.test"});
  EXPECT_EQ(env_first.source, "variables d'environnement");
  EXPECT_THAT(env_first.answers, ElementsAre("http://env.test:3128"));
}

TEST(ProxyResolver, KdeSettingsThroughLibproxy) {
  if (!ProxyModuleInstalled("libgiolibproxy.so"))
    GTEST_SKIP() << "glib-networking is needed for this architecture";
  if (!Installed("/usr/lib/*/libproxy/*/modules/config_kde.so") ||
      std::system("command -v kreadconfig5 >/dev/null") != 0)
    GTEST_SKIP() << "libproxy1-plugin-kconfig and kreadconfig5 (libkf5config-bin) are needed";
  const TempFolder home;
  home.Write("config/kioslaverc",
             "[Proxy Settings]\nProxyType=1\nhttpsProxy=http://127.0.0.1 8888\n"
             "NoProxyFor=.corp.test\nReversedException=false\n");
  const Probe probe = Ask({{"HOME", home.path},
                           {"XDG_CONFIG_HOME", home.path / "config"},
                           {"XDG_CURRENT_DESKTOP", "KDE"},
                           {"KDE_FULL_SESSION", "true"}},
                          {"gw.test", "gw.corp.test"});
  EXPECT_EQ(probe.source, "libproxy");
  EXPECT_THAT(probe.answers, ElementsAre("http://127.0.0.1:8888", "direct://"));
}

TEST(ProxyResolver, APacAddressAndAScriptThatNeverAnswers) {
  if (!ProxyModuleInstalled("libgiolibproxy.so"))
    GTEST_SKIP() << "glib-networking is needed for this architecture";
  if (!Installed("/usr/libexec/glib-pacrunner") ||
      !Installed("/usr/lib/*/libproxy/*/modules/pacrunner_*.so"))
    GTEST_SKIP() << "glib-networking-services and a libproxy PAC runner plugin are needed";
  const TempFolder home;
  home.Write("proxy.pac",
             "function FindProxyForURL(url, host) {\n"
             "  if (dnsDomainIs(host, '.direct.test')) return 'DIRECT';\n"
             "  return 'PROXY 127.0.0.1:3128; SOCKS5 127.0.0.1:1080; DIRECT';\n}\n");
  home.Write("loop.pac", "function FindProxyForURL(url, host) { while (true) {} }\n");
  const test::PrivateBus bus;
  for (const bool loops : {false, true}) {
    const TempFolder session;
    auto env = GnomeSession(session, "[system/proxy]\nmode='auto'\nautoconfig-url='file://" +
                                         (home.path / (loops ? "loop.pac" : "proxy.pac")).string() +
                                         "'\n");
    env["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
    if (!loops) {
      const Probe probe = Ask(env, {"gw.test", "a.direct.test"});
      EXPECT_THAT(
          probe.answers,
          ElementsAre("http://127.0.0.1:3128 socks5://127.0.0.1:1080 direct://", "direct://"));
      continue;
    }
    const auto start = std::chrono::steady_clock::now();
    const Probe probe = Ask(env, {"gw.test"}, 1000);
    const auto spent = std::chrono::steady_clock::now() - start;
    EXPECT_THAT(probe.answers,
                ElementsAre("error La recherche du proxy du système (réglages de GNOME) n'a pas "
                            "abouti en 1 s"));
    // The runner's own limit is 25 s.
    EXPECT_LT(spent, std::chrono::seconds(10));
  }
}

}  // namespace
}  // namespace korvel
