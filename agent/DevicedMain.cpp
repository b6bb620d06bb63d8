// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// korvel-deviced: the device agent for machines without a desktop. It reads the same conf.ini
// as the desktop program, keeps the device connected to the gateway and answers its calls,
// writing what happens as lines on standard error. Settings it cannot use and a refused login
// end it with a failure status and a message saying what to do. Under systemd (Type=notify) it
// says when it is ready and keeps its state in the unit's status line; `--status` reads the
// state that the running agent keeps in its runtime folder.

#include <boost/asio/signal_set.hpp>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ActivityCommand.h"
#include "AgentEvents.h"
#include "AgentLog.h"
#include "AgentStatus.h"
#include "Configure.h"
#include "ServiceNotifier.h"
#include "StartupCheck.h"
#include "StatusCommand.h"
#include "StatusFile.h"
#include "config/GatewaySetting.h"
#include "config/Settings.h"
#include "deployment/Deployment.h"
#include "device/GatewayClient.h"
#include "platform/AgentLock.h"
#include "platform/AsioMainThread.h"
#include "platform/DataDirectory.h"
#include "platform/DataProtection.h"

namespace {

// Parses the command line in main and then runs one action: help, version, status, activity,
// configuration or, when none is named, the agent itself. RunAgent settles the gateway, the
// settings and the one-agent lock, in that order, before it creates the status file and the
// client, so an early return leaves nothing to undo. After that, callbacks drive the work: client
// events and signals change the shared status and exit_status, and one of them stops the loop.
// Those callbacks capture locals by reference, so RunAgent's frame must outlive them.
constexpr int kExitUsage = 2;

// Takes the stream because --help writes to standard output, while a usage error writes the same
// text to standard error and ends with status 2.
void PrintHelp(std::ostream& out) {
  out << "Usage : korvel-deviced [--gateway HÔTE:PORT] | --configure | --status |\n"
         "        --activity [--since DATE] [--until DATE] [--kind TYPE] [--json] |\n"
         "        --help | --version\n"
         "\n"
         "Relie cet ordinateur, comme périphérique, à votre compte Korvel et répond aux\n"
         "demandes de la passerelle sur vos fichiers. Sans option, l'agent se connecte et\n"
         "reste actif jusqu'à SIGINT ou SIGTERM.\n"
         "\n"
         "  --configure          demande l'identifiant, le mot de passe, le nom du\n"
         "                       périphérique et si les suppressions à distance vont à la\n"
         "                       corbeille, puis les enregistre dans conf.ini\n"
         "  --status             affiche l'état de l'agent en marche : connexion, depuis\n"
         "                       quand, passerelle et dernière erreur\n"
         "  --activity           affiche le journal d'activité : chaque appel de la\n"
         "                       passerelle sur vos fichiers, chaque connexion, avec son\n"
         "                       résultat, du plus ancien au plus récent ; se lit aussi\n"
         "                       pendant que l'agent est en marche\n"
         "  --since DATE         avec --activity : à partir de cette date (AAAA-MM-JJ,\n"
         "                       éventuellement suivie de HH:MM), heure locale\n"
         "  --until DATE         avec --activity : jusqu'à cette date incluse\n"
         "  --kind TYPE          avec --activity : lectures, écritures, renommages,\n"
         "                       suppressions, connexions, refus ou journal\n"
         "  --json               avec --activity : une ligne JSON par entrée\n"
         "  --gateway HÔTE:PORT  pour le développement : se connecte à cette passerelle\n"
         "                       (IPv6 entre crochets : [::1]:22020) ; la variable\n"
         "                       d'environnement KORVEL_GATEWAY fait de même\n"
         "  -h, --help           affiche cette aide\n"
         "  -v, --version        affiche la version\n"
         "\n"
         "Fichiers :\n"
         "  $XDG_CONFIG_HOME/Ostrana/Korvel_Device/conf.ini (par défaut sous ~/.config)\n"
         "                       les réglages ; le mot de passe y est chiffré\n"
         "  $XDG_DATA_HOME/Ostrana/Korvel_Device/protection.key (par défaut sous\n"
         "                       ~/.local/share) la clé qui chiffre le mot de passe, quand\n"
         "                       la session n'a pas de trousseau de clés (Secret Service)\n"
         "  $XDG_CONFIG_HOME/Ostrana/Korvel_Device/activity.sqlite\n"
         "                       le journal d'activité (SQLite), que lit --activity ;\n"
         "                       sa durée de conservation : section [activite] de\n"
         "                       conf.ini, KeepDays=90 et MaxEntries=100000\n"
         "  $XDG_RUNTIME_DIR/korvel-deviced.status\n"
         "                       l'état de l'agent en marche, que lit --status\n"
         "\n"
         "Journal :\n"
         "  L'agent écrit son activité sur la sortie d'erreur. Lancé par systemd\n"
         "  (systemctl --user start korvel-deviced), il écrit dans le journal :\n"
         "  journalctl --user -u korvel-deviced ; systemctl --user status korvel-deviced\n"
         "  montre son état.\n"
         "\n"
         "Codes de sortie :\n"
         "  0   arrêt demandé ; avec --status : l'agent est en marche\n"
         "  1   un autre agent Korvel Device est déjà en marche pour cet utilisateur\n"
         "  2   option ou adresse de passerelle invalide\n"
         "  3   avec --status : korvel-deviced n'est pas en marche\n"
         "  78  la configuration manque ou n'est pas utilisable, ou la passerelle refuse\n"
         "      l'identifiant ou le mot de passe\n";
}

// Returns the process exit status: 2 for a bad gateway address, 78 for unusable settings or a
// refused login, 1 when another agent holds the lock, 0 after a stop by signal.
int RunAgent(const std::string& data_dir, const std::optional<std::string>& gateway_option) {
  korvel::AgentLog log(std::cerr, korvel::StandardErrorIsJournal());
  korvel::ServiceNotifier notifier;
  korvel::GatewaySetting gateway;
  try {
    // Resolved before the settings are read, so a bad address ends with 2 even when conf.ini is
    // missing as well.
    gateway = korvel::ResolveGateway(gateway_option);
  } catch (const korvel::InvalidGatewayAddress& e) {
    log.Error(e.what());
    notifier.Failing(e.what());
    return kExitUsage;
  }
  log.Info(std::string("Démarrage de korvel-deviced ") + korvel::deployment::kVersion +
           (korvel::deployment::kDevelopmentBuild ? " (version de développement)" : "") + ", " +
           korvel::DescribeGateway(gateway));

  const korvel::SettingsLoad settings = korvel::LoadSettingsReporting(data_dir);
  if (std::optional<std::string> problem = korvel::UnusableSettings(
          settings, korvel::SettingsFilePath(data_dir), korvel::DataProtectionKeyPath())) {
    log.Error(*problem);
    notifier.Failing(*problem);
    return korvel::kExitNotConfigured;
  }
  const korvel::Settings& options = settings.options;
  // Logged after the check above, so a start that fails on its settings shows one error without
  // these warnings around it.
  for (const std::string& warning : settings.warnings) log.Warning(warning);

  // One agent per user: the desktop program and this one never serve the same device at once.
  const korvel::AgentLock lock("korvel-deviced");
  // Tested before the status file is written: a second agent would otherwise replace the running
  // agent's state with its own and delete the file on its way out.
  if (lock.HeldByAnother()) {
    const std::string problem =
        "Un autre agent Korvel Device est déjà en marche pour cet utilisateur (" +
        (lock.Holder().empty() ? std::string("programme inconnu") : lock.Holder()) +
        ") : arrêtez-le avant de lancer korvel-deviced.";
    log.Error(problem);
    notifier.Failing(problem);
    return EXIT_FAILURE;
  }
  // Removed at a clean end, before the lock is released; the lock tells --status whether a file
  // left behind is still true.
  korvel::StatusFile status_file(korvel::StatusFilePath());
  korvel::AgentStatus status;
  status.since = std::time(nullptr);
  status.gateway = korvel::FormatGatewayAddress(gateway.address);
  bool status_file_failed = false;
  // The write is tried again at every change, but the warning is given once per run: the flag is
  // tested after Write, so a folder that becomes writable later still gets the file.
  const auto record = [&] {
    if (!status_file.Write(status) && !status_file_failed) {
      status_file_failed = true;
      log.Warning("Impossible d'écrire l'état de l'agent dans " + korvel::StatusFilePath() +
                  " : korvel-deviced --status ne pourra pas l'afficher.");
    }
  };
  // Written before any client event, so that a file left by a killed agent is replaced at once and
  // not at the first change of state.
  record();

  // Stays 0 for a stop by signal. The refused-login callback sets it to 78, and it is read once
  // Run has returned.
  int exit_status = 0;
  // Locals are destroyed in reverse order: the client goes first, while the loop it was given and
  // the log, notifier and status that its callbacks use still exist. Keep this declaration after
  // those and before the client.
  korvel::AsioMainThread main_thread;
  korvel::GatewayClient client(main_thread, gateway.address.host, gateway.address.port,
                               korvel::deployment::kOrigin);
  korvel::ReportClientEvents(client, log, [&] {
    // No retry can succeed with these credentials: end, so that the service manager shows it.
    log.Error(korvel::LoginRefusedAdvice());
    exit_status = korvel::kExitNotConfigured;
    // Turned off before the loop ends, so that no further attempt starts with the same
    // credentials.
    client.SetAutoReconnect(false);
    // Posted, not called, so that the loop ends from a task of its own and not in the middle of
    // the client's event.
    main_thread.Post([&] { main_thread.Stop(); });
  });
  // The first callback rewrites the file and the status line. The second receives a number of
  // seconds and renews the status line alone, so the file is not rewritten as that number changes.
  korvel::FollowClientState(
      client, status,
      [&] {
        record();
        notifier.Status(korvel::StatusLine(status));
      },
      [&](std::int32_t seconds) { notifier.Status(korvel::StatusLine(status, seconds)); });
  // The callbacks are attached above and all settings are made here, before the posted
  // SetActive(true) can run, so the first connection already has its login, device and sharing
  // values.
  client.SetAutoReconnect(true);
  client.SetReconnectDelay(korvel::deployment::kReconnectDelayMs);
  client.SetLogin(options.login);
  client.SetPassword(options.password);
  client.SetGUID(options.device_guid);
  client.SetDeviceName(options.device_name);
  client.SetKeepDeletedInTrash(options.keep_deleted_in_trash);
  client.SetSharing(options.sharing);
  for (const std::string& problem : korvel::ProtectedFolderProblems(options.sharing))
    log.Warning(problem);
  client.KeepActivityJournal(data_dir, options.activity);
  client.SetNetworkSettings(options.network);

  boost::asio::signal_set signals(main_thread.Context(), SIGINT, SIGTERM);
  // The wait is not renewed: the first SIGINT or SIGTERM ends the loop. An error code means that
  // no signal arrived, as when the wait is cancelled.
  signals.async_wait([&](const boost::system::error_code& ec, int) {
    if (ec) return;
    log.Info("Arrêt demandé.");
    notifier.Stopping();
    // Reconnecting is switched off before the client is made inactive, so that the closed
    // connection is not taken for a lost one to restore.
    client.SetAutoReconnect(false);
    client.SetActive(false);
    main_thread.Stop();
  });

  // Only queued here; the connection starts once Run executes the task.
  main_thread.Post([&] { client.SetActive(true); });
  // Sent without waiting for the gateway: an unreachable one does not hold up the start of the
  // unit, and the status line tells how the connection stands.
  notifier.Ready();
  main_thread.Run();
  // Failing can block for up to five seconds, so it is called after the loop has ended. It also
  // puts the advice in place of whatever status line the client's last events left.
  if (exit_status == korvel::kExitNotConfigured) notifier.Failing(korvel::LoginRefusedAdvice());
  return exit_status;
}

}  // namespace

