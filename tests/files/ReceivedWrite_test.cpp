// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// file.write whose content was received into a new file beside its destination while the
// message arrived: where that file goes, which file it becomes, and how a failure to receive
// it is answered.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "FileServiceFixture.h"
#include "base/JsonAccess.h"
#include "files/FileServiceCalls.h"
#include "protocol/ReceivedContent.h"

namespace korvel::test {
namespace {

namespace fsys = std::filesystem;

class ReceivedWrite : public FileServiceTest {
 protected:
  void SetUp() override {
    FileServiceTest::SetUp();
    files::RegisterCalls(router_, std::make_shared<files::RemoteDeletions>(),
                         std::make_shared<files::SharingRules>());
    route_ = router_.Find("filesystem.file.write");
    ASSERT_NE(route_, nullptr);
    ASSERT_TRUE(route_->open_content);
  }

  // What the route opens for a call's params (JSON text; empty for none).
  std::unique_ptr<FileBeside> OpenContent(std::string_view params_json) const {
    if (params_json.empty()) return route_->open_content(nullptr);
    const std::optional<JSONValue> params = JSONValue::Parse(params_json);
    EXPECT_TRUE(params) << params_json;
    return route_->open_content(&*params);
  }
  std::unique_ptr<FileBeside> OpenContent(std::string_view library, std::string_view file) const {
    return OpenContent(Params({{"library", library}, {"file", file}}));
  }

  // Runs file.write of a Documents file with its content received: "true", or the failure's
  // message.
  std::string Write(std::string_view file, ReceivedContent& content) const {
    const std::string text = Params({{"library", "documents"}, {"file", file}, {"content", ""}});
    const std::optional<JSONValue> params = JSONValue::Parse(text);
    CallRequest call;
    call.name = "filesystem.file.write";
    call.params = &*params;
    call.log = [](std::string) {};
    call.abandoned = [] { return false; };
    call.content = &content;
    try {
      const CallResult result = route_->handler(call);
      return result.success ? ToASCIIJSON(*result.results) : result.message;
    } catch (const std::exception& e) {
      return e.what();
    }
  }

  static ino_t InodeOf(const fsys::path& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_ino;
  }

  static std::vector<std::string> Names(const fsys::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fsys::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  Router router_;
  const Route* route_ = nullptr;
};

// More than one piece of the copy, ending inside a piece.
std::string NewBytes() {
  std::string bytes((2 << 20) + 12345, '\0');
  std::mt19937 rng(11);
  for (char& c : bytes) c = static_cast<char>(rng());
  return bytes;
}

TEST_F(ReceivedWrite, TheReceivedFileBecomesTheFileWhereANewFileTakesItsPlace) {
  enum class Becomes { Received, Old, Fresh };
  fsys::create_directories(Documents() / "sub");
  const struct {
    const char* file;
    const char* received_for;  // the file the content was received beside
    const char* hard_link;     // another name of the file, or null
    Becomes becomes;
  } cases[] = {
      {"plain.txt", "plain.txt", nullptr, Becomes::Received},
      {"shared.txt", "shared.txt", "shared-too.txt", Becomes::Old},
      {"moved.txt", "sub\\moved.txt", nullptr, Becomes::Fresh},
  };
  const std::string bytes = NewBytes();
  for (const auto& c : cases) {
    const fsys::path file = Documents() / c.file;
    WriteFile(file, "old content");
    WriteFile(Documents() / "sub" / c.file, "beside");
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    if (c.hard_link != nullptr) fsys::create_hard_link(file, Documents() / c.hard_link);
    const std::vector<std::string> names = Names(Documents());
    const ino_t old_inode = InodeOf(file);

    ReceivedContent content(OpenContent("documents", c.received_for));
    content.Append(bytes);
    struct stat received {};
    ASSERT_EQ(fstat(content.Spool().Output().Descriptor(), &received), 0);

    EXPECT_EQ(Write(c.file, content), "true") << c.file;
    EXPECT_TRUE(ReadFile(file) == bytes) << c.file;
    const ino_t inode = InodeOf(file);
    EXPECT_EQ(inode == received.st_ino, c.becomes == Becomes::Received) << c.file;
    EXPECT_EQ(inode == old_inode, c.becomes == Becomes::Old) << c.file;
    EXPECT_EQ(fsys::status(file).permissions(), fsys::perms(0640)) << c.file;
    if (c.hard_link != nullptr) {
      EXPECT_EQ(InodeOf(Documents() / c.hard_link), inode) << c.file;
    }
    EXPECT_EQ(ReadFile(Documents() / "sub" / c.file), "beside") << c.file;
    EXPECT_EQ(Names(Documents()), names) << c.file;
  }
}

TEST_F(ReceivedWrite, AContentNotReceivedWholeIsAnsweredAndLeavesTheFile) {
  WriteFile(Documents() / "f.txt", "old content");
  ReceivedContent content(OpenContent("documents", "f.txt"));
  content.Append("the first bytes");
  {
    // Files may grow no further: the next bytes cannot be written.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    const sighandler_t handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    content.Append(std::string(8192, 'x'));
    // Held bytes are written out when the content is looked at.
    const bool failed = static_cast<bool>(content.Failure());
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, handler);
    ASSERT_TRUE(failed);
  }

