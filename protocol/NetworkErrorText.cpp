// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "protocol/NetworkErrorText.h"

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core/error.hpp>

namespace korvel {

// Compares the error with a few Asio, TLS and Beast codes in turn, returns a fixed French text for
// the first match, and falls back on the code's own message.
std::string NetworkErrorText(const boost::system::error_code& error) {
  namespace errors = boost::asio::error;
  if (error == errors::connection_refused) return "connexion refusée par l'hôte distant";
  if (error == errors::connection_reset) return "connexion réinitialisée par l'hôte distant";
  if (error == errors::connection_aborted || error == errors::broken_pipe) {
    return "connexion coupée";
  }
  // A TLS peer that drops the connection without its closing alert gives stream_truncated instead
  // of eof.
  if (error == errors::eof || error == boost::asio::ssl::error::stream_truncated) {
    return "connexion fermée par l'hôte distant";
  }
  // Beast's stream timers report their own code, apart from the system's.
  if (error == errors::timed_out || error == boost::beast::error::timeout) {
    return "délai d'attente dépassé";
  }
  if (error == errors::host_not_found || error == errors::host_not_found_try_again) {
    return "hôte inconnu";
  }
  if (error == errors::network_unreachable) return "réseau inaccessible";
  if (error == errors::host_unreachable) return "hôte inaccessible";
  return error.message();
}

}  // namespace korvel
