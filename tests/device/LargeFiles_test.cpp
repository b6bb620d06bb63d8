// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Large files through the development gateway over real TLS. Read: their answers are sent while
// the file is read, and must be exactly the text a whole answer would be, in bounded memory.
// Written: their content goes to disk while the call arrives, with the answers of a whole call.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "base/Base64.h"
#include "base/JsonAccess.h"
#include "files/FileService.h"
#include "protocol/ContentExtractor.h"
#include "protocol/Dispatcher.h"
#include "support/ManualMainThread.h"
#include "support/ScopedHome.h"
#include "support/TestGateway.h"

namespace korvel {
namespace {

using namespace std::chrono_literals;
namespace fsys = std::filesystem;
using test::ClientEvents;
using test::ManualMainThread;
using test::TestGateway;

constexpr std::uint64_t kLarge = files::kWholeReadLimit + 5 * 1024 * 1024 + 1;

// Bytes of every value, "/" included in their base64, the same for a given size.
void WriteNoise(const fsys::path& path, std::uint64_t size) {
  std::ofstream out(path, std::ios::binary);
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  std::vector<char> block(1 << 20);
  for (std::uint64_t left = size; left > 0;) {
    for (std::size_t i = 0; i + 8 <= block.size(); i += 8) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      std::memcpy(block.data() + i, &state, 8);
    }
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), left));
    out.write(block.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
}

// How far this process has read the file through a descriptor it holds open, if it does.
std::optional<std::uint64_t> ReadOffsetOf(const fsys::path& path) {
  for (const auto& entry : fsys::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const fsys::path target = fsys::read_symlink(entry.path(), ec);
    if (ec || (target != path && target.string() != path.string() + " (deleted)")) continue;
    std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
    std::string key;
    std::uint64_t pos = 0;
    if (info >> key >> pos && key == "pos:") return pos;
  }
  return std::nullopt;
}

std::string Json(const std::string& text) {
  std::string out;
  WriteASCIIString(text, out);
  return out;
}

// The answer as a whole answer is written: the same frame, the file's content as it is now.
std::string WholeAnswer(const std::string& call_id_text, const fsys::path& path) {
  return AnswerText(std::stoi(call_id_text), "filesystem.file.read", true, "",
                    files::Base64StringOf(fs::OpenForReading(path), [] { return false; }));
}

std::string CallIdOf(const std::string& answer) {
  const auto json = JSONValue::Parse(answer);
  return json ? GetValueStr(&*json, "callId", "", false) : std::string();
}

struct Rig {
  Rig() : client(gateway.MakeClient(main)), events(*client) {
    char pattern[] = "/tmp/korvel-stream-XXXXXX";
    EXPECT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    client->SetReconnectDelay(1000);
    client->SetAutoReconnect(true);
  }
  ~Rig() {
    client.reset();
    fsys::remove_all(dir);
  }

  // Connected on both sides: the login's answer has reached the client, so that no message of
  // the login is still on its way when a test looks at what the client receives.
  std::shared_ptr<gateway::DeviceLink> Connect() {
    const std::size_t logins = gateway->AcceptedLogins();
    const std::size_t connected = events.Count("Action Connected");
    client->SetActive(true);
    if (!Spin([&] { return gateway->AcceptedLogins() > logins; }, 20s)) return nullptr;
    if (!Spin([&] { return events.Count("Action Connected") > connected; }, 20s)) return nullptr;
    return gateway->WaitForDevice();
  }

  std::shared_future<std::string> Read(gateway::DeviceLink& device, const fsys::path& path) {
    const std::string file = "C:" + std::string(path.string());
    std::string wire;
    for (const char c : file) wire += c == '/' ? '\\' : c;
    return device.Call("filesystem.file.read", R"({"library":"root","file":)" + Json(wire) + "}");
  }

