// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/StatusView.h"

#include <QCoreApplication>

namespace korvel::app {
namespace {

// These values are 0xAARRGGBB. The top byte must stay FF, because the window reads it as alpha
// through QColor::fromRgba: 0xFF6495ED is opaque with red 0x64, green 0x95 and blue 0xED.
constexpr std::uint32_t kSkyBlue = 0xFF87CEEB;
constexpr std::uint32_t kCornflowerBlue = 0xFF6495ED;
constexpr std::uint32_t kFirebrick = 0xFFB22222;

// The client's report that the server closed the connection in order: not an error to show.
constexpr char kOrderlyClose[] = "La connexion s'est fermée proprement.";

// The text in the program's language.
std::string Tr(const char* text) {
  // The text arrives here as a variable, so each caller marks its literal with QT_TRANSLATE_NOOP
  // in this same context; otherwise the translation tools would not collect it. Without a
  // translation the French source text comes back.
  return QCoreApplication::translate("StatusView", text).toStdString();
}

}  // namespace

StatusViewLook StatusViewFor(StatusViewState state) {
  StatusViewLook look;
  const bool connected = state == StatusViewState::Connected;
  look.go_korvel_visible = connected;
  look.connected_infos_visible = connected;
  look.account_visible = connected;
  // This also holds for NotConnected, which therefore shows the connecting area with the indicator
  // stopped and the way to the configuration offered.
  look.connecting_visible = !connected;
  look.indicator_running = state == StatusViewState::Connecting;
  look.go_configuration_visible = state == StatusViewState::NotConnected;
  switch (state) {
    case StatusViewState::Connected:
      look.status_text = Tr(QT_TRANSLATE_NOOP("StatusView", "Connecté"));
      look.status_color = kSkyBlue;
      look.connected_infos = Tr(QT_TRANSLATE_NOOP(
          "StatusView",
          "Vous pouvez accéder aux documents de cet ordinateur depuis votre compte Korvel."));
      look.clears_messages = true;
      break;
    case StatusViewState::Connecting:
      look.status_text = Tr(QT_TRANSLATE_NOOP("StatusView", "Connexion en cours..."));
      look.status_color = kCornflowerBlue;
      look.clears_messages = true;
      break;
    // clears_messages keeps its default false here, so an error line added just before the view
    // changes stays readable.
    case StatusViewState::NotConnected:
      look.status_text = Tr(QT_TRANSLATE_NOOP("StatusView", "Non connecté"));
      look.status_color = kFirebrick;
      break;
  }
  return look;
}

const char* StatusStateName(StatusViewState state) {
  switch (state) {
    case StatusViewState::Connected:
      return "connected";
    case StatusViewState::Connecting:
      return "connecting";
    case StatusViewState::NotConnected:
      break;
  }
  return "notconnected";
}

void AddErrorLine(std::string& text, const std::string& line) {
  // The separator goes before a line, so the text never ends in a line break: "A" then "B" gives
  // "A\r\nB". An empty line would still add a break, which is why callers skip those.
  if (!text.empty()) text += "\r\n";
  text += line;
}

std::string DisconnectLine(std::int32_t code) {
  if (code == 0) return {};
  return QCoreApplication::translate("StatusView", "Déconnexion code n° %1")
      .arg(code)
      .toStdString();
}

std::string ErrorLine(const std::string& error) {
  return QCoreApplication::translate("StatusView", "Erreur : %1")
      .arg(QString::fromStdString(error))
      .toStdString();
}

std::string ExceptionLine(const std::string& kind_name, const std::string& message) {
  // The match is exact, against the client's untranslated wording. If that wording changes, an
  // orderly close shows up as a fatal error.
  if (message == kOrderlyClose) return {};
  // Both values go into one arg() call, so a "%2" inside the kind name is not taken for a
  // placeholder.
  return QCoreApplication::translate("StatusView", "Erreur fatale [%1] : %2")
      .arg(QString::fromStdString(kind_name), QString::fromStdString(message))
      .toStdString();
}

std::string CountdownText(std::int32_t seconds_remaining) {
  // Qt puts the count in place of %n and lets a loaded translation choose the plural form by it.
  return QCoreApplication::translate("StatusView", "Tentative de reconnexion dans %n secondes...",
                                     nullptr, seconds_remaining)
      .toStdString();
}

}  // namespace korvel::app
