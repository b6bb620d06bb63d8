// korvel-deviced: the device agent for machines without a desktop. It reads the same conf.ini
// as the desktop program, keeps the device connected to the gateway and answers its calls,
// writing what happens as plain lines on standard error.

#include <boost/asio/signal_set.hpp>
#include <cstring>
#include <iostream>

#include "AgentEvents.h"
#include "Configure.h"
#include "config/Options.h"
#include "device/UWebSocketOstrana.h"
#include "platform/AsioMainThread.h"
#include "platform/DataDirectory.h"

namespace {

constexpr std::int32_t kGatewayPort = 22020;
constexpr char kOrigin[] = "korvel_device";
constexpr std::int32_t kReconnectDelayMs = 5000;

void PrintHelp(std::ostream& out) {
  out << "Usage : korvel-deviced [--configure | --help | --version]\n"
         "\n"
         "Relie cet ordinateur, comme périphérique, à votre compte Korvel et répond aux\n"
         "demandes de la passerelle sur vos fichiers. Sans option, l'agent se connecte et\n"
         "reste actif jusqu'à SIGINT ou SIGTERM ; il écrit son activité sur la sortie d'erreur.\n"
         "\n"
         "  --configure  demande l'identifiant, le mot de passe et le nom du périphérique,\n"
         "               puis les enregistre dans conf.ini\n"
         "  --help       affiche cette aide\n"
         "  --version    affiche la version\n";
}

int RunAgent(const std::string& data_dir) {
  // A data directory that cannot be created leaves the defaults; the agent goes on.
  korvel::ForceDirectories(data_dir);
  const korvel::TOptions options = korvel::LoadOptions(data_dir);

  korvel::AsioMainThread main_thread;
  korvel::TWebSocketClientOstrana client(main_thread, KORVEL_GATEWAY_HOST, kGatewayPort, kOrigin);
  korvel::ReportClientEvents(client, std::cerr);
  client.SetAutoReconnect(true);
  client.SetTimerReconnect(kReconnectDelayMs);
  client.SetLogin(options.ConnectionIdent);
  client.SetPassword(options.ConnectionPass);
  client.SetGUID(options.DeviceGUID);
  client.SetDeviceName(options.DeviceName);

  boost::asio::signal_set signals(main_thread.Context(), SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code& ec, int) {
    if (ec) return;
    std::cerr << "Arrêt demandé." << std::endl;
    client.SetAutoReconnect(false);
    client.SetActive(false);
    main_thread.Stop();
  });

  main_thread.Post([&] { client.SetActive(true); });
  main_thread.Run();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    PrintHelp(std::cerr);
    return 2;
  }
  const std::string option = argc == 2 ? argv[1] : "";
  if (option == "--help") {
    PrintHelp(std::cout);
    return 0;
  }
  if (option == "--version") {
    std::cout << "korvel-deviced " << KORVEL_VERSION << '\n';
    return 0;
  }
  const std::string data_dir = korvel::DataDirectory();
  if (option == "--configure")
    return korvel::RunConfigure(data_dir, std::cin, std::cout, std::cerr);
  if (!option.empty()) {
    std::cerr << "Option inconnue : " << option << "\n\n";
    PrintHelp(std::cerr);
    return 2;
  }
  return RunAgent(data_dir);
}
