// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The order in which a connection tries the addresses of a name: the families take turns, IPv6
// first, each in the resolver's order. The race itself is tested against the development
// gateway, in tests/device/EveryAddress_test.cpp.

#include "protocol/AddressRace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel {
namespace {

using tcp = boost::asio::ip::tcp;

std::vector<tcp::endpoint> Endpoints(const std::vector<std::string>& addresses) {
  std::vector<tcp::endpoint> endpoints;
  for (const std::string& a : addresses)
    endpoints.emplace_back(boost::asio::ip::make_address(a), 22020);
  return endpoints;
}

TEST(AddressRace, TriesTheFamiliesInTurnIPv6First) {
  const struct {
    std::vector<std::string> resolved;
    std::vector<std::string> tried;
  } cases[] = {
      {{}, {}},
      {{"10.0.0.1"}, {"10.0.0.1"}},
      {{"10.0.0.1", "10.0.0.2"}, {"10.0.0.1", "10.0.0.2"}},
      {{"10.0.0.1", "fd00::1"}, {"fd00::1", "10.0.0.1"}},
      {{"fd00::1", "fd00::2", "10.0.0.1"}, {"fd00::1", "10.0.0.1", "fd00::2"}},
      {{"10.0.0.1", "10.0.0.2", "10.0.0.3", "fd00::1"},
       {"fd00::1", "10.0.0.1", "10.0.0.2", "10.0.0.3"}},
      {{"fd00::1", "10.0.0.1", "fd00::2", "10.0.0.2"},
       {"fd00::1", "10.0.0.1", "fd00::2", "10.0.0.2"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AddressRace::Interleaved(Endpoints(c.resolved)), Endpoints(c.tried));
  }
}

}  // namespace
}  // namespace korvel