  EXPECT_EQ(Write("f.txt", content), "Fichier trop volumineux");
  EXPECT_EQ(ReadFile(Documents() / "f.txt"), "old content");
  EXPECT_EQ(Names(Documents()), std::vector<std::string>{"f.txt"});
}

TEST_F(ReceivedWrite, AMissingFileIsRefusedWithContentReceivedForIt) {
  const fs::File documents(open(Documents().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  ReceivedContent content(std::make_unique<FileBeside>(documents.Descriptor(), "gone.txt", 0600));
  content.Append("new");

  EXPECT_EQ(Write("gone.txt", content), "Le fichier n'existe pas");
  EXPECT_FALSE(fsys::exists(Documents() / "gone.txt"));
}

// The content goes beside the file only for a call that will write it; any other keeps its
// content in the message, and opening it never fails the call.
TEST_F(ReceivedWrite, ContentIsReceivedBesideOnlyAFileTheCallMayWrite) {
  WriteFile(Documents() / "f.txt", "old");
  fsys::create_directory_symlink(Outside(), Documents() / "out");
  const std::string params_of_root =
      Params({{"library", "root"}, {"file", Wire(Documents() / "f.txt")}});
  const std::string none;
  const struct {
    const std::string& params;
    bool opened;
  } cases[] = {
      {Params({{"library", "documents"}, {"file", "f.txt"}}), true},
      {Params({{"library", "DOCUMENTS"}, {"file", "./f.txt"}}), true},
      {params_of_root, false},
      {Params({{"library", "documents"}, {"file", "..\\secret.txt"}}), false},
      {Params({{"library", "documents"}, {"file", "sub\\..\\f.txt"}}), false},
      {Params({{"library", "documents"}, {"file", "missing\\f.txt"}}), false},
      {Params({{"library", "documents"}, {"file", "missing.txt"}}), false},
      {Params({{"library", "documents"}, {"file", ""}}), false},
      {Params({{"library", "documents"}, {"file", "out\\keep.txt"}}), false},
      {Params({{"library", "nowhere"}, {"file", "f.txt"}}), false},
      {Params({{"library", "documents"}}), false},
      {"{}", false},
      {"[]", false},
      {none, false},
  };
  const std::vector<std::string> before = Snapshot(root_);
  for (const auto& c : cases) {
    const std::unique_ptr<FileBeside> beside = OpenContent(c.params);
    EXPECT_EQ(beside != nullptr, c.opened) << c.params;
    if (beside != nullptr) {
      const fs::File documents(open(Documents().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      EXPECT_TRUE(beside->Replaces(documents.Descriptor(), "f.txt")) << c.params;
    }
  }
  EXPECT_EQ(Snapshot(root_), before) << "nothing left behind";
}

// dir.mkfile with its content received while the call arrived: the received file becomes the
// new file where it was made in the right folder, is copied into a new file elsewhere, and
// never takes the place of what stands under that name. A content not received at all (its
// message went past the bound) fails as making the file would, else with the bound.
TEST_F(ReceivedWrite, DirMkfileMakesTheReceivedFileTheNewOne) {
  const Route* mkfile = router_.Find("filesystem.dir.mkfile");
  ASSERT_NE(mkfile, nullptr);
  ASSERT_TRUE(mkfile->open_content);
  const auto open = [&](std::string_view folder, std::string_view name) {
    const std::string text = Params({{"library", "documents"}, {"file", folder}, {"name", name}});
    const std::optional<JSONValue> params = JSONValue::Parse(text);
    return mkfile->open_content(&*params);
  };
  const auto make = [&](std::string_view folder, std::string_view name, ReceivedContent& content,
                        std::vector<std::string>* logs = nullptr) {
    const std::string text =
        Params({{"library", "documents"}, {"file", folder}, {"name", name}, {"content", ""}});
    const std::optional<JSONValue> params = JSONValue::Parse(text);
    CallRequest call;
    call.name = "filesystem.dir.mkfile";
    call.params = &*params;
    call.log = [logs](std::string line) {
      if (logs != nullptr) logs->push_back(std::move(line));
    };
    call.abandoned = [] { return false; };
    call.content = &content;
    const CallResult result = mkfile->handler(call);
    return result.success ? ToASCIIJSON(*result.results) : result.message;
  };
  const auto failure = [&](auto&&... args) {
    try {
      return make(args...);
    } catch (const std::exception& e) {
      return std::string(BracketedErrorText(e));
    }
  };
  fsys::create_directories(Documents() / "sub");
  const std::string bytes = NewBytes();

  // Received for its place: it becomes the file, with the mode a creation gives.
  {
    ReceivedContent content(open("", "new.bin"));
    content.Append(bytes);
    struct stat received {};
    ASSERT_EQ(fstat(content.Spool().Output().Descriptor(), &received), 0);
    std::vector<std::string> logs;
    EXPECT_EQ(make("", "new.bin", content, &logs), "true");
    EXPECT_TRUE(ReadFile(Documents() / "new.bin") == bytes);
    EXPECT_EQ(InodeOf(Documents() / "new.bin"), received.st_ino);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(fsys::status(Documents() / "new.bin").permissions(), fsys::perms(0666 & ~mask));
    EXPECT_EQ(logs, std::vector<std::string>{"TFile.Create(" + Wire(Documents()) + "\\new.bin)"});
  }
  // Received in another folder: copied into a new file.
  {
    ReceivedContent content(open("sub", "moved.bin"));
    content.Append(bytes);
    EXPECT_EQ(make("", "moved.bin", content), "true");
    EXPECT_TRUE(ReadFile(Documents() / "moved.bin") == bytes);
    EXPECT_TRUE(fsys::is_empty(Documents() / "sub"));
  }
  // What came meanwhile under that name stays.
  {
    ReceivedContent content(open("", "late"));
    content.Append(bytes);
    fsys::create_directory(Documents() / "late");
    EXPECT_EQ(failure("", "late", content),
              "Exception [EInOutError] : Un fichier ou un r\xC3\xA9pertoire de ce nom existe "
              "d\xC3\xA9j\xC3\xA0");
    EXPECT_TRUE(fsys::is_empty(Documents() / "late"));
  }
  // Not received at all.
  {
    ReceivedContent content(std::make_error_code(std::errc::message_size));
    EXPECT_EQ(failure("nowhere", "x.bin", content),
              "Exception [EInOutError] : Fichier ou r\xC3\xA9pertoire introuvable");
    EXPECT_EQ(failure("", "new.bin", content),
              "Exception [EWSCFileSystemException] : Le fichier existe d\xC3\xA9j\xC3\xA0");
    EXPECT_EQ(failure("", "x.bin", content),
              "Exception [EWSCException] : Message trop volumineux : la limite est de 64 Mio "
              "(67108864 octets)");
  }
  EXPECT_EQ(Names(Documents()), (std::vector<std::string>{"late", "moved.bin", "new.bin", "sub"}));
}

}  // namespace
}  // namespace korvel::test
