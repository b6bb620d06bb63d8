// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The bound on messages over a real connection to the test gateway: a message past it is
// answered with the bound's failure, with the call's number and name wherever they stood, and
// the connection goes on; a content that goes to disk as it arrives (file.write, dir.mkfile)
// is not bounded.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "base/Base64.h"
#include "base/JsonAccess.h"
#include "protocol/Dispatcher.h"
#include "protocol/MessageReader.h"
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

constexpr std::size_t kBound = MessageReader::kMaxText;

std::string ReadAll(const fsys::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// `size` random bytes, and their base64 as the wire carries it.
struct Content {
  std::string bytes;
  std::string wire;
  explicit Content(std::size_t size) : bytes(size, '\0') {
    std::mt19937_64 rng(size);
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
      const std::uint64_t v = rng();
      std::memcpy(bytes.data() + i, &v, 8);
    }
    AppendBase64JSON(bytes, wire);
  }
};

// A client connected to the test gateway, with a home of the test's own whose Documents
// folder is the "documents" library.
class MessageBound : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvel-bound-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fsys::create_directories(Documents());
    home_.emplace(root_);
    client_ = gateway_.MakeClient(main_);
    events_.emplace(*client_);
    client_->SetActive(true);
    ASSERT_TRUE(Spin([&] { return gateway_->AcceptedLogins() > 0; }));
    ASSERT_TRUE(Spin([&] { return events_->Count("Action Connected") > 0; }));
    device_ = gateway_->WaitForDevice();
    ASSERT_TRUE(device_);
  }
  void TearDown() override {
    events_.reset();
    client_.reset();
    home_.reset();
    fsys::remove_all(root_);
  }

  fsys::path Documents() const { return root_ / "Documents"; }

  bool Spin(const std::function<bool()>& done, std::chrono::milliseconds timeout = 120s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!main_.RunUntil(done, 20ms)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
    }
    return true;
  }

  // The answer to a call of the gateway's, as text; empty when none came.
  std::string Call(const std::string& name, const std::string& params) {
    const auto answer = device_->Call(name, params);
    if (!Spin([&] { return answer.wait_for(0s) == std::future_status::ready; })) return {};
    try {
      return answer.get();
    } catch (const std::exception&) {
      return {};
    }
  }

  static std::string Failed(const std::string& answer, const std::string& name,
                            std::optional<JSONValue> results = std::nullopt) {
    const auto json = JSONValue::Parse(answer);
    const std::string id = json ? GetValueStr(&*json, "callId", "", false) : "";
    return AnswerText(std::atoi(id.c_str()), name, false, OversizedFailure(), std::move(results));
  }

  // The connection that logged in first still serves calls: nothing was cut.
  void ExpectTheConnectionGoesOn() {
    const std::string next = Call("filesystem.dir.file_exists",
                                  R"({"library":"documents","file":"","name":"none.txt"})");
    EXPECT_NE(next.find(R"("results":false)"), std::string::npos) << next;
    EXPECT_EQ(gateway_->AcceptedLogins(), 1u);
    EXPECT_EQ(events_->Count("Disconnect"), 0u);
  }

  fsys::path root_;
  std::optional<test::ScopedHome> home_;
  ManualMainThread main_;
  TestGateway gateway_;
  std::unique_ptr<GatewayClient> client_;
  std::optional<ClientEvents> events_;
  std::shared_ptr<gateway::DeviceLink> device_;
};

TEST_F(MessageBound, ACallPastTheBoundIsAnsweredWithItsFailureAndTheConnectionGoesOn) {
  const std::string note(kBound, 'n');
  const std::string answer =
      Call("filesystem.dir.read", R"({"library":"documents","file":"","note":")" + note + "\"}");
  // The failure a listing gives, with its empty results.
  EXPECT_EQ(answer, Failed(answer, "filesystem.dir.read", JSONValue::Object()));
  ASSERT_FALSE(events_->received.empty());
  EXPECT_EQ(events_->received.back().rfind("(message trop volumineux, non conserv", 0), 0u)
      << events_->received.back().substr(0, 200);
  ExpectTheConnectionGoesOn();
}

// The call's number and name are found wherever they stand; a message that has none is
// answered as one whose call cannot be read. A call read up to a long content that it does
// not take is answered without being run: it must not act on part of its params.
TEST_F(MessageBound, TheCallIsFoundAfterItsLongMember) {
  const std::string note(kBound, 'n');
  fsys::create_directory(Documents() / "keep");
  const struct {
    std::string text;
    std::string answer;
  } cases[] = {
      {R"({"call":"filesystem.dir.delete","callId":77,"params":{"library":"documents",)"
       R"("file":"keep","content":")" +
           std::string(kBound, 'A') + R"("}})",
       AnswerText(77, "filesystem.dir.delete", false, OversizedFailure())},
      {R"({"params":{"library":"documents","file":"a.txt","note":")" + note +
           R"("},"callId":4242,"call":"filesystem.file.size"})",
       AnswerText(4242, "filesystem.file.size", false, OversizedFailure())},
      {R"([")" + note + R"("])", AnswerText(0, "", false, OversizedFailure())},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    device_->SendText(cases[i].text);
    ASSERT_TRUE(Spin([&] { return device_->ReceivedCount() > i; }));
    EXPECT_EQ(device_->Received(i), cases[i].answer);
  }
  EXPECT_TRUE(fsys::is_directory(Documents() / "keep"));
  ExpectTheConnectionGoesOn();
}

