// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "protocol/ProxyServer.h"

#include <arpa/inet.h>

#include <algorithm>

#include "platform/UriParts.h"

namespace korvel {
namespace {

// Turns proxy addresses, given as a URL or as separate fields, into checked ProxyServer values,
// and puts servers and plans back into words. ParseProxyUrl and CheckedProxy both answer with a
// ProxyChoice; one with neither server nor error means a direct connection, which only
// ParseProxyUrl yields. PlanFromProxyUrls parses a list in order and gathers the usable routes,
// which DescribeProxyPlan can then put into a sentence. CheckedProxy stores hosts without
// brackets, and Bracketed adds them when an address is written out.
constexpr std::uint16_t kHttpDefaultPort = 80;
constexpr std::uint16_t kSocksDefaultPort = 1080;

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Among the hosts IsHost accepts, only an IPv6 one has a colon; brackets keep the port apart from
// it, as in [::1]:1080.
std::string Bracketed(const std::string& host) {
  return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

// A host name of letters, digits, '-', '_' and dots, or an IP address (an IPv6 one may carry
// its zone after '%').
bool IsHost(const std::string& host) {
  if (host.empty()) return false;
  // The zone is cut off for the test, so fe80::1%eth0 is checked as fe80::1.
  const std::string address = host.substr(0, host.find('%'));
  unsigned char bytes[16];
  if (inet_pton(AF_INET6, address.c_str(), bytes) == 1) return true;
  // Only an IPv6 address may have a zone. IPv4 addresses pass through the character test below.
  if (host.find('%') != std::string::npos) return false;
  return std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
  });
}

ProxyChoice Refused(std::string error) {
  ProxyChoice choice;
  choice.error = std::move(error);
  return choice;
}

std::string PortError(const std::string& where) {
  return "Port de proxy invalide dans " + where + " (attendu : un nombre de 1 à 65535)";
}

}  // namespace

ProxyChoice ParseProxyUrl(std::string_view url) {
  url = Trimmed(url);
  if (url.empty()) return Refused("Adresse de proxy vide");
  // An address without a scheme counts as an HTTP proxy.
  const std::string text =
      url.find("://") == std::string_view::npos ? "http://" + std::string(url) : std::string(url);
  UriProblem problem = UriProblem::kNone;
  const std::optional<UriParts> parts = SplitUri(text, problem);
  if (!parts) {
    // There are no parts to build a text from here, so the address itself is shown, with its user
    // and password hidden.
    if (problem == UriProblem::kPort) return Refused(PortError(RedactedProxyUrl(text)));
    return Refused("Adresse de proxy illisible : " + RedactedProxyUrl(text));
  }
  // What an error text may show of the address: never its user or password.
  std::string shown = parts->scheme + "://" + Bracketed(parts->host);
  if (parts->port >= 0) shown.append(":").append(std::to_string(parts->port));

  // Comes before the host and port checks, as a direct route uses neither.
  if (parts->scheme == "direct") return {};
  ProxyServer server;
  std::uint16_t default_port = 0;
  if (parts->scheme == "http") {
    server.kind = ProxyServer::Kind::kHttp;
    default_port = kHttpDefaultPort;
  } else if (parts->scheme == "socks5" || parts->scheme == "socks5h" || parts->scheme == "socks") {
    // The three spellings give the same kind, and the server keeps no trace of which one was
    // written.
    server.kind = ProxyServer::Kind::kSocks5;
    default_port = kSocksDefaultPort;
  } else if (parts->scheme == "https") {
    return Refused("Les proxys HTTPS ne sont pas pris en charge (" + shown +
                   ") : utilisez un proxy http, socks5 ou socks5h");
  } else {
    return Refused("Type de proxy « " + parts->scheme + " » non pris en charge (" + shown +
                   ") : utilisez http, socks5 ou socks5h");
  }
  if (!IsHost(parts->host)) return Refused("Hôte de proxy invalide dans " + shown);
  if (parts->port == 0) return Refused(PortError(shown));
  server.host = parts->host;
  // A negative port means none was written, so a SOCKS address gets 1080 and an HTTP one 80; a
  // written 0 was refused above.
  server.port = parts->port < 0 ? default_port : static_cast<std::uint16_t>(parts->port);
  server.user = parts->user;
  server.password = parts->password;
  return {std::move(server), {}};
}

ProxyChoice CheckedProxy(ProxyServer::Kind kind, std::string_view host, std::int32_t port,
                         std::string user, std::string password) {
  host = Trimmed(host);
  // The brackets of an IPv6 address come off first, because IsHost would refuse them.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  if (host.empty()) return Refused("Adresse du proxy manquante");
  if (!IsHost(std::string(host)))
    return Refused("Adresse de proxy invalide : « " + std::string(host) + " »");
  // Checked while still 32 bits wide: 65536 cast to 16 bits would become 0.
  if (port < 1 || port > 65535)
    return Refused("Port de proxy invalide : " + std::to_string(port) +
                   " (attendu : un nombre de 1 à 65535)");
  ProxyServer server;
  server.kind = kind;
  server.host = std::string(host);
  server.port = static_cast<std::uint16_t>(port);
  server.user = std::move(user);
  server.password = std::move(password);
  return {std::move(server), {}};
}

ProxyPlan PlanFromProxyUrls(const std::vector<std::string>& urls) {
  ProxyPlan plan;
  std::string first_error;
  for (const std::string& url : urls) {
    ProxyChoice choice = ParseProxyUrl(url);
    if (!choice.error.empty()) {
      if (first_error.empty()) first_error = std::move(choice.error);
      // A refused address does not stop the rest: an https entry followed by a valid socks5 one
      // leaves a single SOCKS5 route.
      continue;
    }
    // For a direct address the server is empty, and that empty entry is the direct route.
    plan.routes.push_back(std::move(choice.server));
  }
  // The first error is reported only when no route is left. An empty list gives neither routes nor
  // error, which DescribeProxyPlan calls direct.
  if (plan.routes.empty() && !first_error.empty()) plan.error = std::move(first_error);
  return plan;
}

std::string ProxyName(const ProxyServer& proxy) {
  return std::string(proxy.kind == ProxyServer::Kind::kHttp ? "HTTP " : "SOCKS5 ") +
         Bracketed(proxy.host) + ":" + std::to_string(proxy.port);
}

std::string RedactedProxyUrl(std::string_view url) {
  // The last '@' counts, so a password that contains one is hidden whole: u:p@q@host becomes
  // …@host.
  const std::size_t at = url.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  const std::size_t scheme_end = url.find("://");
  // With no scheme ahead of the '@' the comparison fails, also when nothing was found, and all the
  // text before it is hidden.
  const std::size_t start = scheme_end < at ? scheme_end + 3 : 0;
  return std::string(url.substr(0, start)) + "…" + std::string(url.substr(at));
}

std::string DescribeProxyPlan(const ProxyPlan& plan) {
  if (!plan.error.empty()) return plan.error;
  if (plan.routes.empty()) return "direct";
  std::string text;
  // An HTTP proxy a on port 80 followed by a direct route reads "proxy HTTP a:80, puis direct".
  for (const std::optional<ProxyServer>& route : plan.routes) {
    if (!text.empty()) text += ", puis ";
    text += route ? "proxy " + ProxyName(*route) : std::string("direct");
  }
  return text;
}

}  // namespace korvel
