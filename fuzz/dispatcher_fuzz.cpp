// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Feeds arbitrary received texts to the dispatcher of a client that has one pending call, and
// checks that every answer it sends is one compact pure-ASCII JSON object. The file service is
// reachable too, so the process runs in a throw-away home of its own.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "FuzzCheck.h"
#include "ThrowAwayHome.h"
#include "device/GatewayClient.h"
#include "platform/AsioMainThread.h"
#include "protocol/TextSinkTransport.h"

using korvel::fuzz::Check;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  namespace fs = std::filesystem;
  const fs::path home = korvel::fuzz::MakeThrowAwayHome();
  fs::create_directories(home / "Documents" / "a");
  std::ofstream(home / "Documents" / "a" / "b.txt") << "contenu";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static korvel::AsioMainThread main_thread;
  std::vector<std::string> sent;
  korvel::GatewayClient client(main_thread, std::make_unique<korvel::TextSinkTransport>(
                                                [&sent](std::shared_ptr<const std::string> text) {
                                                  sent.push_back(*text);
                                                }));
  client.SendCall(
      "device.login", [](bool, const std::string&) {},
      [](std::int32_t) { return std::string("{}"); });
  sent.clear();

  client.HandleMessage(std::string(reinterpret_cast<const char*>(data), size));
  // The file service answers from its worker through the main thread.
  auto& io = main_thread.Context();
  while (client.HasCallsInProgress()) {
    io.restart();
    io.run_one_for(std::chrono::milliseconds(10));
  }

  Check(sent.size() <= 1);
  for (const std::string& text : sent) {
    for (const char c : text)
      Check(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x80);
    const auto answer = korvel::JSONValue::Parse(text);
    Check(answer.has_value() && answer->IsObject());
    Check(answer->Find("callId") != nullptr && answer->Find("results") != nullptr);
  }
  return 0;
}