  // Runs the client until `done` holds, looking at it at least every 20 ms: what it waits
  // for may happen without a task for the main thread.
  bool Spin(const std::function<bool()>& done, std::chrono::milliseconds timeout = 120s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!main.RunUntil(done, 20ms)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
    }
    return true;
  }

  // Runs the client until the answer comes or the link is lost.
  std::optional<std::string> Wait(const std::shared_future<std::string>& answer) {
    if (!Spin([&] { return answer.wait_for(0s) == std::future_status::ready; }))
      return std::nullopt;
    try {
      return answer.get();
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }

  // Runs the client until the agent has read the file this far and stopped reading it.
  std::uint64_t WaitUntilReadingStops(const fsys::path& path) {
    std::optional<std::uint64_t> last;
    int steady = 0;
    Spin(
        [&] {
          std::this_thread::sleep_for(20ms);
          const auto now = ReadOffsetOf(path);
          steady = now && now == last ? steady + 1 : 0;
          last = now;
          return steady >= 25;
        },
        60s);
    return last.value_or(0);
  }

  ManualMainThread main;
  TestGateway gateway;
  std::unique_ptr<GatewayClient> client;
  ClientEvents events;
  fsys::path dir;
};

TEST(StreamedRead, TheTextIsTheWholeAnswersAndObserversSeeASummary) {
  Rig r;
  const auto device = r.Connect();
  ASSERT_TRUE(device);
  const fsys::path path = r.dir / "large.bin";
  WriteNoise(path, kLarge);

  const auto answer = r.Wait(r.Read(*device, path));
  ASSERT_TRUE(answer);
  EXPECT_TRUE(*answer == WholeAnswer(CallIdOf(*answer), path));
  const std::string summary = R"({"callId":)" + CallIdOf(*answer) +
                              R"(,"answer":"filesystem.file.read","results":{"success":true,)"
                              R"x("message":"","results":"(contenu de )x" +
                              std::to_string(kLarge) +
                              R"x( octets, envoy\u00E9 en flux)"},)x"
                              R"("success":true})";
  EXPECT_EQ(r.events.sent.back(), summary);

  // The next calls are answered on the same connection.
  const auto small = r.dir / "small.txt";
  std::ofstream(small) << "abc";
  const auto next = r.Wait(r.Read(*device, small));
  ASSERT_TRUE(next);
  EXPECT_NE(next->find(R"("results":"YWJj")"), std::string::npos) << *next;
}

TEST(StreamedRead, AGatewayThatStopsReadingStopsTheReadOfTheFile) {
  Rig r;
  const auto device = r.Connect();
  ASSERT_TRUE(device);
  const fsys::path path = r.dir / "big.bin";
  constexpr std::uint64_t kSize = std::uint64_t{256} << 20;
  WriteNoise(path, kSize);

  r.gateway->SetReadingPaused(true);
  const auto pending = r.Read(*device, path);
  const std::uint64_t offset = r.WaitUntilReadingStops(path);
  // What the network and the agent hold between them: far less than the file.
  EXPECT_GT(offset, 0u);
  EXPECT_LT(offset, std::uint64_t{64} << 20);

  r.gateway->SetReadingPaused(false);
  const auto answer = r.Wait(pending);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(*answer == WholeAnswer(CallIdOf(*answer), path));
}

TEST(StreamedRead, AFileChangedWhileItIsSentIsNeverAnsweredWithOtherContent) {
  enum class Change { kTruncated, kDeleted, kReplaced };
  for (const Change change : {Change::kTruncated, Change::kDeleted, Change::kReplaced}) {
    SCOPED_TRACE(static_cast<int>(change));
    Rig r;
    const auto device = r.Connect();
    ASSERT_TRUE(device);
    const fsys::path path = r.dir / "moving.bin";
    const fsys::path copy = r.dir / "original.bin";
    WriteNoise(path, std::uint64_t{96} << 20);
    fsys::copy_file(path, copy);

    r.gateway->SetReadingPaused(true);
    const auto pending = r.Read(*device, path);
    r.WaitUntilReadingStops(path);
    switch (change) {
      case Change::kTruncated:
        fsys::resize_file(path, 1 << 20);
        break;
      case Change::kDeleted:
        fsys::remove(path);
        break;
      case Change::kReplaced:
        WriteNoise(r.dir / "other.bin", 1000);
        fsys::rename(r.dir / "other.bin", path);
        break;
    }
    r.gateway->SetReadingPaused(false);
    const auto answer = r.Wait(pending);
    if (change == Change::kTruncated) {
      // No answer can be whole any more: the link is cut, and comes back.
      EXPECT_FALSE(answer);
      const std::size_t logins = r.gateway->AcceptedLogins();
      ASSERT_TRUE(r.Spin([&] {
        r.main.Advance(1000ms);
        return r.gateway->AcceptedLogins() > logins;
      }));
    } else {
      // The descriptor still reads the file as it was opened: its whole content.
      ASSERT_TRUE(answer);
      EXPECT_TRUE(*answer == WholeAnswer(CallIdOf(*answer), copy));
    }
    // The agent keeps serving.
    const auto again = r.gateway->WaitForDevice();
    ASSERT_TRUE(again);
    std::ofstream(r.dir / "small.txt") << "abc";
    const auto next = r.Wait(r.Read(*again, r.dir / "small.txt"));
    ASSERT_TRUE(next);
    EXPECT_NE(next->find(R"("results":"YWJj")"), std::string::npos) << *next;
  }
}

