// korvel-deviced as a separate process, in a temporary home, against the development gateway.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "config/Options.h"
#include "platform/DataDirectory.h"
#include "support/TestGateway.h"

extern char** environ;

namespace korvel {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kLogin[] = "ann@example.com";
constexpr char kPassword[] = "s3cret-mot-de-passe";

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh home for the agent and the test: HOME and the XDG folders point into it.
class AgentHome : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvel-agent-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    fs::create_directories(root_ / "home" / "Documents");
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Starts the agent with `args`, its standard input from `input` and its output in files.
  void Start(std::vector<std::string> args, const std::string& input = {}) {
    std::ofstream(root_ / "stdin") << input;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, (root_ / "stdin").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (root_ / "stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (root_ / "stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    args.insert(args.begin(), KORVEL_DEVICED);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(::posix_spawn(&pid_, KORVEL_DEVICED, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
  }

  // Waits for the agent to end; its exit code, or -1 when it was killed or did not end.
  int Wait(std::chrono::seconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return -1;
      std::this_thread::sleep_for(20ms);
    }
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  int Run(std::vector<std::string> args, const std::string& input = {}) {
    Start(std::move(args), input);
    return Wait();
  }

  std::string Output() const { return ReadAll(root_ / "stdout"); }
  std::string Errors() const { return ReadAll(root_ / "stderr"); }

  fs::path root_;
  pid_t pid_ = 0;
};

TEST_F(AgentHome, ServesTheGatewayReconnectsAndStopsCleanly) {
  const test::TestPKI& pki = test::TestPKI::Get();  // the agent inherits SSL_CERT_FILE
  gateway::DevGateway::Options options;
  options.port = 22020;
  options.certificate_file = pki.server_cert;
  options.key_file = pki.server_key;
  gateway::DevGateway gateway(options);
  gateway.SetAccount(kLogin, kPassword);
  std::mutex gateway_log_mutex;
  std::string gateway_log;
  gateway.SetLog([&](const std::string& line) {
    std::lock_guard lock(gateway_log_mutex);
    gateway_log += line + "\n";
  });

  ForceDirectories(DataDirectory());
  TOptions settings;
  settings.ConnectionIdent = kLogin;
  settings.ConnectionPass = kPassword;
  settings.DeviceName = "serveur-nas";
  SaveOptions(DataDirectory(), settings);
  std::ofstream(root_ / "home" / "Documents" / "note.txt") << "bonjour";

  Start({});
  auto device = gateway.WaitForDevice(30s);
  ASSERT_NE(device, nullptr) << Errors();
  EXPECT_NE(gateway.LoginTexts().at(0).find("\"name\":\"serveur-nas\""), std::string::npos);

  const std::string listing =
      device->CallAndWait("filesystem.dir.read", R"({"library":"documents","file":""})");
  EXPECT_NE(listing.find(R"({"name":"note.txt",)"), std::string::npos) << listing;
  EXPECT_NE(listing.find(R"("total":1)"), std::string::npos) << listing;
  const std::string content =
      device->CallAndWait("filesystem.file.read", R"({"library":"documents","file":"note.txt"})");
  EXPECT_NE(content.find(R"("success":true,"message":"","results":"Ym9uam91cg=="})"),
            std::string::npos)
      << content;

  device->Drop();
  ASSERT_TRUE(gateway.WaitForLogins(2, 30s)) << Errors();

  auto reconnected = gateway.WaitForDevice(5s);
  ASSERT_NE(reconnected, nullptr);
  ::kill(pid_, SIGTERM);
  EXPECT_EQ(Wait(), 0);
  // The agent ends the connection in order before it exits.
  EXPECT_TRUE(reconnected->WaitForClosed(5s));
  {
    std::lock_guard lock(gateway_log_mutex);
    EXPECT_NE(gateway_log.find("closed by the device, code 1000"), std::string::npos)
        << gateway_log;
  }
  const std::string log = Errors();
  for (const char* expected : {"Périphérique connecté", "Périphérique déconnecté",
                               "Tentative de reconnexion dans 4 secondes...",
                               "Tentative de reconnexion dans 1 secondes..."}) {
    EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;
  }
  EXPECT_EQ(log.find(kPassword), std::string::npos) << log;
}

TEST_F(AgentHome, ConfigureSavesTheAccountWithTheProtectedPassword) {
  ASSERT_EQ(Run({"--configure"}, std::string(kLogin) + "\n" + kPassword + "\nmon serveur\n"), 0)
      << Errors();
  const TOptions saved = LoadOptions(DataDirectory());
  EXPECT_EQ(saved.ConnectionIdent, kLogin);
  EXPECT_EQ(saved.ConnectionPass, kPassword);
  EXPECT_EQ(saved.DeviceName, "mon serveur");
  EXPECT_EQ(saved.DeviceGUID.size(), 32u);
  const std::string file = ReadAll(OptionsFilePath(DataDirectory()));
  EXPECT_EQ(file.find(kPassword), std::string::npos) << file;
  EXPECT_EQ(Output().find(kPassword), std::string::npos);
}

TEST_F(AgentHome, CommandLine) {
  EXPECT_EQ(Run({"--version"}), 0);
  EXPECT_EQ(Output().rfind("korvel-deviced ", 0), 0u) << Output();
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_NE(Output().find("--configure"), std::string::npos);
  EXPECT_EQ(Run({"--verbose"}), 2);
  EXPECT_NE(Errors().find("Option inconnue : --verbose"), std::string::npos);
  EXPECT_EQ(Run({"--help", "--version"}), 2);
}

}  // namespace
}  // namespace korvel
