// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The decisions of the status view and the gateway setting, without a window.

#include <gtest/gtest.h>

#include "app/GatewayEndpoint.h"
#include "app/StatusView.h"
#include "deployment/Deployment.h"

namespace korvel::app {
namespace {

// Pins down the functions behind the status view, which turn a state into a look, a client event
// into a line of text and a number of seconds into a countdown, and the one that turns the gateway
// setting into an endpoint. Nothing here installs a translation, so the expected texts are the
// French ones. The tests share no state and can run in any order.
TEST(StatusView, EachStateHasItsTextColourAndLayouts) {
  // One flag, `connected_parts`, stands for three visible parts and for the information text being
  // non-empty. Not connected is the one state that keeps the messages, so the reason for a lost
  // connection stays readable.
  const struct {
    StatusViewState state;
    const char* text;
    std::uint32_t colour;
    bool connected_parts, connecting, indicator, go_configuration, clears;
  } cases[] = {
      {StatusViewState::Connected, "Connecté", 0xFF87CEEB, true, false, false, false, true},
      {StatusViewState::Connecting, "Connexion en cours...", 0xFF6495ED, false, true, true, false,
       true},
      {StatusViewState::NotConnected, "Non connecté", 0xFFB22222, false, true, false, true, false},
  };
  for (const auto& c : cases) {
    const StatusViewLook look = StatusViewFor(c.state);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(look.status_text, c.text);
    EXPECT_EQ(look.status_color, c.colour);
    EXPECT_EQ(look.go_korvel_visible, c.connected_parts);
    EXPECT_EQ(look.connected_infos_visible, c.connected_parts);
    EXPECT_EQ(look.account_visible, c.connected_parts);
    EXPECT_EQ(look.connected_infos.empty(), !c.connected_parts);
    EXPECT_EQ(look.connecting_visible, c.connecting);
    EXPECT_EQ(look.indicator_running, c.indicator);
    EXPECT_EQ(look.go_configuration_visible, c.go_configuration);
    EXPECT_EQ(look.clears_messages, c.clears);
  }
}

TEST(StatusView, LinesOfTheClientsEvents) {
  std::string text;
  // The line break goes between lines only: the first line added to an empty text has none before
  // it, the second is preceded by "\r\n".
  AddErrorLine(text, ErrorLine("a"));
  EXPECT_EQ(text, "Erreur : a");
  AddErrorLine(text, ExceptionLine("EWSCException", "b"));
  EXPECT_EQ(text, "Erreur : a\r\nErreur fatale [EWSCException] : b");
  // A clean close is reported as an exception but gives no line. The whole sentence must match:
  // without its full stop, it is shown like any other message.
  EXPECT_EQ(ExceptionLine("Exception", "La connexion s'est fermée proprement."), "");
  EXPECT_EQ(ExceptionLine("Exception", "La connexion s'est fermée proprement"),
            "Erreur fatale [Exception] : La connexion s'est fermée proprement");
  // Code 0 gives no line; other codes are printed as they are, even a negative one.
  EXPECT_EQ(DisconnectLine(0), "");
  EXPECT_EQ(DisconnectLine(1006), "Déconnexion code n° 1006");
  EXPECT_EQ(DisconnectLine(-1), "Déconnexion code n° -1");
  // The French text keeps "secondes" for 1 as well.
  EXPECT_EQ(CountdownText(1), "Tentative de reconnexion dans 1 secondes...");
  EXPECT_EQ(CountdownText(4), "Tentative de reconnexion dans 4 secondes...");
}

TEST(GatewayEndpoint, BuiltInValuesAndTheDevelopmentOverride) {
  // Null and empty both mean no override. The cast gives the two list elements the same type,
  // which the loop's initializer list needs.
  for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
    const auto built_in = ResolveGatewayEndpoint(unset);
    ASSERT_TRUE(built_in);
    EXPECT_EQ(built_in->host, deployment::kGatewayHost);
    EXPECT_EQ(built_in->port, 22020);
    EXPECT_EQ(built_in->origin, "korvel_device");
    EXPECT_EQ(built_in->reconnect_delay_ms, 5000);
    EXPECT_FALSE(built_in->overridden);
  }
  // The ports 1 and 65535 are the ends of the accepted range, and the brackets of an IPv6 address
  // are not part of the host: "[::1]:65535" gives "::1". An override changes host and port but not
  // the origin.
  const struct {
    const char* value;
    const char* host;
    int port;
  } good[] = {{"localhost:4443", "localhost", 4443},
              {"gw.example.com:1", "gw.example.com", 1},
              {"[::1]:65535", "::1", 65535}};
  for (const auto& g : good) {
    const auto endpoint = ResolveGatewayEndpoint(g.value);
    ASSERT_TRUE(endpoint) << g.value;
    EXPECT_EQ(endpoint->host, g.host);
    EXPECT_EQ(endpoint->port, g.port);
    EXPECT_EQ(endpoint->origin, "korvel_device");
    EXPECT_TRUE(endpoint->overridden);
  }
  // Missing port, missing host, empty port, both sides of the range, trailing letter, negative
  // number: each gives no endpoint at all, not the built-in one.
  for (const char* bad : {"localhost", ":22020", "localhost:", "localhost:0", "localhost:65536",
                          "localhost:22a", "localhost:-1"})
    EXPECT_FALSE(ResolveGatewayEndpoint(bad)) << bad;
}

}  // namespace
}  // namespace korvel::app
