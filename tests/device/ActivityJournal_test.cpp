// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The activity journal as the client keeps it, over a real connection to the test gateway and
// on real files in a temporary home: every call with its fields, across a restart, and never a
// file's content.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "base/Base64.h"
#include "journal/ActivityDatabase.h"
#include "journal/ActivityQuery.h"
#include "platform/DataDirectory.h"
#include "support/FileText.h"
#include "support/ManualMainThread.h"
#include "support/ScopedHome.h"
#include "support/TestGateway.h"

namespace korvel::test {
namespace {

namespace fsys = std::filesystem;
using journal::ActivityEntry;
using namespace std::chrono_literals;

// Both markers are texts that nothing else would put in the journal, so finding one there means
// that content leaked. This one is stored in a.txt and read; the other is sent in write requests.
constexpr char kReadMarker[] = "KORVEL-READ-MARKER-7f3a";
constexpr char kWriteMarker[] = "KORVEL-WRITE-MARKER-91c2";

std::string Base64Of(std::string_view text) {
  std::string out;
  AppendBase64JSON(text, out);
  return out;
}

class ActivityJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() writes the final name over the X characters, so this has to be an array of its own
    // and not a pointer to a literal.
    char pattern[] = "/tmp/korvel-activity-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    fsys::create_directories(Documents());
    // The home is switched before DataDirectory() is asked for, so the journal lands in the
    // temporary folder and not in that of the user who runs the tests.
    home_.emplace(root_);
    ForceDirectories(DataDirectory());
  }
  void TearDown() override {
    // The client goes first, while the home and the journal's folder are still there for it. The
    // files are removed last, and an error in doing so is ignored.
    client_.reset();
    home_.reset();
    std::error_code ignored;
    fsys::remove_all(root_, ignored);
  }

  fsys::path Documents() const { return root_ / "Documents"; }

  // Runs the client until `done` holds, which other threads may make true between its tasks.
  bool Spin(const std::function<bool()>& done, std::chrono::seconds timeout = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The main thread runs in slices of 20 ms. A condition that the gateway's threads make true is
    // thus noticed even when no task arrives to wake the client.
    while (!main_.RunUntil(done, 20ms)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
    }
    return true;
  }

  // A client of the gateway that keeps the journal, logged in.
  void Connect() {
    client_ = gateway_.MakeClient(main_);
    client_->OnJournalNotice = [this](GatewayClient&, const std::string& text) {
      notices_.push_back(text);
    };
    // The journal is set up before the client becomes active, so the connection and the login are
    // themselves recorded.
    client_->KeepActivityJournal(DataDirectory(), {});
    // The count is taken before activation. A test that connects twice then waits for a new login
    // and is not satisfied by the first one.
    const std::size_t logins = gateway_->AcceptedLogins();
    client_->SetActive(true);
    ASSERT_TRUE(Spin([&] { return gateway_->AcceptedLogins() > logins; }));
    device_ = gateway_->WaitForDevice();
    ASSERT_NE(device_, nullptr);
  }

  // Sends the calls one after another without waiting, and runs the client until every one is
  // answered; the answers in order.
  std::vector<std::string> CallAll(const std::vector<std::pair<std::string, std::string>>& calls) {
    // The list has its full size from the start, so each callback writes to its own slot and
    // nothing moves. The counter goes up only after the slot is filled, so once it reaches the
    // total every answer is readable.
    std::vector<std::string> answers(calls.size());
    std::atomic<std::size_t> answered = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      device_->CallThen(calls[i].first, calls[i].second,
                        [&answers, &answered, i](std::optional<std::string> answer) {
                          answers[i] = answer.value_or("(none)");
                          ++answered;
                        });
    }
    EXPECT_TRUE(Spin([&] { return answered == calls.size(); }, 120s));
    return answers;
  }

  std::vector<ActivityEntry> Journal(const std::string& prefix = "filesystem.") {
    // Entries may still be waiting in the client, so they are flushed before a separate reader
    // opens the database. An empty prefix lets every entry through, those of the link included.
    client_->FlushActivityJournal();
    journal::ActivityReader reader(journal::JournalPath(DataDirectory()));
    std::vector<ActivityEntry> entries;
    reader.ForEach({}, false, [&](const ActivityEntry& e) {
      if (e.call.starts_with(prefix)) entries.push_back(e);
      return true;
    });
    return entries;
  }

  // The home is optional because it can only be built once SetUp() knows the folder's name. The
  // notices gather over all the clients of a test, not just the current one.
  fsys::path root_;
  std::optional<ScopedHome> home_;
  TestGateway gateway_;
  ManualMainThread main_;
  std::unique_ptr<GatewayClient> client_;
  std::shared_ptr<gateway::DeviceLink> device_;
  std::vector<std::string> notices_;
};

