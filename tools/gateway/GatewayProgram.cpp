// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "gateway/GatewayProgram.h"

#include <chrono>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>

#include "base/JSONValue.h"
#include "base/JsonAccess.h"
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
    "       korvel-gateway pin CERT.pem\n"
    "       korvel-gateway --version\n"
    "Each line of standard input is a call to the device: {\"call\":NAME,\"params\":{...}}.\n"
    "--brief streams each answer and prints a long one as its beginning, length and end.\n"
    "--digest follows each answer with \"digest sha256=<hex> bytes=<n>\" for the base64\n"
    "content it carries, or \"digest none\"; \"digest\":true in a call line asks that for\n"
    "its own answer.\n";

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

// The params of a call: a JSON text, or, when a member "contentFromFile" names a local file,
// the params with that file's base64 as "content" in its place, read as the call goes out (the
// way to send a large file.write without typing it).
struct CallParams {
  std::string text;
  std::optional<FileParams> from_file;
};

CallParams ParamsOf(const JSONValue& params) {
  const JSONValue* from_file = params.IsObject() ? params.Find("contentFromFile") : nullptr;
  if (from_file == nullptr) return {ToASCIIJSON(params), std::nullopt};
  std::string before = "{";
  for (const JSONMember& m : params.Children()) {
    if (m.name.Equals("contentFromFile")) continue;
    WriteASCIIString(m.name.Decoded(), before);
    before += ':';
    m.value.WriteASCII(before);
    before += ',';
  }
  before += "\"content\":\"";
  return {{}, FileParams{std::move(before), from_file->Text(), "\"}"}};
}

// Sends the call with its answer going to `sink` as it arrives.
void CallInto(DeviceLink& device, const std::string& name, const CallParams& params,
              std::shared_ptr<AnswerSink> sink) {
  if (params.from_file) return device.CallStreamedWithFile(name, *params.from_file, sink);
  device.CallStreamed(name, params.text, std::move(sink));
}

// A long answer as printed with --brief: its beginning, its length, the seconds it took and
// its end, so that the operator path costs nothing next to the transfer.
constexpr std::size_t kBriefHead = 120;
constexpr std::size_t kBriefTail = 60;

void PrintBrief(std::string_view head, std::uint64_t size, std::string_view tail, double seconds,
                std::ostream& out) {
  out << head.substr(0, kBriefHead) << "...[" << size << " bytes in " << seconds << " s]..." << tail
      << '\n'
      << std::flush;
}

// What --brief keeps of an answer while it streams: the whole of a short one, the beginning and
// the end of a long one, and its digest when asked, never the whole.
class BriefAnswer : public AnswerSink {
 public:
  explicit BriefAnswer(bool digest) {
    if (digest) digester_.emplace();
  }

  void Piece(std::string_view piece) override {
    size_ += piece.size();
    if (first_.size() < kBriefAbove + 1)
      first_.append(piece.substr(0, kBriefAbove + 1 - first_.size()));
    if (piece.size() >= kBriefTail) {
      last_.assign(piece.substr(piece.size() - kBriefTail));
    } else {
      last_.append(piece);
      if (last_.size() > kBriefTail) last_.erase(0, last_.size() - kBriefTail);
    }
    if (digester_) digester_->Feed(piece);
  }
  void End(bool complete) override { ended_.set_value(complete); }

  // Waits for the end of the answer; false when the link closed before it.
  bool Wait() { return ended_.get_future().get(); }

  void Print(double seconds, std::ostream& out) const {
    if (size_ <= kBriefAbove) {
      out << first_ << '\n' << std::flush;
    } else {
      PrintBrief(first_, size_, last_, seconds, out);
    }
  }
  bool Digested() const { return digester_.has_value(); }
  std::string DigestLine() { return gateway::DigestLine(digester_->Finish()); }

 private:
  std::promise<bool> ended_;
  std::uint64_t size_ = 0;
  std::string first_;
  std::string last_;
  std::optional<AnswerDigester> digester_;
};

// What the operator asked to see of each answer.
struct Printing {
  bool brief = false;
  bool digest = false;  // of every answer; a call line may ask for its own with "digest":true
};

// Calls and prints with --brief: the answer streams through, and its digest is made as it comes.
void CallBriefly(DeviceLink& device, const std::string& name, const CallParams& params, bool digest,
                 std::ostream& out, const std::function<void(const std::string&)>& log) {
  const auto answer = std::make_shared<BriefAnswer>(digest);
  const auto start = std::chrono::steady_clock::now();
  CallInto(device, name, params, answer);
  if (!answer->Wait()) return log("no answer: device disconnected");
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  answer->Print(took.count(), out);
  if (answer->Digested()) out << answer->DigestLine() << '\n' << std::flush;
}

// An answer kept whole as it arrives.
class WholeAnswer : public AnswerSink {
 public:
  void Piece(std::string_view piece) override { text_.append(piece); }
  void End(bool complete) override { ended_.set_value(complete); }
  // The answer, once it has ended; throws when the link closed before it.
  const std::string& Wait() {
    if (!ended_.get_future().get()) throw std::runtime_error("device disconnected");
    return text_;
  }

 private:
  std::promise<bool> ended_;
  std::string text_;
};

// Calls and prints the whole answer, and its digest after it when asked.
void CallWhole(DeviceLink& device, const std::string& name, const CallParams& params, bool digest,
               std::ostream& out) {
  std::shared_future<std::string> future;
  const auto whole = std::make_shared<WholeAnswer>();
  if (params.from_file) {
    CallInto(device, name, params, whole);
  } else {
    // Held by the future: a long answer is not copied.
    future = device.Call(name, params.text);
  }
  const std::string& answer = params.from_file ? whole->Wait() : future.get();
  out << answer << '\n' << std::flush;
  // On a line of its own, after the answer is out: whoever times the answer does not time the
  // digest.
  if (digest) out << DigestLine(answer) << '\n' << std::flush;
}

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
    const JSONValue* asks_digest = call->Find("digest");
    const bool digest =
        printing.digest || (asks_digest != nullptr && asks_digest->Type() == JSONType::True);
    std::shared_ptr<DeviceLink> device = gateway.WaitForDevice(std::chrono::seconds(0));
    if (!device) log("waiting for a device to log in...");
    while (!device) device = gateway.WaitForDevice(std::chrono::seconds(3600));
    try {
      const CallParams call_params = params ? ParamsOf(*params) : CallParams{};
      if (printing.brief) {
        CallBriefly(*device, name->Text(), call_params, digest, out, log);
      } else {
        CallWhole(*device, name->Text(), call_params, digest, out);
      }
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
      if (flag == "--version" || flag == "-v") {
        out << "korvel-gateway " << deployment::kVersion << '\n';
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