TEST(StreamedRead, DestroyingTheClientMidStreamIsOrderly) {
  Rig r;
  const auto device = r.Connect();
  ASSERT_TRUE(device);
  const fsys::path path = r.dir / "big.bin";
  WriteNoise(path, std::uint64_t{64} << 20);
  r.gateway->SetReadingPaused(true);
  const auto pending = r.Read(*device, path);
  r.WaitUntilReadingStops(path);
  r.client.reset();
  r.gateway->SetReadingPaused(false);
  EXPECT_TRUE(device->WaitForClosed(10s));
}

std::string ReadAll(const fsys::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Well past the length from which a message's content may go to disk as it arrives.
TEST(StreamedWrite, ALongContentIsWrittenWithTheAnswersOfAWholeCall) {
  Rig r;
  // A home of the test's own, whose Documents folder is the "documents" library.
  fsys::create_directories(r.dir / "Documents");
  const test::ScopedHome home(r.dir);
  const auto device = r.Connect();
  ASSERT_TRUE(device);
  const fsys::path documents = r.dir / "Documents";
  WriteNoise(r.dir / "noise", 3 * 1024 * 1024 + 1);
  const std::string bytes = ReadAll(r.dir / "noise");
  std::string escaped;
  AppendBase64JSON(bytes, escaped);
  std::string bare = escaped;
  bare.erase(std::remove(bare.begin(), bare.end(), '\\'), bare.end());

  // What follows the content in the call: nothing, or a member long enough for the text left
  // once the content is taken out to be a long message itself, which is parsed apart.
  static_assert(ContentExtractor::kMaxTail >= Dispatcher::kLargeMessage);
  const std::string long_member =
      R"(,"note":")" + std::string(ContentExtractor::kMaxTail - 64, 'n') + "\"";
  const struct {
    const char* what;
    const std::string& content;
    const std::string after;
    bool exists;
    bool taken_out;  // what an observer of the received text sees
  } cases[] = {
      {"escaped slashes", escaped, "", true, true},
      {"a long member after the content", escaped, long_member, true, true},
      {"bare slashes", bare, "", true, false},
      {"a missing file", escaped, "", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fsys::path target = documents / "big.bin";
    fsys::remove(target);
    if (c.exists) std::ofstream(target) << "old";
    r.events.received.clear();
    const auto answer = r.Wait(device->Call(
        "filesystem.file.write", R"({"library":"documents","file":"big.bin","content":")" +
                                     c.content + "\"" + c.after + "}"));
    ASSERT_TRUE(answer);
    const auto json = JSONValue::Parse(*answer);
    ASSERT_TRUE(json);
    const JSONValue* inner = json->Find("results");
    if (c.exists) {
      EXPECT_EQ(inner->Find("success")->Type(), JSONType::True) << *answer;
      EXPECT_TRUE(ReadAll(target) == bytes);
    } else {
      EXPECT_EQ(inner->Find("message")->Text(),
                "Exception [EWSCFileSystemException] : Le fichier n'existe pas");
      EXPECT_FALSE(fsys::exists(target));
    }
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(fsys::directory_iterator(documents), fsys::directory_iterator()),
              c.exists ? 1 : 0);
    ASSERT_EQ(r.events.received.size(), 1u);
    EXPECT_EQ(r.events.received[0].find(R"("content":"")") != std::string::npos, c.taken_out);
  }
}

}  // namespace
}  // namespace korvel
