// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The "Réseau" block of the configuration tab: conf.ini's section [reseau] in its controls and
// in the client, the manual fields shown for the manual proxy only, saving, a manual proxy that
// lacks its address or port, and the embedded browsers' proxy: the application proxy or Qt's
// system configuration, and the credentials a proxy asks for. The browsers' own traffic goes
// through a recording proxy in child test programs, one per choice, since Chromium takes its
// proxy settings when it starts.

#include <gmock/gmock.h>

#include <QAbstractButton>
#include <QAuthenticator>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <fstream>

#include "WindowFixture.h"
#include "app/Browser.h"
#include "app/BrowserProxy.h"
#include "config/Settings.h"
#include "platform/DataDirectory.h"

namespace korvel::test {
namespace {

using Proxy = NetworkSettings::Proxy;
using ProxyType = NetworkSettings::ProxyType;

// Leaves the process's proxy as a window with default settings sets it, for the next test.
class Network : public WindowTest {
 protected:
  void TearDown() override {
    WindowTest::TearDown();
    app::ApplyBrowserProxy(NetworkSettings{});
  }

  void OpenConfiguration() {
    ShowForm();
    Find<QTabWidget>("TabControl1")->setCurrentIndex(1);
  }
  void Save() { QTest::mouseClick(Find<QPushButton>("btn_validConf"), Qt::LeftButton); }
  // Clicks a choice on its round mark: a radio button takes clicks on its mark and its text.
  void Choose(const char* name) {
    auto* choice = Find<QRadioButton>(name);
    QTest::mouseClick(choice, Qt::LeftButton, {}, QPoint(8, choice->height() / 2));
  }
  // The way the client gives its transport now.
  ProxyPlan Way() { return form_->Client().PlanWayToGateway("localhost", 22020); }
};

void WriteConfIni(const std::string& text) {
  ASSERT_TRUE(ForceDirectories(DataDirectory()));
  std::ofstream(SettingsFilePath(DataDirectory()), std::ios::binary) << text;
}

TEST_F(Network, LoadsTheSectionIntoTheBlockTheClientAndTheBrowsers) {
  WriteConfIni(
      "[parametres]\nlogin=ann@example.com\n[reseau]\nProxy=Manual\nProxyType=SOCKS5\n"
      "ProxyHost=socks.lan\nProxyPort=1081\nProxyUser=ann\nProxyPassword=s3cret proxy\n");
  MakeForm(Gateway(RefusedPort()));
  OpenConfiguration();
  EXPECT_TRUE(Find<QRadioButton>("rb_ProxyManual")->isChecked());
  EXPECT_TRUE(Shown("LayoutProxyManual"));
  EXPECT_EQ(Find<QComboBox>("cb_ProxyType")->currentText(), "SOCKS5");
  EXPECT_EQ(Find<QLineEdit>("edt_ProxyHost")->text(), "socks.lan");
  EXPECT_EQ(Find<QLineEdit>("edt_ProxyPort")->text(), "1081");
  EXPECT_EQ(Find<QLineEdit>("edt_ProxyUser")->text(), "ann");
  EXPECT_EQ(Find<QLineEdit>("edt_ProxyPassword")->text(), "s3cret proxy");
  EXPECT_EQ(Find<QLineEdit>("edt_ProxyPassword")->echoMode(), QLineEdit::Password);
  // Written in the clear by hand, the password is protected at once.
  EXPECT_EQ(ConfIni().find("s3cret proxy"), std::string::npos);

  const ProxyPlan way = Way();
  ASSERT_EQ(way.routes.size(), 1u);
  EXPECT_EQ(way.routes[0],
            (ProxyServer{ProxyServer::Kind::kSocks5, "socks.lan", 1081, "ann", "s3cret proxy"}));
  const QNetworkProxy browsers = QNetworkProxy::applicationProxy();
  EXPECT_FALSE(QNetworkProxyFactory::usesSystemConfiguration());
  EXPECT_EQ(browsers.type(), QNetworkProxy::Socks5Proxy);
  EXPECT_EQ(browsers.hostName(), "socks.lan");
  EXPECT_EQ(browsers.port(), 1081);
  EXPECT_EQ(browsers.user(), "ann");
  EXPECT_EQ(browsers.password(), "s3cret proxy");
}

TEST_F(Network, TheManualFieldsShowForTheManualProxyOnly) {
  MakeForm(Gateway(RefusedPort()));
  OpenConfiguration();
  // Without a section: the system's proxy.
  EXPECT_TRUE(Find<QRadioButton>("rb_ProxySystem")->isChecked());
  EXPECT_FALSE(Shown("LayoutProxyManual"));
  EXPECT_TRUE(QNetworkProxyFactory::usesSystemConfiguration());
  Choose("rb_ProxyManual");
  EXPECT_TRUE(Shown("LayoutProxyManual"));
  // The keyboard moves between the choices.
  QTest::keyClick(Find<QRadioButton>("rb_ProxyManual"), Qt::Key_Up);
  EXPECT_TRUE(Find<QRadioButton>("rb_ProxyNone")->isChecked());
  EXPECT_FALSE(Shown("LayoutProxyManual"));
  // The port takes numbers from 1 to 65535 only.
  auto* port = Find<QLineEdit>("edt_ProxyPort");
  Choose("rb_ProxyManual");
  port->setFocus();
  QTest::keyClicks(port, "8a0-80");
  EXPECT_EQ(port->text().toStdString(), "8080");
}

TEST_F(Network, SavedWithTheRestTheWayChangesAtOnce) {
  MakeForm(Gateway(RefusedPort()));
  OpenConfiguration();
  Find<QLineEdit>("edt_login")->setText("ann@example.com");
  Find<QLineEdit>("edt_password")->setText("mot de passe");
  Choose("rb_ProxyManual");
  Find<QLineEdit>("edt_ProxyHost")->setText(" proxy.lan ");
  Find<QLineEdit>("edt_ProxyPort")->setText("3128");
  Find<QLineEdit>("edt_ProxyUser")->setText("ann");
  Find<QLineEdit>("edt_ProxyPassword")->setText("s3cret proxy");
  Save();

  const std::string file = ConfIni();
  EXPECT_NE(file.find("[reseau]\nProxy=Manual\nProxyType=HTTP\nProxyHost=proxy.lan\n"
                      "ProxyPort=3128\nProxyUser=ann\nProxyPassword={korvel-aes256gcm}"),
            std::string::npos)
      << file;
  EXPECT_EQ(file.find("s3cret proxy"), std::string::npos);
  EXPECT_EQ(LoadSettings(DataDirectory()).network.proxy_password, "s3cret proxy");
  ASSERT_EQ(Way().routes.size(), 1u);
  EXPECT_EQ(Way().routes[0]->host, "proxy.lan");
  EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::HttpProxy);
  EXPECT_EQ(QNetworkProxy::applicationProxy().hostName(), "proxy.lan");

