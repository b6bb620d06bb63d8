// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The proxies that the system names for a connection. When the environment names a proxy
// (http_proxy, https_proxy or all_proxy, in either case) it alone decides, as it does for curl
// and the other command-line tools: https_proxy, else all_proxy, else direct, with no_proxy
// for the exceptions; GIO's GSimpleProxyResolver applies these. Otherwise the desktop's
// settings decide, through GIO's own resolver from glib-networking: on a GNOME session GNOME's
// settings (org.gnome.system.proxy, a PAC address through GLib's PAC runner), elsewhere
// libproxy, which reads KDE's settings where its KConfig plugin is installed. Without either,
// every connection goes direct.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvel {

class ProxyResolver {
 public:
  // Reads the environment's proxy variables now; the desktop's settings are read at each
  // lookup, so that a change to them counts from the next connection.
  ProxyResolver();

  struct Answer {
    // The proxies to try in order, as addresses (see ParseProxyUrl); "direct://" for none.
    std::vector<std::string> uris;
    // Why there is no answer, in French; empty when there is one.
    std::string error;
  };

  // The proxies for a TLS connection to `host`:`port` (looked up as https://host:port). A
  // lookup that takes longer than `timeout` (a PAC script that does not answer) is given up
  // with an error. Any thread may call, several at once.
  Answer Lookup(const std::string& host, std::uint16_t port,
                std::chrono::milliseconds timeout) const;

  // Where the answers come from, for the log: "variables d'environnement", "réglages de
  // GNOME", "libproxy" or "aucun réglage".
  const std::string& Source() const { return source_; }

 private:
  bool from_environment_ = false;
  std::string https_proxy_;  // https_proxy, else all_proxy; empty: direct
  std::vector<std::string> ignore_hosts_;
  bool ignore_all_ = false;  // no_proxy=*
  // The GType of GIO's default resolver, of which each lookup makes a fresh one.
  std::size_t desktop_type_ = 0;
  std::string source_;
};

}  // namespace korvel
