// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "protocol/NetworkErrorText.h"

#include <gtest/gtest.h>

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core/error.hpp>

namespace korvel {
namespace {

TEST(NetworkErrorText, TheFailuresUsersMeetReadInFrench) {
  namespace errors = boost::asio::error;
  const struct {
    boost::system::error_code error;
    const char* text;
  } cases[] = {
      {errors::connection_refused, "connexion refusée par l'hôte distant"},
      {errors::connection_reset, "connexion réinitialisée par l'hôte distant"},
      {errors::broken_pipe, "connexion coupée"},
      {errors::eof, "connexion fermée par l'hôte distant"},
      {boost::asio::ssl::error::stream_truncated, "connexion fermée par l'hôte distant"},
      {boost::beast::error::timeout, "délai d'attente dépassé"},
      {errors::timed_out, "délai d'attente dépassé"},
      {errors::host_not_found, "hôte inconnu"},
      {errors::network_unreachable, "réseau inaccessible"},
  };
  for (const auto& c : cases) EXPECT_EQ(NetworkErrorText(c.error), c.text) << c.error.message();
  // Anything else keeps the system's text rather than a vague one.
  const boost::system::error_code other = errors::no_buffer_space;
  EXPECT_EQ(NetworkErrorText(other), other.message());
}

}  // namespace
}  // namespace korvel
