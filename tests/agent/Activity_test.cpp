// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The agent's activity journal: korvel-deviced records the gateway's calls, and
// `korvel-deviced --activity` prints them, as text or JSON lines, while the agent runs.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "AgentHome.h"
#include "base/JSONValue.h"
#include "journal/ActivityDatabase.h"
#include "platform/DataDirectory.h"
#include "support/TestGateway.h"

namespace korvel {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Drives a real agent through a test gateway, then reads its journal back with a second
// korvel-deviced process and checks the printed lines, the filters and the exit codes. The agent
// writes the journal on its own time, so the first read polls until the last call shows up; later
// reads rely on the journal being complete by then. The remaining tests cover a home without a
// journal and a journal path that cannot be written.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Gives the local calendar date, as the text lines of the journal do, in the form --since and
// --until take: Day(0) is today, Day(-1) yesterday.
std::string Day(int days_from_today) {
  const std::time_t when = std::time(nullptr) + days_from_today * 24 * 60 * 60;
  std::tm local{};
  ::localtime_r(&when, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

class AgentActivity : public AgentHome {
 protected:
  // Runs `korvel-deviced --activity ARGS` beside the agent until its output holds `expected`
  // (the agent writes its journal a moment after each call).
  std::string ActivityOutput(std::vector<std::string> args, const std::string& expected = {}) {
    args.insert(args.begin(), "--activity");
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Runs at least once, so last_status_ is set on return. An empty `expected` is found at
    // position 0 of whatever was printed, which makes a call without it a single run. With a text
    // that does not come, the last output is returned after the deadline and the caller's own
    // checks fail on it.
    do {
      last_status_ = RunBeside(args, output);
      if (output.find(expected) != std::string::npos) break;
      std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return output;
  }
  // Exit code of the latest run made by ActivityOutput; direct calls of RunBeside leave it alone.
  int last_status_ = -1;
};

TEST_F(AgentActivity, PrintsTheJournalAsTextAndJsonLinesWithItsFiltersWhileTheAgentRuns) {
  test::TestGateway gateway;
  SaveAccount();
  const fs::path documents = root_ / "home" / "Documents";
  std::ofstream(documents / "note.txt") << "bonjour";
  Start({GatewayOption(gateway)});
  auto device = gateway->WaitForDevice(30s);
  ASSERT_NE(device, nullptr) << Errors();
  // The order matters: the journal lines below are checked by index, these four calls at 2 to 5,
  // after the connection and the login.
  for (const auto& [name, params] : std::vector<std::pair<std::string, std::string>>{
           {"filesystem.dir.read", R"({"library":"documents","file":""})"},
           {"filesystem.file.read", R"({"library":"documents","file":"note.txt"})"},
           {"filesystem.file.rename",
            R"({"library":"documents","file":"note.txt","name":"lettre.txt"})"},
           {"filesystem.file.write", R"({"library":"root","file":"C:\\etc\\passwd","content":""})"},
       }) {
    device->CallAndWait(name, params);
  }

  const std::string docs = documents.string();
  // Waiting for the last call's name is enough for the earlier ones, as the lines come in call
  // order.
  const std::string text = ActivityOutput({}, "filesystem.file.write");
  EXPECT_EQ(last_status_, 0);
  const std::vector<std::string> lines = Lines(text);
  // Connection, login and four calls make six; the assertion also guards the indexing that
  // follows.
  ASSERT_EQ(lines.size(), 6u) << text;
  EXPECT_NE(lines[0].find("  connexion  localhost:"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("  device.login  localhost:"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("  filesystem.dir.read  [documents]  " + docs + "  "), std::string::npos)
      << lines[2];
  // The size is that of the text written above: "bonjour" is 7 bytes.
  EXPECT_NE(lines[3].find("  filesystem.file.read  [documents]  " + docs + "/note.txt  7 octets"),
            std::string::npos)
      << lines[3];
  EXPECT_NE(lines[4].find("  filesystem.file.rename  [documents]  " + docs + "/note.txt -> " +
                          docs + "/lettre.txt  "),
            std::string::npos)
      << lines[4];
  // The path was sent as C:\etc\passwd; the journal shows it without the drive and with forward
  // slashes.
  EXPECT_NE(lines[5].find("  filesystem.file.write  [root]  /etc/passwd  "), std::string::npos)
      << lines[5];
  // A refused call is recorded too, with its error on the same line.
  EXPECT_NE(lines[5].find("  échec : Exception [EWSCFileSystemException] : fonction disponible "
                          "seulement dans les bibliothèques"),
            std::string::npos)
      << lines[5];
  // Each line begins with its local date and time.
  EXPECT_EQ(lines[2].rfind(Day(0) + " ", 0), 0u) << lines[2];

  // JSON lines, one kind.
  const std::vector<std::string> json = Lines(ActivityOutput({"--json", "--kind", "renommages"}));
  // A single rename was made, so a second line would mean the kind filter lets other calls
  // through.
  ASSERT_EQ(json.size(), 1u);
  const std::optional<JSONValue> rename = JSONValue::Parse(json[0]);
  ASSERT_TRUE(rename) << json[0];
  EXPECT_EQ(rename->Find("call")->Text(), "filesystem.file.rename");
  EXPECT_EQ(rename->Find("kind")->Text(), "renommages");
  EXPECT_EQ(rename->Find("library")->Text(), "documents");
  EXPECT_EQ(rename->Find("path")->Text(), docs + "/note.txt");
  EXPECT_EQ(rename->Find("target")->Text(), docs + "/lettre.txt");
  // A rename has no byte count, yet the key is there with a null value, so readers find the same
  // field on this line.
  EXPECT_EQ(rename->Find("bytes")->Type(), JSONType::Null);
  EXPECT_EQ(rename->Find("success")->Type(), JSONType::True);
  EXPECT_EQ(rename->Find("time")->Text().rfind("20", 0), 0u);
  // JSON times end in Z, so they are in UTC, unlike the local time of the text lines.
  EXPECT_EQ(rename->Find("time")->Text().back(), 'Z');

  // Counts out of the six lines: one refused write, two reads, two lines for the connection and
  // login. A filter that matches nothing still gives 1 in text, the message itself, but 0 in JSON.
  // The second row also covers the joined form --kind=lectures.
  const struct {
    std::vector<std::string> args;
    std::size_t lines;
  } filters[] = {
      {{"--kind", "refus"}, 1},
      {{"--kind=lectures"}, 2},
      {{"--kind", "connexions"}, 2},
      {{"--since", Day(0)}, 6},
      {{"--since", Day(1)}, 1},  // "Aucune activité ne correspond à ces critères."
      {{"--until", Day(-1)}, 1},
      {{"--since", Day(-1), "--until", Day(0), "--json"}, 6},
      {{"--until", Day(-1), "--json"}, 0},
  };
  for (const auto& f : filters) {
    const std::string output = ActivityOutput(f.args);
    // Finding nothing is not a failure: the exit code stays 0.
    EXPECT_EQ(last_status_, 0);
    EXPECT_EQ(Lines(output).size(), f.lines) << testing::PrintToString(f.args) << "\n" << output;
  }
  EXPECT_EQ(ActivityOutput({"--since", Day(1)}), "Aucune activité ne correspond à ces critères.\n");

  // What it cannot take is a usage error.
  for (const std::vector<std::string>& wrong : {std::vector<std::string>{"--kind", "tout"},
                                                {"--since", "2026-13-01"},
                                                {"--since", "hier"},
                                                {"--until", "2026-01-01 25:00"}}) {
    // Without an expected text this is one run, so a usage error is not retried until the
    // deadline.
    ActivityOutput(wrong);
    EXPECT_EQ(last_status_, 2) << testing::PrintToString(wrong);
  }
  std::string output;
  // The output format and the filters belong to --activity: alone, or beside --status, they are
  // refused.
  EXPECT_EQ(RunBeside({"--json"}, output), 2);
  EXPECT_EQ(RunBeside({"--status", "--kind", "refus"}, output), 2);

  ::kill(pid_, SIGTERM);
  // The exit must come first: the disconnection is recorded while the agent stops, and the read
  // below then runs with no agent alive.
  EXPECT_EQ(Wait(), 0);
  const std::string after = ActivityOutput({"--kind", "connexions"});
  EXPECT_NE(after.find("  déconnexion  localhost:"), std::string::npos) << after;
  // The agent closed the link in order before it ended.
  EXPECT_NE(after.find("Disconnect Code : 1000"), std::string::npos) << after;
}

TEST_F(AgentActivity, AnEmptyJournalSaysSo) {
  std::string output;
  // No agent was started in this fresh home, so the reader has to cope with a journal that does
  // not exist yet.
  EXPECT_EQ(RunBeside({"--activity"}, output), 0);
  EXPECT_EQ(output, "Aucune activité enregistrée.\n");
  EXPECT_EQ(RunBeside({"--activity", "--json"}, output), 0);
  // The message is for people; JSON readers get no line at all.
  EXPECT_EQ(output, "");
}

// A journal that cannot be written: the agent says so in its log and answers the calls all the
// same.
TEST_F(AgentActivity, WithoutAJournalTheAgentGoesOnAndSaysSo) {
  test::TestGateway gateway;
  SaveAccount();
  // Creates the parent folders as well, so what stands in the way is the folder at the journal's
  // own path.
  fs::create_directories(journal::JournalPath(DataDirectory()));  // a folder in its place
  std::ofstream(root_ / "home" / "Documents" / "note.txt") << "bonjour";
  Start({GatewayOption(gateway)});
  auto device = gateway->WaitForDevice(30s);
  ASSERT_NE(device, nullptr) << Errors();
  const std::string answer =
      device->CallAndWait("filesystem.file.read", R"({"library":"documents","file":"note.txt"})");
  EXPECT_NE(answer.find(R"("success":true)"), std::string::npos) << answer;
  ::kill(pid_, SIGTERM);
  EXPECT_EQ(Wait(), 0);
  // Read after the exit, when the agent can add nothing more to its log.
  const std::string log = Errors();
  EXPECT_NE(log.find("Journal d'activité indisponible : impossible d'écrire dans " +
                     (root_ / "config" / "Ostrana" / "Korvel_Device").string()),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("le programme continue sans journal"), std::string::npos) << log;
}

}  // namespace
}  // namespace korvel
