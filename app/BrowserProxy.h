// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The embedded browsers reach the web the way the client reaches the gateway: Qt's system
// configuration for System (Chromium then reads the desktop's settings or the environment), the
// application proxy for Manual and None. Qt WebEngine takes the application proxy's type, host
// and port; a proxy that asks for credentials gets the manual proxy's user and password, for
// that proxy's host only.

#include <QString>

#include "config/NetworkSettings.h"

class QAuthenticator;

namespace korvel::app {

// Sets the process's proxy for the browsers; it counts for the pages loaded afterwards.
void ApplyBrowserProxy(const NetworkSettings& settings);

// Answers a proxy's request for credentials (QWebEnginePage::proxyAuthenticationRequired):
// the application proxy's user and password when `proxy_host` is that proxy, else none: the
// request is cancelled and the page says that the proxy refused it.
void AnswerProxyAuthentication(const QString& proxy_host, QAuthenticator* authenticator);

}  // namespace korvel::app
