// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The development account service as the product's browsers meet it: HTTPS requests to its
// hosts on the gateway's own port, with a real device logged in over WebSocket on that port,
// whose libraries are real folders of a temporary home.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>

#include "account/PasswordScrambler.h"
#include "account/SignInAddresses.h"
#include "support/ManualMainThread.h"
#include "support/TestGateway.h"

namespace korvel {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
namespace fsys = std::filesystem;
using namespace std::chrono;
using test::TestGateway;

// Signs in over HTTPS to the account and workspace hosts and checks the pages, cookies, downloads
// and refusals that come back. SetUp builds the home, points the environment at it, starts the
// gateway and waits until the device is connected. Tests then call Open with an address the
// product builds, or Get with a host and a path; both end in Fetch on a worker thread, while the
// test thread runs the device's tasks. Fetch keeps nothing between calls, so a test passes the
// session cookie by hand to each request that needs it.
struct Reply {
  unsigned status = 0;
  std::string body;
  std::string set_cookie;
  std::string location;
  std::string disposition;

  bool Has(const std::string& text) const { return body.find(text) != std::string::npos; }
  // The session cookie's "name=value", without its attributes.
  std::string Cookie() const { return set_cookie.substr(0, set_cookie.find(';')); }
};

// One request over a new TLS connection that verifies the certificate for `host` against the
// test authority, as a browser would.
Reply Fetch(std::uint16_t port, const std::string& host, const std::string& target,
            const std::string& cookie, http::verb method) {
  asio::io_context io;
  ssl::context tls(ssl::context::tls_client);
  // OpenSSL's default paths honour SSL_CERT_FILE, which TestPKI::Get() points at the test
  // authority; that must have happened before this line runs.
  tls.set_default_verify_paths();
  tls.set_verify_mode(ssl::verify_peer);
  beast::ssl_stream<beast::tcp_stream> stream(io, tls);
  const std::string name = host.substr(0, host.find(':'));
  SSL_set_tlsext_host_name(stream.native_handle(), name.c_str());
  stream.set_verify_callback(ssl::host_name_verification(name));
  // Goes to loopback whatever the host, so no name has to resolve. Like the other calls here it
  // throws on failure, and the exception reaches the test through the future in Get.
  beast::get_lowest_layer(stream).connect(
      asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  stream.handshake(ssl::stream_base::client);
  http::request<http::empty_body> request(method, target, 11);
  request.set(http::field::host, host);
  if (!cookie.empty()) request.set(http::field::cookie, cookie);
  http::write(stream, request);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // Lifts the parser's default size limit, so that a large download is not an error.
  parser.body_limit(boost::none);
  http::read(stream, buffer, parser);
  const auto& response = parser.get();
  return {response.result_int(), response.body(), std::string(response[http::field::set_cookie]),
          std::string(response[http::field::location]),
          std::string(response[http::field::content_disposition])};
}

// When an assertion in SetUp fails, GoogleTest skips the test body but still runs TearDown, which
// works as well with a gateway or client that was never made.
class AccountServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array, not a pointer to a literal: mkdtemp writes the folder's final name over the X's.
    char pattern[] = "/tmp/korvel-account-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fsys::create_directories(Home() / "Documents" / "Photos d'été");
    fsys::create_directories(Home() / "Music");
    fsys::create_directories(Home() / ".config");
    std::ofstream(Home() / "Documents" / "notes & <idées>.txt") << "bonjour";
    std::ofstream(Home() / "Documents" / "Photos d'été" / "plage.jpg") << "jpeg";
    // 7 has no common factor with 256, so each run of 256 bytes holds every byte value once, zero
    // and line ends included. A download that treated the file as text would show. The total, 768
    // bytes, is the size the browse page is checked for.
    for (int i = 0; i < 3 * 256; ++i) binary_ += static_cast<char>((i * 7) % 256);
    std::ofstream(Home() / "Documents" / "data.bin", std::ios::binary) << binary_;
    // The old values are kept before they are replaced. nullopt stands for a variable that was not
    // set, which TearDown must unset rather than set to an empty string.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
      const char* value = std::getenv(name);
      saved_env_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    // Set before the gateway and the client are made, so that neither can start out with the real
    // home.
    setenv("HOME", Home().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (Home() / ".config").c_str(), 1);

    gateway_.emplace();
    (*gateway_)->SetLog([this](const std::string& line) {
      // Log() copies the lines under the same mutex, so a line may be added from another thread
      // while a test reads.
      std::lock_guard lock(log_mutex_);
      log_.push_back(line);
    });
    (*gateway_)->SetAccount("bob", "b&passwd=c");
    client_ = gateway_->MakeClient(main_);
    // Holds the characters HTML must escape; the account page test looks for their escaped forms.
    client_->SetDeviceName("Bureau <d'Anne> & co");
    client_->SetActive(true);
    ASSERT_TRUE(main_.RunUntil(
        [&] { return client_->CurrentConnectionState() == ConnectionState::Connected; }));
    domain_ = (*gateway_)->ServiceDomain();
  }

