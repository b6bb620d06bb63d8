// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Sharing suspended: the connection stays, every filesystem.* call is refused and touches
// nothing, until the pause ends by itself or is ended.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "FileServiceFixture.h"
#include "base/JsonAccess.h"
#include "files/FileServiceCalls.h"

namespace korvel::test {
namespace {

namespace fsys = std::filesystem;
using Clock = files::SharingRules::Clock;

const std::string kPaused =
    "Exception [EWSCFileSystemException] : Partage suspendu sur cet ordinateur";

class Pause : public FileServiceTest {
 protected:
  void SetUp() override {
    FileServiceTest::SetUp();
    fsys::create_directories(Documents() / "d");
    WriteFile(Documents() / "a.txt", "a");
  }

  // The thirteen calls, each one that would change or read something.
  std::vector<Answer> EveryCall() {
    const std::pair<const char*, const char*> calls[] = {
        {"filesystem.dir.read", R"({"library":"documents","file":""})"},
        {"filesystem.dir.file_exists", R"({"library":"documents","file":"","name":"a.txt"})"},
        {"filesystem.file.isFile", R"({"library":"documents","file":"a.txt"})"},
        {"filesystem.file.read", R"({"library":"documents","file":"a.txt"})"},
        {"filesystem.file.size", R"({"library":"documents","file":"a.txt"})"},
        {"filesystem.file.write", R"({"library":"documents","file":"a.txt","content":"TkVX"})"},
        {"filesystem.dir.mkfile",
         R"({"library":"documents","file":"","name":"n.txt","content":"TkVX"})"},
        {"filesystem.dir.mkdir",
         R"({"library":"documents","file":"","name":"n","recursive":false})"},
        {"filesystem.dir.rename", R"({"library":"documents","file":"d","name":"e"})"},
        {"filesystem.file.rename", R"({"library":"documents","file":"a.txt","name":"b.txt"})"},
        {"filesystem.dir.unlink", R"({"library":"documents","file":"","name":"a.txt"})"},
        {"filesystem.file.delete", R"({"library":"documents","file":"a.txt"})"},
        {"filesystem.dir.delete", R"({"library":"documents","file":""})"},
    };
    std::vector<Answer> answers;
    for (const auto& [name, params] : calls) answers.push_back(Call(name, params));
    return answers;
  }

  files::SharingRules& Sharing() { return client_->Sharing(); }
};

TEST_F(Pause, EveryCallIsRefusedAndNothingIsTouched) {
  Sharing().Pause(Clock::now() + std::chrono::minutes(15));
  ASSERT_TRUE(Sharing().PausedUntil());
  const std::vector<std::string> before = Snapshot(Documents());
  logs_.clear();
  for (const Answer& answer : EveryCall()) {
    EXPECT_EQ(answer.Message(), kPaused) << *answer.text;
    EXPECT_FALSE(answer.Success());
  }
  EXPECT_EQ(Snapshot(Documents()), before);
  EXPECT_TRUE(logs_.empty());
  // A listing refused so still carries its empty object.
  EXPECT_EQ(Call("filesystem.dir.read", R"({"library":"root","file":""})").ResultText(), "{}");

  Sharing().Resume();
  EXPECT_FALSE(Sharing().PausedUntil());
  EXPECT_EQ(Call("filesystem.file.read", R"({"library":"documents","file":"a.txt"})").ResultText(),
            R"("YQ==")");
}

TEST_F(Pause, UntilResumedItHasNoEnd) {
  Sharing().Pause(std::nullopt);
  EXPECT_EQ(Sharing().PausedUntil(), Clock::time_point::max());
  EXPECT_EQ(Sharing().PausedUntil(Clock::now() + std::chrono::hours(24 * 365)),
            Clock::time_point::max());
  EXPECT_EQ(Call("filesystem.file.read", R"({"library":"documents","file":"a.txt"})").Message(),
            kPaused);
  Sharing().Resume();
  EXPECT_EQ(Call("filesystem.file.read", R"({"library":"documents","file":"a.txt"})").ResultText(),
            R"("YQ==")");
}

// A call that began while paused is answered as paused, even when the pause ends while it is on
// its way; the next one is served.
TEST_F(Pause, ItEndsByItself) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(400);
  Sharing().Pause(end);
  EXPECT_EQ(Sharing().PausedUntil(), std::chrono::time_point_cast<std::chrono::milliseconds>(end));
  EXPECT_FALSE(Sharing().PausedUntil(end));
  EXPECT_EQ(Call("filesystem.file.read", R"({"library":"documents","file":"a.txt"})").Message(),
            kPaused);
  std::this_thread::sleep_until(end + std::chrono::milliseconds(50));
  EXPECT_FALSE(Sharing().PausedUntil());
  EXPECT_EQ(Call("filesystem.file.read", R"({"library":"documents","file":"a.txt"})").ResultText(),
            R"("YQ==")");
}

// The content of a write that arrives while paused, or for a library shared read only, is not
// received beside its file: nothing is made in the library.
TEST_F(Pause, ContentArrivingWhilePausedIsNotReceivedIntoTheLibrary) {
  Router router;
  const auto sharing = std::make_shared<files::SharingRules>();
  files::RegisterCalls(router, std::make_shared<files::RemoteDeletions>(), sharing);
  const Route* route = router.Find("filesystem.file.write");
  ASSERT_NE(route, nullptr);
  const std::string text = Params({{"library", "documents"}, {"file", "a.txt"}});
  const std::optional<JSONValue> params = JSONValue::Parse(text);
  EXPECT_NE(route->open_content(&*params), nullptr);
  sharing->Pause(std::nullopt);
  EXPECT_EQ(route->open_content(&*params), nullptr);
  sharing->Resume();
  files::SharingChoices read_only;
  read_only.documents = files::Access::kReadOnly;
  sharing->SetChoices(read_only);
  EXPECT_EQ(route->open_content(&*params), nullptr);
  EXPECT_EQ(ReadFile(Documents() / "a.txt"), "a");
}

}  // namespace
}  // namespace korvel::test
