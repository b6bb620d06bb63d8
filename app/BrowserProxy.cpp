// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/BrowserProxy.h"

#include <QAuthenticator>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>

namespace korvel::app {

using Proxy = NetworkSettings::Proxy;

void ApplyBrowserProxy(const NetworkSettings& settings) {
  if (settings.proxy == Proxy::kSystem) {
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    return;
  }
  QNetworkProxyFactory::setUseSystemConfiguration(false);
  if (settings.proxy == Proxy::kNone) {
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    return;
  }
  // A host in brackets is an IPv6 address, which Qt takes without them.
  QString host = QString::fromStdString(settings.proxy_host).trimmed();
  if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
    host = host.mid(1, host.size() - 2);
  const bool port_valid = settings.proxy_port > 0 && settings.proxy_port <= 65535;
  QNetworkProxy::setApplicationProxy(QNetworkProxy(
      settings.proxy_type == NetworkSettings::ProxyType::kSocks5 ? QNetworkProxy::Socks5Proxy
                                                                 : QNetworkProxy::HttpProxy,
      host, port_valid ? static_cast<quint16>(settings.proxy_port) : 0,
      QString::fromStdString(settings.proxy_user),
      QString::fromStdString(settings.proxy_password)));
}

void AnswerProxyAuthentication(const QString& proxy_host, QAuthenticator* authenticator) {
  const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
  if (QNetworkProxyFactory::usesSystemConfiguration() || proxy.user().isEmpty() ||
      proxy.hostName().compare(proxy_host, Qt::CaseInsensitive) != 0) {
    // A null authenticator cancels; one left as it came would send an empty user and password.
    *authenticator = QAuthenticator();
    return;
  }
  authenticator->setUser(proxy.user());
  authenticator->setPassword(proxy.password());
}

}  // namespace korvel::app