  // None: direct for both, the manual proxy kept for later.
  Find<QTabWidget>("TabControl1")->setCurrentIndex(1);
  Choose("rb_ProxyNone");
  Save();
  EXPECT_EQ(form_->CurrentSettings().network.proxy, Proxy::kNone);
  EXPECT_EQ(form_->CurrentSettings().network.proxy_host, "proxy.lan");
  EXPECT_THAT(Way().routes, testing::ElementsAre(std::nullopt));
  EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
  EXPECT_FALSE(QNetworkProxyFactory::usesSystemConfiguration());

  // System: Qt's system configuration for the browsers.
  Find<QTabWidget>("TabControl1")->setCurrentIndex(1);
  Choose("rb_ProxySystem");
  Save();
  EXPECT_EQ(LoadSettings(DataDirectory()).network.proxy, Proxy::kSystem);
  EXPECT_TRUE(QNetworkProxyFactory::usesSystemConfiguration());
}

TEST_F(Network, AManualProxyWithoutAddressOrPortIsNotSaved) {
  MakeForm(Gateway(RefusedPort()));
  OpenConfiguration();
  Find<QLineEdit>("edt_login")->setText("ann@example.com");
  Choose("rb_ProxyManual");
  auto* tabs = Find<QTabWidget>("TabControl1");
  const struct {
    const char* host;
    const char* port;
    const char* problem;
    const char* field;
  } cases[] = {
      {"", "3128", "Indiquez l'adresse du proxy manuel.", "edt_ProxyHost"},
      {"proxy.lan", "", "Indiquez le port du proxy manuel, de 1 à 65535.", "edt_ProxyPort"},
      {"proxy.lan", "70000", "Indiquez le port du proxy manuel, de 1 à 65535.", "edt_ProxyPort"},
  };
  for (const auto& c : cases) {
    Find<QLineEdit>("edt_ProxyHost")->setText(c.host);
    Find<QLineEdit>("edt_ProxyPort")->setText(c.port);
    Save();
    EXPECT_EQ(Text("LabelNetworkProblem"), c.problem);
    EXPECT_TRUE(Shown("LabelNetworkProblem"));
    EXPECT_TRUE(Find<QLineEdit>(c.field)->hasFocus()) << c.field;
    EXPECT_EQ(tabs->currentWidget()->objectName(), "tab_config");
    EXPECT_FALSE(std::filesystem::exists(SettingsFilePath(DataDirectory())));
    EXPECT_TRUE(form_->Client().AutoReconnect());
  }
  // Another choice needs no manual proxy, and the problem goes.
  Choose("rb_ProxyNone");
  EXPECT_FALSE(Shown("LabelNetworkProblem"));
  Save();
  EXPECT_EQ(tabs->currentWidget()->objectName(), "tab_status");
  EXPECT_EQ(LoadSettings(DataDirectory()).network.proxy, Proxy::kNone);
}

TEST_F(Network, AProxyAsksForCredentialsTheManualProxyGetsThemItsProxyOnly) {
  app::ApplyBrowserProxy({Proxy::kManual, ProxyType::kHttp, "proxy.lan", 3128, "ann", "pw"});
  QAuthenticator answered;
  app::AnswerProxyAuthentication("PROXY.lan", &answered);
  EXPECT_EQ(answered.user(), "ann");
  EXPECT_EQ(answered.password(), "pw");
  // Anyone else's request is cancelled: the authenticator is left null.
  QAuthenticator other;
  other.setRealm("korvel");
  app::AnswerProxyAuthentication("evil.example", &other);
  EXPECT_TRUE(other.isNull());
  app::ApplyBrowserProxy({});
  QAuthenticator system;
  system.setRealm("korvel");
  app::AnswerProxyAuthentication("proxy.lan", &system);
  EXPECT_TRUE(system.isNull());
}

// ---- The browsers' traffic, in child test programs ----

constexpr char kModeVariable[] = "KORVEL_TEST_PROXY_MODE";
constexpr char kPortVariable[] = "KORVEL_TEST_PROXY_PORT";
constexpr char kOutVariable[] = "KORVEL_TEST_PROXY_OUT";

// An HTTP proxy that keeps the head line and the Proxy-Authorization of each request. It asks
// for credentials while a request has none, and answers every other with 502.
class RecordingProxy : public QTcpServer {
 public:
  explicit RecordingProxy(quint16 port) {
    listen(QHostAddress::LocalHost, port);
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Serve(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  QStringList requests;

 private:
  void Serve(QTcpSocket* socket) {
    QByteArray& head = heads_[socket];
    head += socket->readAll();
    int end;
    while ((end = head.indexOf("\r\n\r\n")) >= 0) {
      const QList<QByteArray> lines = head.left(end).split('\n');
      head.remove(0, end + 4);
      QString authorization;
      for (const QByteArray& line : lines)
        if (line.toLower().startsWith("proxy-authorization:"))
          authorization = QString::fromLatin1(line.mid(20).trimmed());
      requests << QString::fromLatin1(lines.front().trimmed()) + QStringLiteral(" | ") +
                      authorization;
      if (authorization.isEmpty()) {
        socket->write(
            "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
            "realm=\"korvel\"\r\nContent-Length: 0\r\n\r\n");
      } else {
        socket->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
      }
    }
  }
  std::map<QTcpSocket*, QByteArray> heads_;
};

class NetworkBrowser : public WindowTest {};

TEST_F(NetworkBrowser, DISABLED_WritesWhatTheProxySaw) {
  const char* mode = std::getenv(kModeVariable);
  if (mode == nullptr) GTEST_SKIP() << "run by TheEmbeddedBrowsersTakeTheSameWay";
  const auto port = static_cast<quint16>(std::atoi(std::getenv(kPortVariable)));
  RecordingProxy proxy(port);
  // "none-then-manual": a page loaded with None, then the choice changes, as a save in the
  // window changes it, and another page is loaded.
  const std::string choice = mode;
  NetworkSettings settings;
  settings.proxy = choice == "manual"   ? Proxy::kManual
                   : choice == "system" ? Proxy::kSystem
                                        : Proxy::kNone;
  settings.proxy_host = "127.0.0.1";
  settings.proxy_port = port;
  settings.proxy_user = "ann";
  settings.proxy_password = "s3cret";
  app::ApplyBrowserProxy(settings);

  app::Browser browser;
  browser.resize(800, 600);
  browser.show();
  browser.CreateBrowser();
  int finished = 0;
  QObject::connect(browser.Page(), &QWebEnginePage::loadFinished, [&] { ++finished; });
  browser.LoadURL(QStringLiteral("https://korvel-proxy-test.invalid/"));
  ASSERT_TRUE(WaitUntil([&] { return finished == 1; }, 60000));
  if (choice == "none-then-manual") {
    ASSERT_TRUE(proxy.requests.isEmpty());
    settings.proxy = Proxy::kManual;
    app::ApplyBrowserProxy(settings);
    // Qt WebEngine looks at the application proxy when a request starts, and the request that
    // finds it changed may still go the former way: the page after it goes the new one.
    for (const char* page : {"again", "third"}) {
      proxy.requests.clear();
      browser.LoadURL(QStringLiteral("https://korvel-proxy-test.invalid/") +
                      QString::fromLatin1(page));
      ASSERT_TRUE(WaitUntil([&] { return finished == (page[0] == 'a' ? 2 : 3); }, 60000));
    }
  }

  QFile file(QString::fromLocal8Bit(std::getenv(kOutVariable)));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(proxy.requests.join(QLatin1Char('\n')).toUtf8());
}

TEST(NetworkBrowserProxy, TheEmbeddedBrowsersTakeTheSameWay) {
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
  const QString port = QString::number(probe.serverPort());
  probe.close();
  const QString connect = QStringLiteral("CONNECT korvel-proxy-test.invalid:443 HTTP/1.1 | ");
  const QString credentials = QStringLiteral("Basic ") + QByteArray("ann:s3cret").toBase64();
  const struct {
    const char* mode;
    bool environment;  // https_proxy names the recording proxy
    QStringList seen;
  } cases[] = {
      // The proxy asks for credentials, the browser gives the settings' own.
      {"manual", false, {connect, connect + credentials}},
      // Chromium reads the environment outside GNOME and KDE sessions; it has no credentials
      // for that proxy, and the request for them is cancelled.
      {"system", true, {connect}},
      {"none", true, {}},
      // A change counts for the next page, without a new start.
      {"none-then-manual", true, {connect, connect + credentials}},
  };
  QTemporaryDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const QString out = dir.filePath(QString::fromLatin1(c.mode));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "http_proxy",
                             "HTTP_PROXY", "no_proxy", "NO_PROXY", "XDG_CURRENT_DESKTOP",
                             "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
      environment.remove(QString::fromLatin1(name));
    if (c.environment)
      environment.insert(QStringLiteral("https_proxy"), QStringLiteral("http://127.0.0.1:") + port);
    environment.insert(QString::fromLatin1(kModeVariable), QString::fromLatin1(c.mode));
    environment.insert(QString::fromLatin1(kPortVariable), port);
    environment.insert(QString::fromLatin1(kOutVariable), out);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=NetworkBrowser.DISABLED_WritesWhatTheProxySaw"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForFinished(180000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString seen = QString::fromUtf8(file.readAll());
    EXPECT_EQ(seen.toStdString(), c.seen.join(QLatin1Char('\n')).toStdString());
  }
}

}  // namespace
}  // namespace korvel::test