TEST_F(ActivityJournalTest, TenThousandMixedCallsAreAllListedInOrderAfterARestart) {
  std::ofstream(Documents() / "a.txt") << kReadMarker;
  fsys::create_directories(Documents() / "dossier");
  std::ofstream(Documents() / "dossier" / "petit.txt") << "x";
  const std::string docs = Documents().string();
  struct Expected {
    std::string call, path, target;
    bool success;
    std::string message;
    std::optional<std::int64_t> bytes;
  };
  // The two lists grow in step: whatever adds a call also adds its expected entry at the same
  // index, which the comparison after the restart relies on.
  std::vector<std::pair<std::string, std::string>> calls;
  std::vector<Expected> expected;
  const std::string content = Base64Of(kWriteMarker);
  const std::int64_t marker_size = static_cast<std::int64_t>(std::strlen(kWriteMarker));
  const std::int64_t read_size = static_cast<std::int64_t>(std::strlen(kReadMarker));
  bool renamed = false;
  // One round of the eight cases makes nine calls, since the rename case adds two. 1111 rounds
  // give 9999, and the first case of the next one reaches 10000. The resize after the loop would
  // trim an excess if the mix were changed.
  for (int i = 0; calls.size() < 10000; ++i) {
    switch (i % 8) {
      case 0:
        calls.emplace_back("filesystem.file.size", R"({"library":"documents","file":"a.txt"})");
        expected.push_back({"filesystem.file.size", docs + "/a.txt", "", true, "", {}});
        break;
      case 1:
        calls.emplace_back("filesystem.dir.file_exists",
                           R"({"library":"documents","file":"dossier","name":"petit.txt"})");
        expected.push_back(
            {"filesystem.dir.file_exists", docs + "/dossier/petit.txt", "", true, "", {}});
        break;
      case 2:
        calls.emplace_back("filesystem.dir.read", R"({"library":"documents","file":"dossier"})");
        expected.push_back({"filesystem.dir.read", docs + "/dossier", "", true, "", {}});
        break;
      case 3:
        calls.emplace_back("filesystem.file.read", R"({"library":"documents","file":"a.txt"})");
        // Only reads and writes that succeed carry a byte count, and it is that of the content
        // itself: 23 for this marker, not the 32 characters of its Base64 form.
        expected.push_back({"filesystem.file.read", docs + "/a.txt", "", true, "", read_size});
        break;
      case 4:
        // The request separates folders with a backslash, doubled for JSON, while the journal must
        // show the local path with slashes.
        calls.emplace_back(
            "filesystem.file.write",
            R"({"library":"documents","file":"dossier\\petit.txt","content":")" + content + "\"}");
        expected.push_back(
            {"filesystem.file.write", docs + "/dossier/petit.txt", "", true, "", marker_size});
        break;
      // The file goes to b.txt and back in two calls. The later calls on a.txt succeed only if the
      // client carries out calls in the order they were sent.
      case 5: {
        const char* from = renamed ? "b.txt" : "a.txt";
        const char* to = renamed ? "a.txt" : "b.txt";
        renamed = !renamed;
        calls.emplace_back("filesystem.file.rename",
                           std::string(R"({"library":"documents","file":")") + from +
                               R"(","name":")" + to + "\"}");
        expected.push_back(
            {"filesystem.file.rename", docs + "/" + from, docs + "/" + to, true, "", {}});
        // The reads and sizes that follow name a.txt: it comes back at the next rename.
        if (renamed) {
          calls.emplace_back("filesystem.file.rename",
                             R"({"library":"documents","file":"b.txt","name":"a.txt"})");
          expected.push_back(
              {"filesystem.file.rename", docs + "/b.txt", docs + "/a.txt", true, "", {}});
          renamed = false;
        }
        break;
      }
      case 6:
        // Refused: nothing changes in the root library.
        calls.emplace_back("filesystem.dir.mkdir",
                           R"({"library":"root","file":"C:\\tmp","name":"x","recursive":false})");
        // A refused call is recorded with the path it was aimed at: "C:\\tmp" and the name "x"
        // become /tmp/x.
        expected.push_back({"filesystem.dir.mkdir",
                            "/tmp/x",
                            "",
                            false,
                            "Exception [EWSCFileSystemException] : fonction disponible seulement "
                            "dans les bibliothèques",
                            {}});
        break;
      case 7:
        calls.emplace_back("filesystem.file.read",
                           R"({"library":"documents","file":"absent.txt"})");
        expected.push_back({"filesystem.file.read",
                            docs + "/absent.txt",
                            "",
                            false,
                            "Exception [EWSCFileSystemException] : Le fichier n'existe pas",
                            {}});
        break;
    }
  }
  calls.resize(10000);
  expected.resize(10000);

  Connect();
  const std::vector<std::string> answers = CallAll(calls);
  ASSERT_EQ(answers.size(), 10000u);
  // Call 3 is the first file read. Its answer must hold the content, otherwise the search for
  // leaks at the end would prove nothing.
  EXPECT_NE(answers[3].find(Base64Of(kReadMarker)), std::string::npos) << answers[3];

  // The program ends and starts again.
  client_.reset();
  Connect();
  const std::vector<ActivityEntry> all = Journal();
  ASSERT_EQ(all.size(), 10000u);
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(i);
    const ActivityEntry& e = all[i];
    const Expected& x = expected[i];
    ASSERT_EQ(e.call, x.call);
    // Only the refused mkdir requests contain "root", so the expected library can be taken from
    // the request text.
    EXPECT_EQ(e.library, calls[i].second.find("root") != std::string::npos ? "root" : "documents");
    EXPECT_EQ(e.path, x.path);
    EXPECT_EQ(e.target, x.target);
    EXPECT_EQ(e.success, x.success) << answers[i];
    EXPECT_EQ(e.message, x.message);
    EXPECT_EQ(e.bytes, x.bytes);
    EXPECT_GT(e.duration_us, 0);
    if (i > 0) {
      // Identifiers must rise strictly, whereas two calls may fall within the same millisecond.
      EXPECT_GT(e.id, all[i - 1].id);
      EXPECT_GE(e.time_ms, all[i - 1].time_ms);
    }
  }
  EXPECT_TRUE(notices_.empty()) << testing::PrintToString(notices_);

  // The link's own entries: both connections, their logins, and the end of the first.
  std::vector<std::string> link;
  // Call and message are joined by a space, so an entry without a message ends in one. The second
  // client is still connected at this point, which is why there is a single disconnection.
  for (const ActivityEntry& e : Journal("")) {
    if (!e.call.starts_with("filesystem.")) link.push_back(e.call + " " + e.message);
  }
  const std::vector<std::string> expected_link = {
      "connexion ", "device.login ", "déconnexion Fin du programme", "connexion ", "device.login "};
  EXPECT_EQ(link, expected_link);

  // No file content is in the journal's files, in any form.
  client_.reset();
  // SQLite's write-ahead log can hold recent data that is not yet in the main file, so it is
  // searched too when it exists. Both markers are looked for as plain text and in Base64, the form
  // in which they travel.
  for (const char* suffix : {"", "-wal"}) {
    const std::string path = journal::JournalPath(DataDirectory()) + suffix;
    if (!fsys::exists(path)) continue;
    const std::string bytes = ReadFile(path);
    for (const std::string& marker : {std::string(kReadMarker), std::string(kWriteMarker),
                                      Base64Of(kReadMarker), Base64Of(kWriteMarker)}) {
      EXPECT_EQ(bytes.find(marker), std::string::npos) << marker << " in " << path;
    }
  }
}

TEST_F(ActivityJournalTest, ADroppedLinkIsRecordedWithItsCode) {
  Connect();
  // The gateway cuts the link here, so the entry comes from a loss the client did not ask for.
  device_->Drop();
  // Each try flushes and reads the journal again, because the entry appears only once the client
  // has handled the loss. Waiting for a message that is not empty makes sure the reason was
  // recorded.
  ASSERT_TRUE(Spin([&] {
    for (const ActivityEntry& e : Journal(journal::kDisconnectionCall)) {
      if (!e.message.empty()) return true;
    }
    return false;
  }));
  const std::vector<ActivityEntry> ends = Journal(journal::kDisconnectionCall);
  ASSERT_EQ(ends.size(), 1u);
  // For entries of the link, the path field holds the host and port of the gateway instead of a
  // file.
  EXPECT_EQ(ends[0].path, "localhost:" + std::to_string(gateway_.Port()));
}

}  // namespace
}  // namespace korvel::test
