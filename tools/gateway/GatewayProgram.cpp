#include "gateway/GatewayProgram.h"

#include <iostream>
#include <mutex>
#include <thread>

#include "base/JSONValue.h"
#include "base/UJSONHelper.h"
#include "deployment/Deployment.h"
#include "gateway/Certificates.h"
#include "gateway/DevGateway.h"

namespace korvel::gateway {
namespace {

constexpr const char* kUsage =
    "usage: korvel-gateway [--address A] [--port N] [--cert FILE] [--key FILE] "
    "[--accounts FILE]\n"
    "       korvel-gateway make-certs DIR [HOST...]\n";

int MakeCerts(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() < 2) {
    err << kUsage;
    return 2;
  }
  std::vector<std::string> hosts(args.begin() + 2, args.end());
  if (hosts.empty()) hosts = {"localhost", "127.0.0.1"};
  MakeDevelopmentCertificates(args[1], hosts);
  out << "made " << args[1] << "/ca.pem, ca.key, server.pem, server.key\n";
  return 0;
}

// Sends each call line to the last logged-in device and prints its answer.
void Operate(DevGateway& gateway, std::istream& in, std::ostream& out,
             const std::function<void(const std::string&)>& log) {
  std::string line;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    const auto call = JSONValue::Parse(line);
    const JSONValue* name = call && call->IsObject() ? call->Find("call") : nullptr;
    if (name == nullptr) {
      log("not a call (expected {\"call\":...,\"params\":...}): " + line.substr(0, 200));
      continue;
    }
    const JSONValue* params = call->Find("params");
    std::shared_ptr<DeviceLink> device = gateway.WaitForDevice(std::chrono::seconds(0));
    if (!device) log("waiting for a device to log in...");
    while (!device) device = gateway.WaitForDevice(std::chrono::seconds(3600));
    try {
      const std::string answer =
          device->Call(name->Text(), params ? ToASCIIJSON(*params) : std::string()).get();
      out << answer << '\n' << std::flush;
    } catch (const std::exception& e) {
      log(std::string("no answer: ") + e.what());
    }
  }
}

}  // namespace

int RunGatewayProgram(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                      std::ostream& err) {
  try {
    if (!args.empty() && args[0] == "make-certs") return MakeCerts(args, out, err);
    DevGateway::Options options;
    options.port = static_cast<std::uint16_t>(deployment::kGatewayPort);
    options.certificate_file = "dev-pki/server.pem";
    options.key_file = "dev-pki/server.key";
    std::string accounts;
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& flag = args[i];
      if (flag == "--help" || flag == "-h") {
        out << kUsage;
        return 0;
      }
      if (i + 1 >= args.size()) {
        err << kUsage;
        return 2;
      }
      const std::string& value = args[++i];
      if (flag == "--address") {
        options.address = value;
      } else if (flag == "--port") {
        options.port = static_cast<std::uint16_t>(std::stoi(value));
      } else if (flag == "--cert") {
        options.certificate_file = value;
      } else if (flag == "--key") {
        options.key_file = value;
      } else if (flag == "--accounts") {
        accounts = value;
      } else {
        err << kUsage;
        return 2;
      }
    }

    std::mutex err_mutex;
    const auto log = [&](const std::string& text) {
      std::lock_guard lock(err_mutex);
      err << "korvel-gateway: " << text << '\n' << std::flush;
    };
    DevGateway gateway(options);
    gateway.SetLog(log);
    if (accounts.empty()) {
      log("no --accounts file: every login is refused");
    } else {
      gateway.LoadAccounts(accounts);
    }
    log("listening on " + options.address + ":" + std::to_string(gateway.Port()));
    Operate(gateway, in, out, log);
    // The operator's input has ended; the devices are still served.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  } catch (const std::exception& e) {
    err << "korvel-gateway: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace korvel::gateway
