#include "gateway/GatewayProgram.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "base/Base64.h"
#include "base/JSONValue.h"
#include "base/UJSONHelper.h"
#include "deployment/Deployment.h"
#include "gateway/AnswerDigest.h"
#include "gateway/Certificates.h"
#include "gateway/DevGateway.h"

namespace korvel::gateway {
namespace {

constexpr const char* kUsage =
    "usage: korvel-gateway [--address A] [--port N] [--cert FILE] [--key FILE] "
    "[--accounts FILE] [--domain D] [--brief] [--digest]\n"
    "       korvel-gateway make-certs DIR [HOST...]\n"
    "       korvel-gateway pin CERT.pem\n";

int MakeCerts(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() < 2) {
    err << kUsage;
    return 2;
  }
  std::vector<std::string> hosts(args.begin() + 2, args.end());
  if (hosts.empty()) hosts = DevelopmentHosts();
  MakeDevelopmentCertificates(args[1], hosts);
  out << "made " << args[1] << "/ca.pem, ca.key, server.pem, server.key\n";
  return 0;
}

int PrintPin(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 2) {
    err << kUsage;
    return 2;
  }
  std::ifstream file(args[1], std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + args[1]);
  std::ostringstream pem;
  pem << file.rdbuf();
  out << PublicKeyPinSha256(pem.str()) << '\n';
  return 0;
}

// Answers longer than this are printed briefly with --brief.
constexpr std::size_t kBriefAbove = 4096;

// The params of a call as JSON text. A member "contentFromFile" names a local file whose
// base64 goes in as "content": the way to send a large file.write without typing it.
std::string ParamsText(const JSONValue& params) {
  const JSONValue* from_file = params.IsObject() ? params.Find("contentFromFile") : nullptr;
  if (from_file == nullptr) return ToASCIIJSON(params);
  const std::string path = from_file->Text();
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::string text = "{";
  for (const JSONMember& m : params.Children()) {
    if (m.name.Equals("contentFromFile")) continue;
    WriteASCIIString(m.name.Decoded(), text);
    text += ':';
    m.value.WriteASCII(text);
    text += ',';
  }
  const auto size = std::filesystem::file_size(path);
  // Room for the base64 and a few escaped "/", so that the text is rarely moved.
  text.reserve(text.size() + Base64Length(size) * 103 / 100 + 32);
  text += "\"content\":\"";
  constexpr std::size_t kChunk = 3 << 20;
  const std::unique_ptr<char[]> buffer(new char[kChunk]);
  while (file.read(buffer.get(), kChunk) || file.gcount() > 0) {
    AppendBase64JSON(std::string_view(buffer.get(), static_cast<std::size_t>(file.gcount())), text);
  }
  text += "\"}";
  return text;
}

// An answer as printed: whole, or with --brief and when long, its beginning, its length, its
// end and the seconds it took, so that the operator path costs nothing next to the transfer.
void PrintAnswer(const std::string& answer, bool brief, double seconds, std::ostream& out) {
  if (!brief || answer.size() <= kBriefAbove) {
    out << answer << '\n' << std::flush;
    return;
  }
  out << answer.substr(0, 120) << "...[" << answer.size() << " bytes in " << seconds << " s]..."
      << answer.substr(answer.size() - 60) << '\n'
      << std::flush;
}

// What the operator asked to see of each answer.
struct Printing {
  bool brief = false;
  bool digest = false;
};

// Sends each call line to the last logged-in device and prints its answer.
void Operate(DevGateway& gateway, std::istream& in, std::ostream& out, Printing printing,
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
      const std::string params_text = params ? ParamsText(*params) : std::string();
      const auto start = std::chrono::steady_clock::now();
      // Held by the future: a long answer is not copied.
      const auto future = device->Call(name->Text(), params_text);
      const std::string& answer = future.get();
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      PrintAnswer(answer, printing.brief, took.count(), out);
      // On a line of its own, after the answer is out: whoever times the answer does not
      // time the digest.
      if (printing.digest) out << DigestLine(answer) << '\n' << std::flush;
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
    if (!args.empty() && args[0] == "pin") return PrintPin(args, out, err);
    DevGateway::Options options;
    options.port = static_cast<std::uint16_t>(deployment::kGatewayPort);
    options.certificate_file = "dev-pki/server.pem";
    options.key_file = "dev-pki/server.key";
    std::string accounts;
    Printing printing;
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& flag = args[i];
      if (flag == "--help" || flag == "-h") {
        out << kUsage;
        return 0;
      }
      if (flag == "--brief") {
        printing.brief = true;
        continue;
      }
      if (flag == "--digest") {
        printing.digest = true;
        continue;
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
      } else if (flag == "--domain") {
        options.service_domain = value;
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
    log("account service on https://account-application." + gateway.ServiceDomain() + "/");
    Operate(gateway, in, out, printing, log);
    // The operator's input has ended; the devices are still served.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  } catch (const std::exception& e) {
    err << "korvel-gateway: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace korvel::gateway
