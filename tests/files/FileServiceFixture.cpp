// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FileServiceFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/JsonAccess.h"
#include "support/RecordingTransport.h"

namespace korvel::test {

namespace fsys = std::filesystem;

// Builds a throwaway folder tree for a test and talks to a GatewayClient in JSON, as the gateway
// would. Call composes a message, Deliver hands it to the client and runs the main thread until no
// call is in progress, and Call then parses the newest text in sent_, which the recording
// transport fills. The client works with main_, sent_ and the test's environment, so SetUp makes
// it last and TearDown destroys it first.
std::string Answer::ResultText() const {
  const JSONValue* result = Result();
  return result == nullptr ? "(none)" : ToASCIIJSON(*result);
}

std::string Quoted(std::string_view text) {
  std::string literal;
  WriteASCIIString(text, literal);
  return literal;
}

std::string InAnswer(std::string_view text) {
  const std::string quoted = Quoted(text);
  // The literal has at least its two quotes, so the length cannot underflow: a"b is quoted as
  // "a\"b" and comes out as a\"b.
  return quoted.substr(1, quoted.size() - 2);
}

std::string Params(std::initializer_list<std::pair<std::string_view, std::string_view>> members) {
  std::string text = "{";
  for (const auto& [name, value] : members) {
    if (text.size() > 1) text += ',';
    WriteASCIIString(name, text);
    text += ':';
    WriteASCIIString(value, text);
  }
  return text + "}";
}

fsys::path FileServiceTest::MakeRoot() {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/korvel-files-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return {};
  return pattern;
}

void FileServiceTest::SetUp() {
  root_ = MakeRoot();
  // With an empty root, Home() would be the relative path "home" and the folders would land in the
  // working directory.
  ASSERT_FALSE(root_.empty());
  for (const char* name : {"Documents", "Pictures", "Music", "Videos", "Downloads", ".config"}) {
    fsys::create_directories(Home() / name);
  }
  fsys::create_directories(Outside() / "inner");
  WriteFile(Outside() / "keep.txt", "outside");
  WriteFile(Outside() / "inner" / "deep.txt", "deep");
  WriteFile(Home() / "secret.txt", "home");

  home_.emplace(Home());
  const char* zone = std::getenv("TZ");
  // Copied, because setenv may invalidate the pointer; it stays empty when TZ was unset, so that
  // TearDown knows to unset it again.
  if (zone != nullptr) saved_zone_ = zone;
  // Two hours east of UTC all year: local times are exact.
  setenv("TZ", "UTC-2", 1);
  tzset();

  RestartClient();
}

void FileServiceTest::RestartClient() {
  // The old client goes before the new one is built, so the two never share main_ and sent_.
  // Answers, logs and call numbers carry on.
  client_.reset();
  client_ = std::make_unique<GatewayClient>(main_, RecordingTransport(sent_));
  client_->OnLog = [this](GatewayClient&, const std::string& text) { logs_.push_back(text); };
}

void FileServiceTest::TearDown() {
  client_.reset();
  home_.reset();
  if (saved_zone_) {
    setenv("TZ", saved_zone_->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  std::error_code ignored;
  fsys::remove_all(root_, ignored);
}

Answer FileServiceTest::Call(std::string_view name, std::string_view params_json) {
  const std::size_t before = sent_.size();
  std::string message = "{\"call\":";
  WriteASCIIString(name, message);
  message += ",\"callId\":" + std::to_string(++call_id_);
  // Inserted as it is, so a test can also send params that are no object; an empty text leaves the
  // member out.
  if (!params_json.empty()) message += ",\"params\":" + std::string(params_json);
  message += "}";
  Deliver(std::move(message));
  EXPECT_EQ(sent_.size(), before + 1) << "one answer per call";
  Answer answer;
  // The parsed value points into its text, so the answer owns a copy at a fixed address, valid
  // even when sent_ grows or the Answer is copied.
  answer.text = std::make_shared<const std::string>(sent_.empty() ? "" : sent_.back());
  std::optional<JSONValue> json = JSONValue::Parse(*answer.text);
  EXPECT_TRUE(json.has_value()) << *answer.text;
  if (json) answer.json = std::move(*json);
  EXPECT_EQ(GetValueStr(&answer.json, "callId", "", false), std::to_string(call_id_));
  EXPECT_EQ(GetValueStr(&answer.json, "answer", "", false), name);
  return answer;
}

void FileServiceTest::Deliver(std::string message) {
  client_->HandleMessage(std::move(message));
  EXPECT_TRUE(main_.RunUntil([this] { return !client_->HasCallsInProgress(); }));
}

std::string FileServiceTest::Wire(const fsys::path& native) {
  std::string text = "C:" + native.string();
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

void FileServiceTest::WriteFile(const fsys::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  ASSERT_TRUE(out.good()) << path;
}

std::string FileServiceTest::ReadFile(const fsys::path& path) {
  // A file that cannot be opened reads as the empty text, just like an empty file.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void FileServiceTest::MakeReadOnly(const fsys::path& path) {
  fsys::permissions(path,
                    fsys::perms::owner_write | fsys::perms::group_write | fsys::perms::others_write,
                    fsys::perm_options::remove);
}

std::vector<std::string> FileServiceTest::Snapshot(const fsys::path& folder) {
  std::vector<std::string> items;
  // A missing folder gives an empty list, where the iterator would throw.
  if (!fsys::exists(fsys::symlink_status(folder))) return items;
  for (auto it = fsys::recursive_directory_iterator(folder); it != fsys::end(it); ++it) {
    const fsys::path& path = it->path();
    struct stat st {};
    lstat(path.c_str(), &st);
    std::string item = path.lexically_relative(folder).string() +
                       " mode=" + std::to_string(st.st_mode) + " ino=" + std::to_string(st.st_ino);
    if (S_ISREG(st.st_mode)) item += " content=" + ReadFile(path);
    if (S_ISLNK(st.st_mode)) item += " link=" + fsys::read_symlink(path).string();
    items.push_back(item);
  }
  // Directory order is unspecified; sorting lets two snapshots be compared with ==.
  std::sort(items.begin(), items.end());
  return items;
}

}  // namespace korvel::test
