// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/PrivateKeyring.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <thread>

#include "support/PrivateBus.h"

namespace korvel::test {
namespace {

// Starts gnome-keyring-daemon on a PrivateBus, with its own runtime folder, and talks to it as a
// Secret Service client over the connection in bus_. The PrivateKeyring constructor connects,
// spawns the daemon, pipes in the password and polls DefaultCollection until the login keyring is
// the default, so LockLogin and Labels can use it at once. SilentSecretService claims the same bus
// name but never processes its connection, so calls to it go unanswered. NameHasOwner asks the bus
// itself who is there.
constexpr char kName[] = "org.freedesktop.secrets";
constexpr char kPath[] = "/org/freedesktop/secrets";
constexpr char kInterface[] = "org.freedesktop.Secret.Service";
constexpr char kLogin[] = "/org/freedesktop/secrets/collection/login";

void Check(int r, const char* what) {
  if (r < 0) throw std::runtime_error(std::string(what) + " failed: " + std::strerror(-r));
}

sd_bus* Connect(const PrivateBus& bus) {
  sd_bus* connection = nullptr;
  Check(sd_bus_new(&connection), "sd_bus_new");
  // Until the return the connection belongs to this function alone, so a failed step has to
  // release it before the exception leaves.
  try {
    Check(sd_bus_set_address(connection, bus.Address().c_str()), "sd_bus_set_address");
    Check(sd_bus_set_bus_client(connection, 1), "sd_bus_set_bus_client");
    Check(sd_bus_start(connection), "sd_bus_start");
  } catch (...) {
    sd_bus_unref(connection);
    throw;
  }
  return connection;
}

// Five seconds in microseconds: a service that owns the name but never answers ends in an
// exception after that time.
constexpr uint64_t kCallTimeoutUsec = 5'000'000;

// Calls the service without letting the bus start one: a bus with the session configuration
// would start gnome-keyring by itself.
sd_bus_message* CallService(sd_bus* bus, const char* path, const char* interface,
                            const char* member, const std::function<void(sd_bus_message*)>& args) {
  sd_bus_message* call = nullptr;
  Check(sd_bus_message_new_method_call(bus, &call, kName, path, interface, member), member);
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_set_auto_start(call, 0);
  if (r >= 0) {
    args(call);
    r = sd_bus_call(bus, call, kCallTimeoutUsec, nullptr, &reply);
  }
  // Released before Check may throw. On success the reply passes to the caller, who must unref it.
  sd_bus_message_unref(call);
  Check(r, member);
  return reply;
}

// The default keyring's path; "/" while there is none.
std::string DefaultCollection(sd_bus* bus) {
  sd_bus_message* reply = nullptr;
  try {
    reply = CallService(bus, kPath, kInterface, "ReadAlias",
                        [](sd_bus_message* m) { sd_bus_message_append(m, "s", "default"); });
  } catch (const std::runtime_error&) {
    // While the daemon has not yet claimed its name the call fails. That counts as no keyring yet,
    // so the constructor's polling goes on.
    return "/";
  }
  const char* path = "/";
  sd_bus_message_read(reply, "o", &path);
  // The path points into the reply's memory and must be copied before the unref.
  std::string collection = path;
  sd_bus_message_unref(reply);
  return collection;
}

// Consumes one array of object paths and leaves the reply's read position after it, so a second
// call reads the next array. The reply stays the caller's.
std::vector<std::string> ReadPaths(sd_bus_message* reply) {
  std::vector<std::string> paths;
  Check(sd_bus_message_enter_container(reply, 'a', "o"), "reading paths");
  const char* path = nullptr;
  while (sd_bus_message_read(reply, "o", &path) > 0) paths.emplace_back(path);
  Check(sd_bus_message_exit_container(reply), "reading paths");
  return paths;
}

}  // namespace

PrivateKeyring::PrivateKeyring(const PrivateBus& bus, const std::string& runtime_dir) {
  bus_ = Connect(bus);
  std::vector<std::string> variables;
  // The environment is copied without these two variables, since an inherited entry ahead of the
  // new one could win the lookup. The lengths 16 and 25 include the equals sign, so a longer name
  // that merely starts the same is kept.
  for (char** at = environ; *at; ++at)
    if (std::strncmp(*at, "XDG_RUNTIME_DIR=", 16) != 0 &&
        std::strncmp(*at, "DBUS_SESSION_BUS_ADDRESS=", 25) != 0)
      variables.emplace_back(*at);
  variables.push_back("XDG_RUNTIME_DIR=" + runtime_dir);
  variables.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.Address());
  std::vector<char*> envp;
  // The pointers lead into the strings of variables, which must not grow from here until the
  // spawn.
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);

  int input[2];
  if (pipe2(input, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy made by dup2 loses the close-on-exec flag, so the daemon keeps its standard input
  // while both original pipe ends close in it.
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char* const argv[] = {const_cast<char*>("gnome-keyring-daemon"),
                        const_cast<char*>("--foreground"), const_cast<char*>("--unlock"),
                        const_cast<char*>("--components=secrets"), nullptr};
  const int spawned =
      posix_spawnp(&pid_, "gnome-keyring-daemon", &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(input[0]);
  if (spawned != 0) {
    close(input[1]);
    // The destructor does not run when the constructor throws, so the connection is released here,
    // as it is after a failed start-up below.
    sd_bus_unref(bus_);
    throw std::runtime_error("gnome-keyring-daemon cannot be started");
  }
  // The login keyring's password, on standard input: the keyring is made unlocked.
  const bool written = write(input[1], "password", 8) == 8;
  // Closing the write end gives the daemon the end of input after the password's 8 bytes.
  close(input[1]);

  // Up once the login keyring is the default one.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // waitpid with WNOHANG gives 0 while the daemon lives, so the wait stops as soon as it exits, at
  // the time limit, or at once if the password was not written.
  while (written && std::chrono::steady_clock::now() < give_up &&
         waitpid(pid_, nullptr, WNOHANG) == 0) {
    if (DefaultCollection(bus_) == kLogin) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Kill();
  sd_bus_unref(bus_);
  throw std::runtime_error("gnome-keyring-daemon did not come up");
}

PrivateKeyring::~PrivateKeyring() {
  Kill();
  sd_bus_flush_close_unref(bus_);
}

void PrivateKeyring::Kill() {
  if (pid_ <= 0) return;
  // SIGKILL cannot be caught or ignored, so the wait that follows does not depend on the daemon's
  // cooperation.
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

void PrivateKeyring::LockLogin() {
  sd_bus_message* reply = nullptr;
  // sd-bus takes an array as its count followed by its items, here one path. Only failure of the
  // call is checked; the contents of the reply are not read.
  Check(
      sd_bus_call_method(bus_, kName, kPath, kInterface, "Lock", nullptr, &reply, "ao", 1, kLogin),
      "Lock");
  sd_bus_message_unref(reply);
}

std::vector<std::string> PrivateKeyring::Labels(const std::string& schema) {
  sd_bus_message* reply = nullptr;
  Check(sd_bus_call_method(bus_, kName, kPath, kInterface, "SearchItems", nullptr, &reply, "a{ss}",
                           1, "xdg:schema", schema.c_str()),
        "SearchItems");
  // SearchItems answers with two arrays, unlocked items first and locked ones second. Reading both
  // in this order keeps the items visible after LockLogin.
  std::vector<std::string> paths = ReadPaths(reply);
  for (std::string& locked : ReadPaths(reply)) paths.push_back(std::move(locked));
  sd_bus_message_unref(reply);

  std::vector<std::string> labels;
  for (const std::string& path : paths) {
    sd_bus_message* property = CallService(
        bus_, path.c_str(), "org.freedesktop.DBus.Properties", "Get", [](sd_bus_message* m) {
          sd_bus_message_append(m, "ss", "org.freedesktop.Secret.Item", "Label");
        });
    // Stays empty if the property does not hold a string. Otherwise it points into the message, so
    // emplace_back has to copy it before the unref.
    const char* label = "";
    sd_bus_message_read(property, "v", "s", &label);
    labels.emplace_back(label);
    sd_bus_message_unref(property);
  }
  return labels;
}

SilentSecretService::SilentSecretService(const PrivateBus& bus) : bus_(Connect(bus)) {
  // Flags of 0 neither queue for the name nor take it from an owner, so this throws when a keyring
  // daemon already holds it on the bus.
  Check(sd_bus_request_name(bus_, kName, 0), "sd_bus_request_name");
}

SilentSecretService::~SilentSecretService() {
  sd_bus_flush_close_unref(bus_);
}

// The question goes to the bus daemon and not to the named service, so asking does not start that
// service.
bool NameHasOwner(const PrivateBus& bus, const std::string& name) {
  sd_bus* connection = Connect(bus);
  sd_bus_message* reply = nullptr;
  // sd-bus stores a D-Bus boolean as an int, so a C++ bool would be too small to receive it.
  int owned = 0;
  const int r = sd_bus_call_method(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "NameHasOwner", nullptr, &reply, "s",
                                   name.c_str());
  if (r >= 0) sd_bus_message_read(reply, "b", &owned);
  sd_bus_message_unref(reply);
  sd_bus_flush_close_unref(connection);
  // Checked only after the reply and the connection are released, so a failure leaks neither.
  Check(r, "NameHasOwner");
  return owned != 0;
}

}  // namespace korvel::test
