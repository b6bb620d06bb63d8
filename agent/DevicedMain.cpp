// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// korvel-deviced: the device agent for machines without a desktop. It reads the same conf.ini
// as the desktop program, keeps the device connected to the gateway and answers its calls,
// writing what happens as lines on standard error. Settings it cannot use and a refused login
// end it with a failure status and a message saying what to do.

#include <boost/asio/signal_set.hpp>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "AgentEvents.h"
#include "AgentLog.h"
#include "Configure.h"
#include "StartupCheck.h"
#include "config/GatewaySetting.h"
#include "config/Settings.h"
#include "deployment/Deployment.h"
#include "device/GatewayClient.h"
#include "platform/AgentLock.h"
#include "platform/AsioMainThread.h"
#include "platform/DataDirectory.h"
#include "platform/DataProtection.h"

namespace {

constexpr int kExitUsage = 2;

void PrintHelp(std::ostream& out) {
  out << "Usage : korvel-deviced [--gateway HÔTE:PORT] | --configure | --help | --version\n"
         "\n"
         "Relie cet ordinateur, comme périphérique, à votre compte Korvel et répond aux\n"
         "demandes de la passerelle sur vos fichiers. Sans option, l'agent se connecte et\n"
         "reste actif jusqu'à SIGINT ou SIGTERM ; il écrit son activité sur la sortie d'erreur.\n"
         "Il s'arrête avec le code 78 quand la configuration manque ou n'est pas utilisable,\n"
         "ou quand la passerelle refuse l'identifiant ou le mot de passe.\n"
         "\n"
         "  --configure          demande l'identifiant, le mot de passe, le nom du\n"
         "                       périphérique et si les suppressions à distance vont à la\n"
         "                       corbeille, puis les enregistre dans conf.ini\n"
         "  --gateway HÔTE:PORT  pour le développement : se connecte à cette passerelle\n"
         "                       (IPv6 entre crochets : [::1]:22020) ; la variable\n"
         "                       d'environnement KORVEL_GATEWAY fait de même\n"
         "  --help               affiche cette aide\n"
         "  --version            affiche la version\n";
}

int RunAgent(const std::string& data_dir, const std::optional<std::string>& gateway_option) {
  korvel::AgentLog log(std::cerr, korvel::StandardErrorIsJournal());
  korvel::GatewaySetting gateway;
  try {
    gateway = korvel::ResolveGateway(gateway_option);
  } catch (const korvel::InvalidGatewayAddress& e) {
    log.Error(e.what());
    return kExitUsage;
  }
  log.Info(std::string("Démarrage de korvel-deviced ") + korvel::deployment::kVersion + ", " +
           korvel::DescribeGateway(gateway));

  const korvel::SettingsLoad settings = korvel::LoadSettingsReporting(data_dir);
  if (std::optional<std::string> problem = korvel::UnusableSettings(
          settings, korvel::SettingsFilePath(data_dir), korvel::DataProtectionKeyPath())) {
    log.Error(*problem);
    return korvel::kExitNotConfigured;
  }
  const korvel::Settings& options = settings.options;

  // One agent per user: the desktop program and this one never serve the same device at once.
  const korvel::AgentLock lock("korvel-deviced");
  if (lock.HeldByAnother()) {
    log.Error("Un autre agent Korvel Device est déjà en marche pour cet utilisateur (" +
              (lock.Holder().empty() ? std::string("programme inconnu") : lock.Holder()) +
              ") : arrêtez-le avant de lancer korvel-deviced.");
    return EXIT_FAILURE;
  }

  int exit_status = 0;
  korvel::AsioMainThread main_thread;
  korvel::GatewayClient client(main_thread, gateway.address.host, gateway.address.port,
                               korvel::deployment::kOrigin);
  korvel::ReportClientEvents(client, log, [&] {
    // No retry can succeed with these credentials: end, so that the service manager shows it.
    log.Error(korvel::LoginRefusedAdvice());
    exit_status = korvel::kExitNotConfigured;
    client.SetAutoReconnect(false);
    main_thread.Post([&] { main_thread.Stop(); });
  });
  client.SetAutoReconnect(true);
  client.SetReconnectDelay(korvel::deployment::kReconnectDelayMs);
  client.SetLogin(options.login);
  client.SetPassword(options.password);
  client.SetGUID(options.device_guid);
  client.SetDeviceName(options.device_name);
  client.SetKeepDeletedInTrash(options.keep_deleted_in_trash);

  boost::asio::signal_set signals(main_thread.Context(), SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code& ec, int) {
    if (ec) return;
    log.Info("Arrêt demandé.");
    client.SetAutoReconnect(false);
    client.SetActive(false);
    main_thread.Stop();
  });

  main_thread.Post([&] { client.SetActive(true); });
  main_thread.Run();
  return exit_status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto usage = [] {
    PrintHelp(std::cerr);
    return kExitUsage;
  };
  std::string action;
  std::optional<std::string> gateway;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--gateway" || arg.starts_with("--gateway=")) {
      if (gateway || (arg == "--gateway" && i + 1 == args.size())) return usage();
      gateway = arg == "--gateway" ? args[++i] : arg.substr(arg.find('=') + 1);
    } else if (arg == "--help" || arg == "--version" || arg == "--configure") {
      if (!action.empty()) return usage();
      action = arg;
    } else {
      std::cerr << "Option inconnue : " << arg << "\n\n";
      return usage();
    }
  }
  // The gateway matters only to a running agent.
  if (!action.empty() && gateway) return usage();
  if (action == "--help") {
    PrintHelp(std::cout);
    return 0;
  }
  if (action == "--version") {
    std::cout << "korvel-deviced " << korvel::deployment::kVersion << '\n';
    return 0;
  }
  const std::string data_dir = korvel::DataDirectory();
  if (action == "--configure")
    return korvel::RunConfigure(data_dir, std::cin, std::cout, std::cerr);
  return RunAgent(data_dir, gateway);
}