// A file.write whose content could not go to disk as it arrived, past the bound: refused as a
// whole call is, or else failed with the bound, the file left as it was.
TEST_F(MessageBound, AFileWritePastTheBoundIsRefusedAsAWholeOneOrFailsWithTheBound) {
  const Content content(kBound / 4 * 3 + 3);
  std::string bare = content.wire;
  bare.erase(std::remove(bare.begin(), bare.end(), '\\'), bare.end());
  std::ofstream(Documents() / "old.txt") << "old";
  const struct {
    const char* file;
    const std::string& wire;
    std::string message;
  } cases[] = {
      {"absent.bin", content.wire, "Exception [EWSCFileSystemException] : Le fichier n'existe pas"},
      {"old.txt", bare, OversizedFailure()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string answer =
        Call("filesystem.file.write", R"({"library":"documents","file":")" + std::string(c.file) +
                                          R"(","content":")" + c.wire + "\"}");
    const auto json = JSONValue::Parse(answer);
    ASSERT_TRUE(json) << answer.substr(0, 300);
    EXPECT_EQ(json->Find("results")->Find("message")->Text(), c.message);
  }
  EXPECT_EQ(ReadAll(Documents() / "old.txt"), "old");
  EXPECT_EQ(std::distance(fsys::directory_iterator(Documents()), fsys::directory_iterator()), 1);
  ExpectTheConnectionGoesOn();
}

// dir.mkfile's content goes to disk as it arrives, past the bound too, with the answers of a
// whole call.
TEST_F(MessageBound, DirMkfileReceivesItsContentToDisk) {
  const Content content(kBound / 4 * 3 + 4096);
  fsys::create_directory(Documents() / "d");
  const auto mkfile = [&](const std::string& name, const std::string& folder = "",
                          const std::string& wire = "") {
    return Call("filesystem.dir.mkfile", R"({"library":"documents","file":")" + folder +
                                             R"(","name":")" + name + R"(","content":")" +
                                             (wire.empty() ? content.wire : wire) + "\"}");
  };
  std::string documents = "C:" + Documents().string();
  std::replace(documents.begin(), documents.end(), '/', '\\');

  const std::string made = mkfile("made.bin");
  EXPECT_NE(made.find(R"("success":true,"message":"","results":true)"), std::string::npos)
      << made.substr(0, 300);
  EXPECT_TRUE(ReadAll(Documents() / "made.bin") == content.bytes);
  ASSERT_FALSE(events_->received.empty());
  EXPECT_NE(events_->received.back().find(R"("content":"")"), std::string::npos);
  ASSERT_FALSE(events_->logs.empty());
  EXPECT_EQ(events_->logs.back(), "TFile.Create(" + documents + "\\made.bin)");

  // Refused as a whole call is, whether its content went to disk or not; one that would be
  // made, whose content could not go to disk (a slash left bare), fails with the bound.
  std::string bare = content.wire;
  bare.erase(std::remove(bare.begin(), bare.end(), '\\'), bare.end());
  const std::string exists =
      "Exception [EWSCFileSystemException] : Le fichier existe d\xC3\xA9j\xC3\xA0";
  const std::string taken =
      "Exception [EInOutError] : Un fichier ou un r\xC3\xA9pertoire de ce nom existe "
      "d\xC3\xA9j\xC3\xA0";
  const std::string missing = "Exception [EInOutError] : Fichier ou r\xC3\xA9pertoire introuvable";
  const std::string bound = OversizedFailure();
  const struct {
    const char* name;
    const char* folder;
    const std::string& wire;
    const std::string& message;
  } refused[] = {
      {"made.bin", "", content.wire, exists},
      {"d", "", content.wire, taken},
      {"x.bin", "nowhere", content.wire, missing},
      {"bare.bin", "", bare, bound},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    const std::string answer = mkfile(r.name, r.folder, r.wire);
    const auto json = JSONValue::Parse(answer);
    ASSERT_TRUE(json) << answer.substr(0, 300);
    EXPECT_EQ(json->Find("results")->Find("message")->Text(), r.message);
  }
  EXPECT_EQ(events_->logs.back().find("bare.bin"), std::string::npos) << events_->logs.back();
  // Nothing is left beside the files of the test.
  std::vector<std::string> names;
  for (const auto& e : fsys::directory_iterator(Documents())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"d", "made.bin"}));
  EXPECT_TRUE(fsys::is_empty(Documents() / "d"));
  ExpectTheConnectionGoesOn();
}

}  // namespace
}  // namespace korvel
