// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What the status tab shows in each of its views, and the texts the device client's events
// add to it. Plain data, so that the window only copies it onto its widgets. The texts are in
// the program's language (app/Translations.h), in the context "StatusView".

#include <cstdint>
#include <string>

namespace korvel::app {

enum class StatusViewState { Connected, Connecting, NotConnected };

struct StatusViewLook {
  std::string status_text;         // lbl_status
  std::uint32_t status_color = 0;  // ARGB of lbl_status
  std::string connected_infos;     // Lbl_ConnectedInfos
  bool go_korvel_visible = false;
  bool connected_infos_visible = false;
  bool connecting_visible = false;
  bool account_visible = false;
  bool indicator_running = false;
  bool go_configuration_visible = false;
  // Lbl_EchecConn and Lbl_TimerReconnectNotify are emptied; otherwise they keep their text.
  bool clears_messages = false;
};

StatusViewLook StatusViewFor(StatusViewState state);

// The state's name for the style sheets: "connected", "connecting" or "notconnected".
const char* StatusStateName(StatusViewState state);

// Adds one line to the error text: a CR LF first when it already holds text.
void AddErrorLine(std::string& text, const std::string& line);

// The line of a disconnection, or an empty text for code 0, which adds none.
std::string DisconnectLine(std::int32_t code);
std::string ErrorLine(const std::string& error);
// The line of an exception, or an empty text for the server's orderly close, which adds none.
std::string ExceptionLine(const std::string& kind_name, const std::string& message);
std::string CountdownText(std::int32_t seconds_remaining);

}  // namespace korvel::app