  void TearDown() override {
    // The client goes before the gateway it is connected to, and both go before the environment is
    // put back and the folders are removed.
    client_.reset();
    gateway_.reset();
    for (const auto& [name, value] : saved_env_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    std::error_code ignored;
    fsys::remove_all(root_, ignored);
  }

  fsys::path Home() const { return root_ / "home"; }
  std::string AccountHost() const { return "account-application." + domain_; }
  std::string WorkspaceHost() const { return "www." + domain_; }

  // Requests on a thread of their own while the device's main thread runs, since pages wait
  // for the device's answers.
  Reply Get(const std::string& host, const std::string& target, const std::string& cookie = {},
            http::verb method = http::verb::get) {
    auto reply =
        std::async(std::launch::async, Fetch, gateway_->Port(), host, target, cookie, method);
    // The reply comes without a task for the main thread: look at it every 10 ms.
    const auto deadline = steady_clock::now() + 60s;
    // Each turn runs the device's tasks for at most 10 ms, then looks at the future again.
    // Blocking on the future straight away would leave the device unable to answer, and the page
    // would wait for it.
    while (!main_.RunUntil([&] { return reply.wait_for(0s) == std::future_status::ready; }, 10ms) &&
           steady_clock::now() < deadline) {
    }
    return reply.get();
  }
  // An address of the product, sent to its own host.
  Reply Open(const std::string& address, const std::string& cookie = {}) {
    const std::size_t host_at = address.find("://") + 3;
    const std::size_t path_at = address.find('/', host_at);
    const std::size_t fragment = address.find('#');
    return Get(
        address.substr(host_at, path_at - host_at),
        address.substr(path_at, fragment == std::string::npos ? fragment : fragment - path_at),
        cookie);
  }

  // The workspace's session cookie for the test account.
  std::string SignInToWorkspace() {
    const Reply reply = Open(account::WorkspaceAddress(
        domain_, TestGateway::kLogin, TestGateway::kPassword, account::LocalToday()));
    // ASSERT_EQ cannot be used in a function that returns a value, so callers check that the
    // cookie is not empty.
    EXPECT_EQ(reply.status, 200u);
    return reply.Cookie();
  }

  // The gateway's log lines so far.
  std::vector<std::string> Log() {
    std::lock_guard lock(log_mutex_);
    return log_;
  }

  fsys::path root_;
  std::string binary_;
  // Guards log_. Both are declared before gateway_, whose log callback uses them, so they are
  // destroyed after it.
  std::mutex log_mutex_;
  std::vector<std::string> log_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
  test::ManualMainThread main_;
  // Optional because it can only be made once SetUp has changed the environment.
  std::optional<TestGateway> gateway_;
  std::unique_ptr<GatewayClient> client_;
  // Includes the port, as in "korvel.localhost:8443", so hosts built from it do too.
  std::string domain_;
};

TEST_F(AccountServiceTest, TheAccountPageShowsTheSignedInLoginAndItsDevices) {
  EXPECT_EQ(domain_, "korvel.localhost:" + std::to_string(gateway_->Port()));
  const Reply ann = Open(account::AccountPageAddress(
      domain_, TestGateway::kLogin, TestGateway::kPassword, account::LocalToday()));
  EXPECT_EQ(ann.status, 200u);
  EXPECT_TRUE(ann.Has("<title>Mon compte Korvel</title>")) << ann.body;
  EXPECT_TRUE(ann.Has("Connecté en tant que ann@example.com"));
  EXPECT_TRUE(ann.Has("Bureau &lt;d&#39;Anne&gt; &amp; co")) << ann.body;
  EXPECT_TRUE(ann.Has(TestGateway::kGUID));
  // The account page opens no session; only the workspace hands out a cookie.
  EXPECT_TRUE(ann.set_cookie.empty());

  // Another account, a password that holds the password marker, and no device.
  const Reply bob =
      Open(account::AccountPageAddress(domain_, "bob", "b&passwd=c", account::LocalToday()));
  EXPECT_EQ(bob.status, 200u);
  EXPECT_TRUE(bob.Has("Connecté en tant que bob"));
  EXPECT_TRUE(bob.Has("Aucun appareil connecté"));
  EXPECT_FALSE(bob.Has("Bureau"));
}

TEST_F(AccountServiceTest, RefusedSignInsGet403AndNoSession) {
  const auto today = account::LocalToday();
  // Going through sys_days makes the step right across months and years: the day before 1 March is
  // the last day of February.
  const auto yesterday = year_month_day{sys_days{today} - days{1}};
  const std::string value = account::CryptString(
      account::AutoLoginText(TestGateway::kLogin, TestGateway::kPassword, today));
  struct Case {
    std::string autologin;
    const char* reason;
  };
  // The first three values are well formed but carry a wrong password, an unknown login and a past
  // date. The others are damaged: one digit short, two characters that are not hexadecimal digits
  // at places 6 and 7 with the length unchanged, and a sound scrambling of a text whose date is a
  // word.
  const Case cases[] = {
      {account::CryptString(account::AutoLoginText(TestGateway::kLogin, "autre", today)),
       "mot de passe est incorrect"},
      {account::CryptString(account::AutoLoginText("eve", "x", today)), "compte est inconnu"},
      {account::CryptString(
           account::AutoLoginText(TestGateway::kLogin, TestGateway::kPassword, yesterday)),
       "expiré"},
      {value.substr(1), "endommagée"},
      {value.substr(0, 6) + "ZZ" + value.substr(8), "endommagée"},
      {account::CryptString(std::string("login=ann@example.com&passwd=mot de passe&date=hier")),
       "endommagée"},
  };
  for (const Case& c : cases) {
    // Both hosts must refuse alike, and the workspace must not hand out a cookie along with the
    // refusal.
    for (const std::string& host : {AccountHost(), WorkspaceHost()}) {
      const Reply reply = Get(host, "/?autologin=" + c.autologin + "&theme=neptune%2Fdefaut");
      EXPECT_EQ(reply.status, 403u) << host << " " << c.reason;
      EXPECT_TRUE(reply.Has("<title>Connexion refusée</title>"));
      EXPECT_TRUE(reply.Has(c.reason)) << reply.body;
      EXPECT_TRUE(reply.set_cookie.empty());
    }
  }
  // A query without an auto-login value is a failed sign-in, unlike the bare "/", which gets a
  // page with status 200.
  EXPECT_EQ(Get(AccountHost(), "/?theme=neptune%2Fdefaut").status, 403u);
}

TEST_F(AccountServiceTest, TheWorkspaceListsLibrariesBrowsesFoldersAndDownloadsFiles) {
  const Reply workspace = Open(account::WorkspaceAddress(
      domain_, TestGateway::kLogin, TestGateway::kPassword, account::LocalToday()));
  ASSERT_EQ(workspace.status, 200u);
  EXPECT_TRUE(workspace.Has("<title>Espace de travail Korvel</title>"));
  // Secure keeps the cookie to HTTPS, HttpOnly hides it from scripts and SameSite=Strict keeps it
  // off requests coming from other sites.
  for (const char* attribute : {"; Secure", "; HttpOnly", "; SameSite=Strict"}) {
    EXPECT_NE(workspace.set_cookie.find(attribute), std::string::npos) << workspace.set_cookie;
  }
  const std::string cookie = workspace.Cookie();
  // Documents and Music exist; alarms and ringtones are Music too; nothing else does.
  for (const char* library : {"documents", "music", "alarms", "ringtones"}) {
    EXPECT_TRUE(workspace.Has("/browse?library=" + std::string(library) + "&amp;path=\""))
        << library;
  }
  for (const char* library : {"pictures", "camera", "movies", "downloads", "root"}) {
    EXPECT_FALSE(workspace.Has("library=" + std::string(library))) << library;
  }
  EXPECT_TRUE(workspace.Has("href=\"/logout\">Se déconnecter</a>"));
  // The log names the login, never the auto-login value or the session.
  const std::string value = account::CryptString(
      account::AutoLoginText(TestGateway::kLogin, TestGateway::kPassword, account::LocalToday()));
  const std::string token = cookie.substr(cookie.find('=') + 1);
  // Stops here if the token is not whole, since the search of the log below would then prove
  // nothing.
  ASSERT_EQ(token.size(), 64u);
  const std::vector<std::string> log = Log();
  EXPECT_NE(std::find(log.begin(), log.end(), "workspace for ann@example.com: signed in"),
            log.end());
  for (const std::string& line : log) {
    // Looking for the first 24 characters also finds a value that a log line cut short.
    EXPECT_EQ(line.find(value.substr(0, 24)), std::string::npos) << line;
    EXPECT_EQ(line.find(token), std::string::npos) << line;
  }

  const Reply documents = Get(WorkspaceHost(), "/browse?library=documents&path=", cookie);
  EXPECT_EQ(documents.status, 200u);
  // The same name is written in two ways: percent-encoded UTF-8 in the link, where "é" is %C3%A9,
  // and HTML-escaped in the text, where the apostrophe is &#39;. The backslash at the end of the
  // text marks a folder.
  EXPECT_TRUE(
      documents.Has("/browse?library=documents&amp;path=Photos%20d%27%C3%A9t%C3%A9\">"
                    "Photos d&#39;été\\</a>"))
      << documents.body;
  EXPECT_TRUE(documents.Has("/download?library=documents&amp;path=data.bin\">data.bin</a>"));
  EXPECT_TRUE(documents.Has("768 octets"));
  EXPECT_TRUE(documents.Has("notes &amp; &lt;idées&gt;.txt</a>"));

  const Reply photos =
      Get(WorkspaceHost(), "/browse?library=documents&path=Photos%20d%27%C3%A9t%C3%A9", cookie);
  EXPECT_EQ(photos.status, 200u);
  // Folder and file are joined by a backslash, %5C, as in the device's paths, not by a slash.
  EXPECT_TRUE(photos.Has("path=Photos%20d%27%C3%A9t%C3%A9%5Cplage.jpg\">plage.jpg</a>"))
      << photos.body;

  const Reply data = Get(WorkspaceHost(), "/download?library=documents&path=data.bin", cookie);
  EXPECT_EQ(data.status, 200u);
  // Compared inside EXPECT_TRUE so that a failure does not print the binary bytes.
  EXPECT_TRUE(data.body == binary_);
  EXPECT_EQ(data.disposition, "attachment; filename=\"data.bin\"; filename*=UTF-8''data.bin");

  EXPECT_EQ(Get(WorkspaceHost(), "/browse?library=documents&path=absent", cookie).status, 404u);
  // A library the workspace does not list cannot be reached by naming it in the address either.
  EXPECT_EQ(Get(WorkspaceHost(), "/browse?library=root&path=C:%5C", cookie).status, 404u);
}

TEST_F(AccountServiceTest, FilesNeedTheSessionThatSignOutEnds) {
  const std::string cookie = SignInToWorkspace();
  ASSERT_FALSE(cookie.empty());
  const std::string browse = "/browse?library=documents&path=";
  EXPECT_EQ(Get(WorkspaceHost(), browse, cookie).status, 200u);
  EXPECT_EQ(Get(WorkspaceHost(), "/libraries", cookie).status, 200u);
  // No cookie, a made-up token, and the real cookie with its name written twice, so that the true
  // token is there but is not the whole value. A match on part of the value would let the last one
  // in.
  for (const std::string& other :
       {std::string(), std::string("korvel_session=0123"), "korvel_session=" + cookie}) {
    EXPECT_EQ(Get(WorkspaceHost(), browse, other).status, 403u) << other;
  }
  EXPECT_EQ(Get(WorkspaceHost(), "/download?library=documents&path=data.bin").status, 403u);
  // The account host has no workspace and never sets the cookie.
  EXPECT_EQ(Get(AccountHost(), browse, cookie).status, 404u);

  const Reply out = Get(WorkspaceHost(), "/logout", cookie);
  EXPECT_EQ(out.status, 303u);
  EXPECT_EQ(out.location, "/");
  // Max-Age=0 makes the browser drop its cookie.
  EXPECT_NE(out.set_cookie.find("Max-Age=0"), std::string::npos);
  // Sends the old cookie all the same: the session must have ended in the service, not just in the
  // browser.
  EXPECT_EQ(Get(WorkspaceHost(), browse, cookie).status, 403u);
}

TEST_F(AccountServiceTest, HostsPathsAndMethods) {
  for (const std::string& host : {AccountHost(), WorkspaceHost()}) {
    const Reply root = Get(host, "/");
    EXPECT_EQ(root.status, 200u) << host;
    EXPECT_TRUE(root.Has("<title>Korvel</title>"));
    EXPECT_EQ(Get(host, "/ailleurs").status, 404u);
    // "/" exists on both hosts, so the 405 is about the method and not the path.
    EXPECT_EQ(Get(host, "/", {}, http::verb::post).status, 405u);
  }
  // Names the certificate covers but the service does not serve, and the gateway's own name.
  EXPECT_EQ(Get("autre." + domain_, "/").status, 404u);
  EXPECT_EQ(Get("localhost:" + std::to_string(gateway_->Port()), "/").status, 404u);
  // The right name without the port is another host to the service. These three requests get as
  // far as a 404 because the certificate covers their names; otherwise the handshake in Fetch
  // would throw.
  EXPECT_EQ(Get("www.korvel.localhost", "/").status, 404u);
  // The device is still served on the same port.
  EXPECT_EQ(client_->CurrentConnectionState(), ConnectionState::Connected);
}

}  // namespace
}  // namespace korvel
