// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Proxy addresses as the environment, the desktop and the settings give them.

#include "protocol/ProxyServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace korvel {
namespace {

using testing::HasSubstr;
using testing::Not;
using Kind = ProxyServer::Kind;

ProxyServer Server(Kind kind, std::string host, std::uint16_t port, std::string user = {},
                   std::string password = {}) {
  return {kind, std::move(host), port, std::move(user), std::move(password)};
}

TEST(ProxyUrl, ReadsTheFormsInUse) {
  const struct {
    const char* url;
    ProxyServer server;
  } cases[] = {
      {"http://127.0.0.1:8888", Server(Kind::kHttp, "127.0.0.1", 8888)},
      {"http://proxy.example.org", Server(Kind::kHttp, "proxy.example.org", 80)},
      {"HTTP://Proxy.Example.org:3128/", Server(Kind::kHttp, "Proxy.Example.org", 3128)},
      {"proxy.example.org:3128", Server(Kind::kHttp, "proxy.example.org", 3128)},
      {"  http://p:1  ", Server(Kind::kHttp, "p", 1)},
      {"socks5://10.0.0.1:1081", Server(Kind::kSocks5, "10.0.0.1", 1081)},
      {"socks5h://socks.example.org", Server(Kind::kSocks5, "socks.example.org", 1080)},
      {"socks://socks.example.org:9050", Server(Kind::kSocks5, "socks.example.org", 9050)},
      {"http://[::1]:8080", Server(Kind::kHttp, "::1", 8080)},
      {"socks5://[fe80::1%25eth0]:1080", Server(Kind::kSocks5, "fe80::1%eth0", 1080)},
      {"http://ann:s3cret@proxy:3128", Server(Kind::kHttp, "proxy", 3128, "ann", "s3cret")},
      {"http://ann%40corp:p%3Aw%2Fd%40@proxy:3128",
       Server(Kind::kHttp, "proxy", 3128, "ann@corp", "p:w/d@")},
      {"socks5://ann@[2001:db8::2]:1080", Server(Kind::kSocks5, "2001:db8::2", 1080, "ann")},
      {"http://x:65535", Server(Kind::kHttp, "x", 65535)},
  };
  for (const auto& c : cases) {
    const ProxyChoice choice = ParseProxyUrl(c.url);
    EXPECT_EQ(choice.error, "") << c.url;
    ASSERT_TRUE(choice.server) << c.url;
    EXPECT_EQ(*choice.server, c.server) << c.url;
  }
  const ProxyChoice direct = ParseProxyUrl("direct://");
  EXPECT_FALSE(direct.server);
  EXPECT_EQ(direct.error, "");
}

TEST(ProxyUrl, RefusesWhatCannotBeUsedWithoutShowingThePassword) {
  const struct {
    const char* url;
    const char* error;
  } cases[] = {
      {"", "Adresse de proxy vide"},
      {"http://ann:s3cret@proxy:99999",
       "Port de proxy invalide dans http://…@proxy:99999 (attendu : un nombre de 1 à 65535)"},
      {"http://proxy:0", "Port de proxy invalide dans http://proxy:0 (attendu : un nombre"},
      {"http://ann:s3cret@proxy:80x", "Port de proxy invalide dans http://…@proxy:80x"},
      {"http://ann:s3cret@[::1:8080", "Adresse de proxy illisible : http://…@[::1:8080"},
      {"http://%zz:s3cret@proxy", "Adresse de proxy illisible : http://…@proxy"},
      {"https://ann:s3cret@proxy:443",
       "Les proxys HTTPS ne sont pas pris en charge (https://proxy:443) : utilisez un proxy "
       "http, socks5 ou socks5h"},
      {"socks4://ann:s3cret@proxy:1080",
       "Type de proxy « socks4 » non pris en charge (socks4://proxy:1080) : utilisez http, socks5 "
       "ou socks5h"},
      {"ftp://proxy", "Type de proxy « ftp » non pris en charge (ftp://proxy)"},
      {"http://:s3cret@:8080", "Hôte de proxy invalide dans http://:8080"},
      {"http://a b:8080", "Hôte de proxy invalide dans http://a b:8080"},
      {"http://ann:s3cret@w@proxy:1", "Hôte de proxy invalide dans http://w@proxy:1"},
  };
  for (const auto& c : cases) {
    const ProxyChoice choice = ParseProxyUrl(c.url);
    EXPECT_FALSE(choice.server) << c.url;
    EXPECT_THAT(choice.error, HasSubstr(c.error)) << c.url;
    EXPECT_THAT(choice.error, Not(HasSubstr("s3cret"))) << c.url;
    EXPECT_THAT(choice.error, Not(HasSubstr("ann"))) << c.url;
  }
}

TEST(ProxyUrl, SeparateSettingsAreCheckedAlike) {
  const ProxyChoice plain = CheckedProxy(Kind::kSocks5, " socks.lan ", 1080, "ann", "pw");
  ASSERT_TRUE(plain.server);
  EXPECT_EQ(*plain.server, Server(Kind::kSocks5, "socks.lan", 1080, "ann", "pw"));
  for (const char* v6 : {"::1", "[::1]"}) {
    const ProxyChoice choice = CheckedProxy(Kind::kHttp, v6, 3128, "", "");
    ASSERT_TRUE(choice.server) << v6;
    EXPECT_EQ(choice.server->host, "::1");
    EXPECT_EQ(ProxyName(*choice.server), "HTTP [::1]:3128");
  }
  const struct {
    const char* host;
    std::int32_t port;
    const char* error;
  } refused[] = {
      {"", 3128, "Adresse du proxy manquante"},
      {"  ", 3128, "Adresse du proxy manquante"},
      {"http://proxy", 3128, "Adresse de proxy invalide : « http://proxy »"},
      {"proxy", 0, "Port de proxy invalide : 0 (attendu : un nombre de 1 à 65535)"},
      {"proxy", 65536, "Port de proxy invalide : 65536 (attendu : un nombre de 1 à 65535)"},
  };
  for (const auto& c : refused) {
    const ProxyChoice choice = CheckedProxy(Kind::kHttp, c.host, c.port, "ann", "s3cret");
    EXPECT_FALSE(choice.server) << c.host;
    EXPECT_EQ(choice.error, c.error);
  }
}

TEST(ProxyUrl, APlanKeepsTheUsableWaysInOrder) {
  const ProxyPlan plan = PlanFromProxyUrls({"http://127.0.0.1:3128", "socks5://127.0.0.1:1080",
                                            "socks4a://x:1", "socks4://x:1", "direct://"});
  EXPECT_EQ(plan.error, "");
  ASSERT_EQ(plan.routes.size(), 3u);
  EXPECT_EQ(DescribeProxyPlan(plan),
            "proxy HTTP 127.0.0.1:3128, puis proxy SOCKS5 127.0.0.1:1080, puis direct");

  const ProxyPlan unusable = PlanFromProxyUrls({"https://ann:s3cret@p:443", "socks4://p:1"});
  EXPECT_TRUE(unusable.routes.empty());
  EXPECT_THAT(unusable.error, HasSubstr("Les proxys HTTPS ne sont pas pris en charge"));
  EXPECT_EQ(DescribeProxyPlan(unusable), unusable.error);
  EXPECT_EQ(DescribeProxyPlan(PlanFromProxyUrls({"direct://"})), "direct");
}

TEST(ProxyUrl, RedactionHidesEverythingBeforeTheLastAt) {
  EXPECT_EQ(RedactedProxyUrl("http://proxy:1"), "http://proxy:1");
  EXPECT_EQ(RedactedProxyUrl("http://a:b@c@proxy:1"), "http://…@proxy:1");
  EXPECT_EQ(RedactedProxyUrl("a:b@proxy"), "…@proxy");
}

}  // namespace
}  // namespace korvel
