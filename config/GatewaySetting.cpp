// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "config/GatewaySetting.h"

#include <algorithm>
#include <cstdlib>

#include "deployment/Deployment.h"

namespace korvel {
namespace {

// Chooses the gateway address and turns addresses to and from text. ResolveGateway picks one
// source, parses an override with ParseGatewayAddress and records where it came from;
// DescribeGateway later relies on that record to tell an override from the deployment's address.
// Parsing stops at the first problem by throwing through Reject, so no partly filled address
// reaches a caller.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsHostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '-' || c == '.' ||
         c == '_';
}

bool IsIPv6Character(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

// `text` is the whole address as given, not the faulty part, so that the message shows what to
// correct.
[[noreturn]] void Reject(std::string_view text, const std::string& why) {
  throw InvalidGatewayAddress("adresse de passerelle invalide « " + std::string(text) +
                              " » : " + why + " (attendu HÔTE:PORT, par exemple localhost:22020 " +
                              "ou [::1]:22020)");
}

std::int32_t ParsePort(std::string_view text, std::string_view port) {
  if (port.empty()) Reject(text, "le port manque");
  // Five digits at most keep the sum below within 99999, far from overflow. "70000" passes here
  // and fails the range test; "00080" is accepted as 80.
  if (!std::all_of(port.begin(), port.end(), IsDigit) || port.size() > 5)
    Reject(text, "le port doit être un nombre de 1 à 65535");
  std::int32_t value = 0;
  for (char c : port) value = value * 10 + (c - '0');
  if (value < 1 || value > 65535) Reject(text, "le port doit être un nombre de 1 à 65535");
  return value;
}

}  // namespace

GatewayAddress ParseGatewayAddress(std::string_view text) {
  GatewayAddress address;
  std::string_view rest;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) Reject(text, "le crochet fermant manque");
    const std::string_view host = text.substr(1, close - 1);
    // The colon is required so that a name in brackets, as in "[localhost]:22020", is refused.
    if (host.empty() || host.find(':') == std::string_view::npos ||
        !std::all_of(host.begin(), host.end(), IsIPv6Character))
      Reject(text, "entre crochets, une adresse IPv6 est attendue");
    address.host = host;
    rest = text.substr(close + 1);
    if (rest.empty() || rest.front() != ':') Reject(text, "le port manque");
    rest.remove_prefix(1);
  } else {
    // The last colon separates the port, so "::1:22020" splits into "::1" and "22020". The
    // character test below lets colons through on purpose: such a host then gets the message about
    // brackets instead of the one about a forbidden character.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) Reject(text, "le port manque");
    const std::string_view host = text.substr(0, colon);
    if (host.empty()) Reject(text, "l'hôte manque");
    if (!std::all_of(host.begin(), host.end(),
                     [](char c) { return IsHostCharacter(c) || c == ':'; }))
      Reject(text, "le nom d'hôte contient un caractère interdit");
    if (host.find(':') != std::string_view::npos)
      Reject(text, "une adresse IPv6 s'écrit entre crochets");
    address.host = host;
    rest = text.substr(colon + 1);
  }
  address.port = ParsePort(text, rest);
  return address;
}

std::string FormatGatewayAddress(const GatewayAddress& address) {
  // A colon can only come from an IPv6 host, since ParseGatewayAddress refuses it in names. The
  // brackets put back here let the result be parsed again.
  const bool ipv6 = address.host.find(':') != std::string::npos;
  return (ipv6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

GatewaySetting ResolveGateway(const std::optional<std::string>& command_line) {
  GatewaySetting setting;
  std::string source;
  std::string value;
  if (command_line) {
    source = "--gateway";
    value = *command_line;
  } else if (const char* env = std::getenv(kGatewayEnvironmentVariable); env && *env) {
    source = kGatewayEnvironmentVariable;
    value = env;
  }
  // The source decides, not the value: an empty --gateway is still an override and fails in
  // parsing, while an empty environment variable counts as unset.
  if (source.empty()) {
    setting.address = {deployment::kGatewayHost, deployment::kGatewayPort};
    return setting;
  }
  try {
    setting.address = ParseGatewayAddress(value);
  } catch (const InvalidGatewayAddress& e) {
    throw InvalidGatewayAddress(source + " : " + e.what());
  }
  // Set even when the override equals the deployment's address.
  setting.overridden_by = source;
  return setting;
}

std::string DescribeGateway(const GatewaySetting& setting) {
  if (setting.overridden_by.empty()) return "passerelle " + FormatGatewayAddress(setting.address);
  return "passerelle de développement " + FormatGatewayAddress(setting.address) + " (" +
         setting.overridden_by + ", au lieu de " +
         FormatGatewayAddress({deployment::kGatewayHost, deployment::kGatewayPort}) + ")";
}

}  // namespace korvel
