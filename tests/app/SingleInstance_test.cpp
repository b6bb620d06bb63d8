// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// One agent per user: a second start of korvel-device shows the running window, and
// korvel-device will not run while korvel-deviced holds the agent lock.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "AppEnvironment.h"
#include "TrayHost.h"
#include "app/SingleInstance.h"
#include "config/Settings.h"
#include "platform/AgentLock.h"
#include "platform/DataDirectory.h"

extern char** environ;

namespace korvel::test {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SingleInstance : public AppTest {
 protected:
  void TearDown() override {
    for (pid_t pid : pids_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    AppTest::TearDown();
  }

  // Starts korvel-device with its standard error in `name` under the test's folder.
  pid_t Start(const std::string& name, const char* option = nullptr) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, (root_ / name).c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char program[] = KORVEL_DEVICE;
    std::string option_text = option != nullptr ? option : "";
    char* argv[] = {program, option != nullptr ? option_text.data() : nullptr, nullptr};
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, KORVEL_DEVICE, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    pids_.push_back(pid);
    return pid;
  }

  // The exit code of `pid`, or -1 when it is still running after `timeout`.
  int ExitCode(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        std::erase(pids_, pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return -1;
  }

  std::string Read(const std::string& name) {
    std::ifstream in(root_ / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::vector<pid_t> pids_;
};

TEST_F(SingleInstance, ServerAnswersARaiseRequest) {
  const QString path = app::SingleInstanceSocketPath();
  EXPECT_TRUE(path.startsWith(QString::fromStdString(AgentLock::Directory())));
  EXPECT_FALSE(app::RaiseRunningInstance(path, 200));

  app::SingleInstanceServer server(path);
  ASSERT_TRUE(server.Listening());
  int raised = 0;
  QObject::connect(&server, &app::SingleInstanceServer::RaiseRequested, [&] { ++raised; });
  // The asking side blocks; it runs beside the event loop that serves it.
  auto asked =
      std::async(std::launch::async, [&] { return app::RaiseRunningInstance(path, 5000); });
  ASSERT_TRUE(WaitUntil([&] { return asked.wait_for(0s) == std::future_status::ready; }));
  EXPECT_TRUE(asked.get());
  EXPECT_EQ(raised, 1);
}

TEST_F(SingleInstance, TheLaunchersActivationTokenComesAlong) {
  const QString path = app::SingleInstanceSocketPath();
  app::SingleInstanceServer server(path);
  ASSERT_TRUE(server.Listening());
  QStringList tokens;
  QObject::connect(&server, &app::SingleInstanceServer::RaiseRequested,
                   [&](const QString& token) { tokens << token; });
  const auto ask = [&](const QString& token) {
    auto asked = std::async(std::launch::async,
                            [&] { return app::RaiseRunningInstance(path, 5000, token); });
    EXPECT_TRUE(WaitUntil([&] { return asked.wait_for(0s) == std::future_status::ready; }));
    return asked.get();
  };
  EXPECT_TRUE(ask(QStringLiteral("gnome-shell/Terminal/2287-6-host_TIME123")));
  // What cannot be a token is left out: the window still comes.
  EXPECT_TRUE(ask(QStringLiteral("two words")));
  EXPECT_TRUE(ask(QStringLiteral("line\nraise")));
  EXPECT_EQ(tokens, (QStringList{QStringLiteral("gnome-shell/Terminal/2287-6-host_TIME123"),
                                 QString(), QString()}));

  // A request of another form, or too long, gets no answer and raises nothing.
  for (const QByteArray& request :
       {QByteArray("raise two words\n"), QByteArray("raise \n"), QByteArray("show\n"),
        QByteArray("raise ") + QByteArray(600, 'x') + '\n'}) {
    QLocalSocket socket;
    socket.connectToServer(path);
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write(request);
    socket.flush();
    EXPECT_TRUE(WaitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 5000))
        << request.left(40).toStdString();
    EXPECT_FALSE(socket.canReadLine());
  }
  EXPECT_EQ(tokens.size(), 3);
}

TEST_F(SingleInstance, SecondStartRaisesTheFirstAndEnds) {
  // Nothing listens on this port: the first program stays in its not-connected view.
  ::setenv("KORVEL_GATEWAY", "127.0.0.1:9", 1);
  const pid_t first = Start("first.err");
  ASSERT_TRUE(
      WaitUntil([&] { return fs::exists(app::SingleInstanceSocketPath().toStdString()); }, 20000))
      << Read("first.err");
  const pid_t second = Start("second.err");
  EXPECT_EQ(ExitCode(second, 20s), 0) << Read("second.err");
  EXPECT_EQ(ExitCode(first, 0ms), -1) << "the first program must still run";
  ::unsetenv("KORVEL_GATEWAY");
}

// Whether a window of the program shows on the test's display.
bool WindowShown() {
  return std::system("xdotool search --onlyvisible --name '^Korvel Device$' >/dev/null") == 0;
}

TEST_F(SingleInstance, StartedHiddenInTheTrayASecondStartShowsTheWindow) {
  TrayHost tray;
  ASSERT_TRUE(tray.Running());
  ASSERT_TRUE(ForceDirectories(DataDirectory()));
  Settings options;
  options.keep_in_tray = true;
  SaveDesktopSettings(DataDirectory(), options);
  ::setenv("KORVEL_GATEWAY", "127.0.0.1:9", 1);

  const pid_t first = Start("first.err", "--hidden");
  ASSERT_TRUE(WaitUntil([&] { return !tray.Items().isEmpty(); })) << Read("first.err");
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(app::SingleInstanceSocketPath().toStdString()); }));
  EXPECT_FALSE(WindowShown());

  const pid_t second = Start("second.err");
  EXPECT_EQ(ExitCode(second, 20s), 0) << Read("second.err");
  EXPECT_TRUE(WaitUntil([] { return WindowShown(); }));
  EXPECT_EQ(ExitCode(first, 0ms), -1) << "the first program must still run";
  ::unsetenv("KORVEL_GATEWAY");
}

TEST_F(SingleInstance, RefusesToRunBesideKorvelDeviced) {
  AgentLock deviced("korvel-deviced");
  ASSERT_FALSE(deviced.HeldByAnother());
  const pid_t program = Start("program.err");
  ASSERT_TRUE(WaitUntil(
      [&] { return Read("program.err").find("korvel-deviced") != std::string::npos; }, 20000));
  EXPECT_NE(Read("program.err").find("L'agent korvel-deviced fonctionne déjà pour cet utilisateur"),
            std::string::npos);
  // It waits on its message for the user; it never shows a window of its own nor connects.
  EXPECT_FALSE(fs::exists(app::SingleInstanceSocketPath().toStdString()));
  ::kill(program, SIGTERM);
  EXPECT_NE(ExitCode(program, 10s), -1);
}

}  // namespace
}  // namespace korvel::test