// Options may come in any order, because conflicts between the action, the gateway and the filters
// are judged after the whole line is read. An unknown option, a repeated value or a second action
// ends the reading at once.
int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto usage = [] {
    PrintHelp(std::cerr);
    return kExitUsage;
  };
  // Empty means that no action was named and the agent is to run. Short forms are stored under
  // their long name, so the tests below need one spelling.
  std::string action;
  std::optional<std::string> gateway;
  korvel::ActivityOptions activity;
  bool activity_option = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An option with its value, "--name VALUE" or "--name=VALUE", given once.
    const auto valued = [&](const char* name, std::optional<std::string>& value) {
      const std::string option = name;
      // With "--since=2026-01-05" the option has 7 characters and substr(8) gives the date. With
      // "--since 2026-01-05" the next argument is taken and i moves past it, so the loop does not
      // read it as an option. "--sincere" matches neither form.
      if (arg != option && !arg.starts_with(option + "=")) return false;
      // A second use of the option, or a separate value missing at the end of the line, becomes a
      // usage error. An empty value, as in "--since=", still counts as given.
      if (value || (arg == option && i + 1 == args.size())) throw std::invalid_argument(name);
      value = arg == option ? args[++i] : arg.substr(option.size() + 1);
      return true;
    };
    try {
      if (valued("--gateway", gateway)) continue;
      if (valued("--since", activity.since) || valued("--until", activity.until) ||
          valued("--kind", activity.kind)) {
        activity_option = true;
        continue;
      }
    } catch (const std::invalid_argument&) {
      return usage();
    }
    if (arg == "--json") {
      activity_option = true;
      activity.json = true;
    } else if (arg == "--help" || arg == "-h" || arg == "--version" || arg == "-v" ||
               arg == "--configure" || arg == "--status" || arg == "--activity") {
      // The same action twice is refused too, so "--help -h" is a usage error.
      if (!action.empty()) return usage();
      action = arg == "-h" ? "--help" : arg == "-v" ? "--version" : arg;
    } else {
      std::cerr << "Option inconnue : " << arg << "\n\n";
      return usage();
    }
  }
  // The gateway matters only to a running agent, the filters only to --activity.
  if (!action.empty() && gateway) return usage();
  // An empty action fails this test as well: "--json" alone is a usage error and does not start
  // the agent.
  if (activity_option && action != "--activity") return usage();
  if (action == "--help") {
    PrintHelp(std::cout);
    return 0;
  }
  if (action == "--version") {
    std::cout << "korvel-deviced " << korvel::deployment::kVersion << '\n';
    return 0;
  }
  if (action == "--status") return korvel::RunStatus(std::cout);
  // Asked for after help, version and status have returned, since none of them needs the data
  // folder.
  const std::string data_dir = korvel::DataDirectory();
  if (action == "--activity") return korvel::RunActivity(data_dir, activity, std::cout, std::cerr);
  if (action == "--configure")
    return korvel::RunConfigure(data_dir, std::cin, std::cout, std::cerr);
  return RunAgent(data_dir, gateway);
}
