// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// A disk that fills up while a long file.write arrives, over a real connection to the test
// gateway: a small tmpfs holds the library, in a mount namespace of the test's own.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>

#include "base/Base64.h"
#include "base/JsonAccess.h"
#include "protocol/ContentExtractor.h"
#include "support/ManualMainThread.h"
#include "support/ReferenceBase64.h"
#include "support/ScopedHome.h"
#include "support/SmallDisk.h"
#include "support/TestGateway.h"

namespace korvel::test {
namespace {

using namespace std::chrono_literals;
namespace fsys = std::filesystem;

std::string ReadAll(const fsys::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Names(const fsys::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fsys::directory_iterator(folder)) names.push_back(e.path().filename());
  return names;
}

// The call is answered with the disk's failure, as a failure to write the file at its end is;
// the connection goes on and the file keeps its old content.
TEST(FullDisk, ALongWriteThatFillsTheDiskIsAnsweredWithItsFailure) {
  SmallDisk disk("1m");
  if (!disk.WhyNot().empty()) GTEST_SKIP() << "no small disk to fill: " << disk.WhyNot();
  const fsys::path documents = disk.Root() / "Documents";
  fsys::create_directories(documents);
  std::ofstream(documents / "f.txt") << "old content";
  const test::ScopedHome home(disk.Root());

  TestGateway gateway;
  ManualMainThread main;
  const std::unique_ptr<GatewayClient> client = gateway.MakeClient(main);
  ClientEvents events(*client);
  const auto spin = [&](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!main.RunUntil(done, 20ms)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
    }
    return true;
  };
  const auto answer_of = [&](const std::shared_future<std::string>& answer) {
    const bool came = spin([&] { return answer.wait_for(0s) == std::future_status::ready; });
    std::optional<JSONValue> json;
    if (came) {
      try {
        json = JSONValue::Parse(answer.get());
      } catch (const std::exception&) {
      }
    }
    return json;
  };
  client->SetActive(true);
  ASSERT_TRUE(spin([&] { return gateway->AcceptedLogins() > 0; }));
  const auto device = gateway->WaitForDevice();
  ASSERT_TRUE(device);
  const std::uint64_t free_before = disk.FreeBlocks();

  // Eight times what the disk holds, far past the length from which content goes to disk as
  // it arrives.
  std::string bytes(8 << 20, '\0');
  std::mt19937 rng(5);
  for (char& c : bytes) c = static_cast<char>(rng());
  std::string escaped;
  AppendBase64JSON(bytes, escaped);
  // One slash left bare long after the disk is full: the message could no longer be handed
  // over as it came.
  std::string late_bare_slash = escaped;
  late_bare_slash.erase(late_bare_slash.rfind("\\/"), 1);
  const std::string long_member =
      R"(,"note":")" + std::string(ContentExtractor::kMaxTail + 1, 'n') + "\"";
  const struct {
    const char* what;
    const std::string& content;
    std::string after;
  } cases[] = {
      {"escaped slashes", escaped, ""},
      {"a long member after the content", escaped, long_member},
      {"a bare slash late in the content", late_bare_slash, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto written = answer_of(device->Call(
        "filesystem.file.write",
        R"({"library":"documents","file":"f.txt","content":")" + c.content + "\"" + c.after + "}"));
    ASSERT_TRUE(written) << "no answer; events: " << testing::PrintToString(events.Lines());
    const JSONValue* results = written->Find("results");
    EXPECT_EQ(results->Find("success")->Type(), JSONType::False);
    EXPECT_EQ(results->Find("message")->Text(),
              "Exception [EInOutError] : Espace disque insuffisant");

    // The next call on the same connection is answered, with the old content.
    const auto read = answer_of(
        device->Call("filesystem.file.read", R"({"library":"documents","file":"f.txt"})"));
    ASSERT_TRUE(read) << "no answer; events: " << testing::PrintToString(events.Lines());
    EXPECT_EQ(GetValueStr(read->Find("results"), "results", "", false),
              ReferenceBase64("old content"));
    EXPECT_TRUE(device->Connected());

    EXPECT_EQ(ReadAll(documents / "f.txt"), "old content");
    EXPECT_EQ(Names(documents), std::vector<std::string>{"f.txt"});
    // Nor is an unnamed file left holding the disk.
    EXPECT_EQ(disk.FreeBlocks(), free_before);
  }
  EXPECT_EQ(events.Count("Disconnect"), 0u);
}

}  // namespace
}  // namespace korvel::test
