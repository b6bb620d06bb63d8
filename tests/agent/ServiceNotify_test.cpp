// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// What korvel-deviced tells systemd, received on a datagram socket of the test given as
// NOTIFY_SOCKET, as the service manager receives it.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <functional>
#include <optional>

#include "AgentHome.h"

namespace korvel {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The service manager's end: a datagram socket bound to a path.
class NotifySocket {
 public:
  explicit NotifySocket(const fs::path& path) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bound_ =
        fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~NotifySocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Bound() const { return bound_; }

  // The first line received after the one found last that `matches`, waiting for it up to
  // `timeout`; nothing when none came.
  std::optional<std::string> Next(const std::function<bool(const std::string&)>& matches,
                                  std::chrono::seconds timeout = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      while (next_ < lines_.size())
        if (matches(lines_[next_++])) return lines_[next_ - 1];
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !Receive(left)) return std::nullopt;
    }
  }
  bool Next(const std::string& line) {
    return Next([&](const std::string& l) { return l == line; }).has_value();
  }

  // Every line received so far, one after the other.
  std::string All() const {
    std::string all;
    for (const std::string& line : lines_) all += line + "\n";
    return all;
  }

 private:
  // Takes one datagram's lines. A descriptor that comes with it (sd_notify_barrier's) is
  // closed, which tells the sender that its messages before it have been read.
  bool Receive(std::chrono::milliseconds timeout) {
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(timeout.count())) != 1) return false;
    char text[4096];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 8)];
    iovec part{text, sizeof text};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd_, &message, MSG_CMSG_CLOEXEC);
    if (n < 0) return false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
      const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (std::size_t i = 0; i < count; ++i) {
        int fd;
        std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
        ::close(fd);
      }
    }
    std::istringstream lines(std::string(text, static_cast<std::size_t>(n)));
    for (std::string line; std::getline(lines, line);) lines_.push_back(line);
    return true;
  }

  int fd_ = -1;
  bool bound_ = false;
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
};

bool StartsWith(const std::string& line, const std::string& start) {
  return line.starts_with(start);
}

class ServiceNotify : public AgentHome {
 protected:
  void SetUp() override {
    AgentHome::SetUp();
    socket_.emplace(root_ / "notify");
    ASSERT_TRUE(socket_->Bound());
    ::setenv("NOTIFY_SOCKET", (root_ / "notify").c_str(), 1);
  }

  std::optional<NotifySocket> socket_;
};

TEST_F(ServiceNotify, ReadyThenTheConnectionStateThenStopping) {
  test::TestGateway gateway;
  SaveAccount();
  Start({GatewayOption(gateway)});
  NotifySocket& sent = *socket_;
  EXPECT_TRUE(sent.Next("READY=1")) << sent.All() << Errors();
  EXPECT_TRUE(sent.Next("STATUS=Connexion en cours...")) << sent.All();
  EXPECT_TRUE(sent.Next("STATUS=Connecté")) << sent.All() << Errors();

  auto device = gateway->WaitForDevice(30s);
  ASSERT_NE(device, nullptr) << Errors();
  device->Drop();
  // Why, then the seconds before the next attempt, counted down.
  const std::optional<std::string> dropped = sent.Next([](const std::string& line) {
    return StartsWith(line, "STATUS=Non connecté – ") &&
           line.find("tentative") == std::string::npos;
  });
  ASSERT_TRUE(dropped) << sent.All();
  EXPECT_GT(dropped->size(), std::string("STATUS=Non connecté – ").size()) << *dropped;
  EXPECT_TRUE(sent.Next(*dropped + " ; nouvelle tentative dans 4 s")) << sent.All();
  EXPECT_TRUE(sent.Next(*dropped + " ; nouvelle tentative dans 1 s")) << sent.All();
  EXPECT_TRUE(sent.Next("STATUS=Connexion en cours...")) << sent.All();
  EXPECT_TRUE(sent.Next("STATUS=Connecté")) << sent.All() << Errors();

  ::kill(pid_, SIGTERM);
  EXPECT_TRUE(sent.Next("STOPPING=1")) << sent.All();
  EXPECT_EQ(Wait(), 0) << Errors();
  EXPECT_EQ(sent.All().find(test::TestGateway::kPassword), std::string::npos) << sent.All();
}

TEST_F(ServiceNotify, AnAgentThatCannotWorkSaysWhyBeforeItEnds) {
  test::TestGateway gateway;
  const struct {
    const char* name;
    std::function<void()> prepare;
    const char* status;
    bool ready;  // settings loaded
  } cases[] = {
      {"no conf.ini", [] {}, "STATUS=Aucune configuration : ", false},
      {"login refused", [] { SaveAccount("not the password"); },
       "STATUS=La passerelle a refusé l'identifiant ou le mot de passe enregistrés. Corrigez-les "
       "avec : korvel-deviced --configure",
       true},
  };
  for (const auto& c : cases) {
    fs::remove_all(root_ / "config");
    fs::remove_all(root_ / "data");
    c.prepare();
    NotifySocket sent(root_ / "notify-again");
    ::setenv("NOTIFY_SOCKET", (root_ / "notify-again").c_str(), 1);
    Start({GatewayOption(gateway)});
    // The reason, then the barrier that holds the agent until the manager has read it.
    EXPECT_TRUE(sent.Next([&](const std::string& line) { return StartsWith(line, c.status); }))
        << c.name << "\n"
        << sent.All();
    EXPECT_TRUE(sent.Next("BARRIER=1")) << c.name << "\n" << sent.All();
    EXPECT_EQ(Wait(), 78) << c.name << "\n" << Errors();
    EXPECT_EQ(sent.All().find("READY=1") != std::string::npos, c.ready) << c.name << "\n"
                                                                        << sent.All();
    fs::remove(root_ / "notify-again");
  }
}

}  // namespace
}  // namespace korvel
