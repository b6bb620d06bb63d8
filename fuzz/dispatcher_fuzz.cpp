// Feeds arbitrary received texts to the dispatcher of a client that has one pending call, and
// checks that every answer it sends is one compact pure-ASCII JSON object. The file service is
// reachable too, so the process runs in a throw-away home of its own.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device/GatewayClient.h"
#include "platform/AsioMainThread.h"
#include "protocol/TextSinkTransport.h"

namespace {

std::string home_folder;

void RemoveHome() {
  std::error_code ignored;
  std::filesystem::remove_all(home_folder, ignored);
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  namespace fs = std::filesystem;
  std::string home = (fs::temp_directory_path() / "korvel-fuzz-XXXXXX").string();
  if (::mkdtemp(home.data()) == nullptr) std::abort();
  home_folder = home;
  std::atexit(RemoveHome);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  for (const char* folder : {"Documents/a", "Pictures", "Music", "Videos", "Downloads"})
    fs::create_directories(fs::path(home) / folder);
  std::ofstream(fs::path(home) / "Documents" / "a" / "b.txt") << "contenu";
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
