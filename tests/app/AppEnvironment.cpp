// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppEnvironment.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/BrowserRuntime.h"
#include "app/DesktopNotifications.h"

// Gives the window tests a private X server, a D-Bus bus and a QApplication, then a fresh
// directory tree per test. AppEnvironment starts both servers through SpawnReportingLine, stores
// the display and address they report in g_display and exports them as variables before the
// QApplication is built; it takes everything down in reverse order. FakeNotificationService and
// other callers reach the bus through that shared g_display, so they must be created after the
// environment's SetUp. The free functions at the end drive the windows while the event loop keeps
// running.
extern char** environ;

namespace korvel::test {
namespace {
namespace fs = std::filesystem;

// A bus that knows no services of this machine: the tests decide what runs on it.
constexpr char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Starts `argv` with its descriptor 3 on a pipe and returns the first line it writes there.
pid_t SpawnReportingLine(std::vector<std::string> args, std::string& line) {
  // With O_CLOEXEC neither end leaks into the child under its own number; the copy made on
  // descriptor 3 lacks the flag and so survives exec.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The pointers lead into the strings of `args`, which is taken by value and so lives through the
  // spawn; exec needs the closing null.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  // The parent's write end is closed right after this: while it stayed open, read() could not see
  // end of file when the child exits early.
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  // posix_spawnp returns the error number itself, and on failure there is no child to reap.
  if (spawned != 0) {
    ::close(fds[0]);
    throw std::runtime_error("cannot start " + args[0]);
  }
  line.clear();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  char c;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    // Waking every 200 ms lets the loop check the deadline again; read() is reached only when
    // poll() reported something, so it does not block.
    if (::poll(&p, 1, 200) <= 0) continue;
    // Reads byte by byte up to the newline, which is dropped: "12\n" gives "12". End of file or an
    // error ends the loop too.
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    line += c;
  }
  ::close(fds[0]);
  // Nothing was reported, either because the child ended or because time ran out; it is killed and
  // reaped before the throw so that no process stays behind.
  if (line.empty()) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    throw std::runtime_error(args[0] + " did not start");
  }
  return pid;
}

// Skips the initial -1 of a server that was never started: kill(-1) would signal every process the
// user may signal, and kill(0) the whole process group.
void Stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

AppDisplay g_display;

class AppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string dir = (fs::temp_directory_path() / "korvel-display-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) throw std::runtime_error("mkdtemp");
    dir_ = dir;
    std::ofstream(dir_ / "bus.conf") << kBusConfig;

    std::string number;
    // With -displayfd, Xvfb picks a free display itself and writes its number to descriptor 3, so
    // parallel runs do not collide. -noreset keeps the server from resetting when its last client
    // leaves.
    xvfb_ = SpawnReportingLine(
        {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1280x1024x24", "-noreset"},
        number);
    g_display.display = ":" + number;
    // --nofork keeps the daemon under the pid that was spawned, the one Stop() signals and waits
    // for.
    bus_ = SpawnReportingLine({"dbus-daemon", "--config-file=" + (dir_ / "bus.conf").string(),
                               "--nofork", "--print-address=3"},
                              g_display.bus_address);
    ::setenv("DISPLAY", g_display.display.c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", g_display.bus_address.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::unsetenv("XAUTHORITY");
    ::unsetenv("WAYLAND_DISPLAY");
    // The embedded browser's runtime: Chromium refuses to run as root inside its sandbox (test
    // machines often run as root), and has no GPU under Xvfb.
    if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);

    // QApplication keeps references to argc and argv, so they must outlive it; hence static.
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    app::PrepareBrowserRuntime();
    // Qt chooses its platform plugin and opens the display here, so the variables above must
    // already be set.
    application_ = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvel Device"));
    // Windows close and come back across the tests of one run.
    QApplication::setQuitOnLastWindowClosed(false);
  }

  void TearDown() override {
    // The application is a client of both servers and must go before they do.
    application_.reset();
    Stop(bus_);
    Stop(xvfb_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

 private:
  fs::path dir_;
  pid_t xvfb_ = -1;
  pid_t bus_ = -1;
  std::unique_ptr<QApplication> application_;
};

// Registers during static initialisation, before the tests run; googletest takes ownership of the
// object and deletes it.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new AppEnvironment);

}  // namespace

const AppDisplay& CurrentAppDisplay() {
  return g_display;
}

void AppTest::SetUp() {
  std::string pattern = (fs::temp_directory_path() / "korvel-app-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  root_ = pattern;
  ::setenv("HOME", (root_ / "home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  fs::create_directories(root_ / "runtime");
  // The XDG specification wants this directory open to its owner only (0700); with a usual umask
  // of 022 it would have been created as 0755.
  fs::permissions(root_ / "runtime", fs::perms::owner_all);
  ::setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
  fs::create_directories(root_ / "home");
}

void AppTest::TearDown() {
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

// Uses a named connection separate from QDBusConnection::sessionBus(), so the code under test sees
// the service as another client. The name is fixed, and Qt would hand a second instance the same
// connection: keep one alive at a time.
FakeNotificationService::FakeNotificationService()
    : bus_(QDBusConnection::connectToBus(QString::fromStdString(g_display.bus_address),
                                         QStringLiteral("fake-notifications"))) {
  owned_ = bus_.registerService(QString::fromLatin1(app::DesktopNotifications::kServiceName));
}

FakeNotificationService::~FakeNotificationService() {
  // Gives the service name up explicitly, since `bus_` still refers to the connection when it is
  // disconnected by name.
  bus_.unregisterService(QString::fromLatin1(app::DesktopNotifications::kServiceName));
  QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
}

bool WaitUntil(const std::function<bool()>& done, int timeout_ms) {
  return QTest::qWaitFor(done, timeout_ms);
}

void PressKeys(const QStringList& keys) {
  QProcess xdotool;
  xdotool.start(
      QStringLiteral("xdotool"),
      QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")} + keys);
  // Waits in the event loop rather than blocking, so the window under test handles the keys while
  // xdotool is still typing.
  WaitUntil([&] { return xdotool.state() == QProcess::NotRunning; }, 10000);
  EXPECT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
  // The X server hands the events over after xdotool ends.
  QTest::qWait(150);
}

// Must be called before the action that opens the box: a modal exec() does not return until the
// box closes, but its nested event loop still fires this timer. `text` has to stay valid until
// then.
void DismissNextMessageBox(QString* text) {
  auto* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, text] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    *text = box->text();
    box->done(QMessageBox::Ok);
    // The timer is deleted later because its own timeout handler is still running here.
    poll->deleteLater();
  });
  poll->start(20);
}

}  // namespace korvel::test
