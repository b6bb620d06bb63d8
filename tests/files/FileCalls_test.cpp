// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <random>

#include "FileServiceFixture.h"

namespace korvel::test {
namespace {

namespace fsys = std::filesystem;
using FileCalls = FileServiceTest;

// The service's own refusals start with this text, while failures such as a denied access carry
// EInOutError. It must stay above kMissingFile, which is built from it: constants of one file are
// initialised in the order they are written.
const std::string kRefused = "Exception [EWSCFileSystemException] : ";
const std::string kMissingFile = kRefused + "Le fichier n'existe pas";
const std::string kAccessDenied = "Exception [EInOutError] : Acc\xC3\xA8s refus\xC3\xA9";

// Follows links. The result of stat is not checked, so a path that cannot be read gives a
// structure of zeros.
struct stat StatOf(const fsys::path& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st;
}

// The question has a yes or no answer in each case below: a folder, a pipe, a missing file or an
// unknown library gives a successful call with false, not an error.
TEST_F(FileCalls, IsFile) {
  WriteFile(Documents() / "f.txt", "x");
  fsys::create_directory(Documents() / "d");
  fsys::create_symlink(Documents() / "f.txt", Documents() / "link");
  ASSERT_EQ(mkfifo((Documents() / "pipe").c_str(), 0644), 0);
  const struct {
    std::string_view library, file, result;
  } cases[] = {
      {"documents", "f.txt", "true"}, {"Documents", "/f.txt", "true"},
      {"documents", "link", "true"},  {"documents", "d", "false"},
      {"documents", "", "false"},     {"documents", "missing", "false"},
      {"unknown", "f.txt", "false"},  {"documents", "pipe", "false"},
      {"root", "f.txt", "false"},
  };
  for (const auto& c : cases) {
    const Answer answer =
        Call("filesystem.file.isFile", {{"library", c.library}, {"file", c.file}});
    EXPECT_TRUE(answer.Success());
    EXPECT_EQ(answer.ResultText(), c.result) << c.library << " " << c.file;
  }
  // The root library needs the full path, which is why the bare "f.txt" in the table gave false
  // there.
  EXPECT_EQ(
      Call("filesystem.file.isFile", {{"library", "root"}, {"file", Wire(Documents() / "f.txt")}})
          .ResultText(),
      "true");
}

// An empty file has the valid size 0, whereas a folder, a missing file and an empty path are all
// errors.
TEST_F(FileCalls, Size) {
  WriteFile(Documents() / "empty", "");
  WriteFile(Documents() / "five", "12345");
  fsys::create_directory(Documents() / "d");
  EXPECT_EQ(
      Call("filesystem.file.size", {{"library", "documents"}, {"file", "empty"}}).ResultText(),
      "0");
  EXPECT_EQ(Call("filesystem.file.size", {{"library", "documents"}, {"file", "five"}}).ResultText(),
            "5");
  for (std::string_view file : {"d", "missing", ""}) {
    EXPECT_EQ(Call("filesystem.file.size", {{"library", "documents"}, {"file", file}}).Message(),
              kMissingFile);
  }
}

// The contents cover each ending of the Base64 text. 3 * 256 * 1024 + 1 = 786433 bytes leave one
// byte after the last group of three, so the large text ends in "==".
TEST_F(FileCalls, ReadAnswersTheWholeContentInBase64) {
  const std::string contents[] = {"",
                                  "f",
                                  "fo",
                                  "foo",
                                  std::string(3, '\xFF'),
                                  test::RandomBytes(100003, 1),
                                  test::RandomBytes(3 * 256 * 1024 + 1, 2)};
  for (const std::string& content : contents) {
    WriteFile(Documents() / "f.bin", content);
    const Answer answer =
        Call("filesystem.file.read", {{"library", "documents"}, {"file", "f.bin"}});
    ASSERT_TRUE(answer.Success()) << answer.Message();
    EXPECT_EQ(answer.Message(), "");
    // On the wire every "/" of the text is written "\/".
    EXPECT_EQ(answer.ResultText(), Quoted(ReferenceBase64(content))) << content.size();
    // Once parsed, the string has its plain slashes back, so it equals the reference without
    // escapes.
    EXPECT_EQ(answer.Result()->Text(), ReferenceBase64(content));
  }
  WriteFile(Documents() / "ff", "\xFF\xFF\xFF");
  // This searches the raw answer, before any parsing, since a parser would accept "/" and "\/"
  // alike.
  EXPECT_NE(Call("filesystem.file.read", {{"library", "documents"}, {"file", "ff"}})
                .text->find(R"("results":"\/\/\/\/")"),
            std::string::npos);
  // Reading leaves no trace in the log, in contrast to creating, renaming and deleting.
  EXPECT_TRUE(logs_.empty());

  fsys::create_directory(Documents() / "d");
  // Opening a pipe for reading normally waits for a writer, so it must be recognised as no regular
  // file before the service tries to read it.
  ASSERT_EQ(mkfifo((Documents() / "pipe").c_str(), 0644), 0);
  // The last path leads back to ff, which exists, but it is refused because of its "..".
  for (std::string_view file : {"d", "missing", "pipe", "..\\Documents\\ff"}) {
    EXPECT_EQ(Call("filesystem.file.read", {{"library", "documents"}, {"file", file}}).Message(),
              kMissingFile)
        << file;
  }
  EXPECT_EQ(Call("filesystem.file.read", {{"library", "root"}, {"file", Wire(Documents() / "ff")}})
                .ResultText(),
            R"("\/\/\/\/")");
}

TEST_F(FileCalls, ReadFailingWhileTheAnswerIsBuiltSendsOnlyTheFailure) {
  // This process's memory reads as a file whose first page cannot be read: the failure comes
  // while the content is written into the answer, and that answer is never sent. /proc is
  // reached only with the protection of secrets turned off.
  files::SharingChoices unprotected;
  unprotected.protect_secrets = false;
  // Must come before the call, as the path would otherwise be turned down and the read error would
  // not be reached.
  client_->Sharing().SetChoices(unprotected);
  const Answer answer =
      Call("filesystem.file.read", {{"library", "root"}, {"file", "C:\\proc\\self\\mem"}});
  EXPECT_FALSE(answer.Success());
  // The literal is split because a hex escape takes in every hex digit that follows: joined to the
  // next "e", \xA9 would become one value too large for a char.
  EXPECT_EQ(answer.Message(),
            "Exception [EInOutError] : Erreur d'entr\xC3\xA9"
            "e/sortie");
  EXPECT_EQ(answer.ResultText(), "(none)");
}

// The new bytes must go into the existing inode. A replacement by a new file under the same name
// would lose the hard link, the inode number and possibly the mode, and each of these is checked
// after each write.
TEST_F(FileCalls, WriteReplacesTheContentOfTheSameFile) {
  const fsys::path file = Documents() / "f.txt";
  WriteFile(file, "0123456789");
  fsys::permissions(file,
                    fsys::perms::owner_read | fsys::perms::owner_write | fsys::perms::group_read);
  fsys::create_hard_link(file, Home() / "second-name");
  // Read after the mode and the second link are set, so it is the state that the writes must
  // preserve.
  const struct stat before = StatOf(file);
  const std::string big = test::RandomBytes(3000000, 3);
  const struct {
    std::string params;  // the members after library and file
    std::string bytes;
  } cases[] = {
      {R"("content":"SGVsbG8=")", "Hello"},                    // shorter than before
      {"\"content\":\"" + ReferenceBase64(big) + "\"", big},   // longer, "/" unescaped
      {"\"content\":" + Quoted(ReferenceBase64(big)), big},    // "/" escaped as "\/"
      {R"("content":"SGVs\r\nbG8=\r\n")", "Hello"},            // broken into lines
      {R"("content":"QQ==QQ")", std::string("A\x04\x10", 3)},  // "=" skipped
      {R"("content":"\u0051\u0055\u004A\u0044")", "ABC"},      // escapes decoded first
      {R"("content":"QU\nJD\t")", "ABC"},
      {R"("content":"\/\/\/\/")", "\xFF\xFF\xFF"},
      {R"("content":"")", ""},
      {R"("content":"!!")", ""},
  };
  // The cases run on the same file one after the other, so a short content after a long one also
  // shows that the old tail is cut off.
  for (const auto& c : cases) {
    const Answer answer =
        Call("filesystem.file.write", R"({"library":"documents","file":"f.txt",)" + c.params + "}");
    EXPECT_EQ(answer.ResultText(), "true") << c.params.substr(0, 40) << answer.Message();
    // Compared as a bool so that a failure does not print three million bytes.
    EXPECT_EQ(ReadFile(file) == c.bytes, true) << c.params.substr(0, 40);
    const struct stat after = StatOf(file);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_nlink, 2u);
    // The second name sees the new bytes only if the same inode was written.
    EXPECT_EQ(ReadFile(Home() / "second-name") == c.bytes, true);
  }
  // Overwriting is not logged, even though the content changes.
  EXPECT_TRUE(logs_.empty());
}

// A content that is no JSON string was never sent as bytes: the call fails and writes nothing.
TEST_F(FileCalls, ContentThatIsNoStringChangesNothing) {
  WriteFile(Documents() / "f.txt", "keep");
  const std::string invalid = "Exception [EJSONValueInvalidType] : \"content\" type invalide";
  // Several of these would decode if their text were taken as Base64: "true" and "null" are four
  // letters each, three bytes, and 12345678 would give six. The type of the value has to be
  // checked, not its characters.
  for (const char* content : {"{}", R"({"a":"QUJD"})", "[]", R"(["QUJD"])", "true", "false", "null",
                              "12345678", "-1.5e3"}) {
    const Answer write =
        Call("filesystem.file.write",
             R"({"library":"documents","file":"f.txt","content":)" + std::string(content) + "}");
    EXPECT_EQ(write.Message(), invalid) << content;
    EXPECT_EQ(write.ResultText(), "(none)") << content;
    EXPECT_EQ(ReadFile(Documents() / "f.txt"), "keep") << content;
    const Answer mkfile = Call("filesystem.dir.mkfile",
                               R"({"library":"documents","file":"","name":"new.txt","content":)" +
                                   std::string(content) + "}");
    EXPECT_EQ(mkfile.Message(), invalid) << content;
    // The content is refused before the file is created, so not even an empty file is left.
    EXPECT_FALSE(fsys::exists(Documents() / "new.txt")) << content;
  }
  EXPECT_TRUE(logs_.empty());
}

// Paths reach the log with their control characters spelt out; the file itself is the one
// the gateway named.
TEST_F(FileCalls, ControlCharactersOfAPathAreEscapedInTheLog) {
  // The name holds an escape sequence for terminals, a bell and a DEL. All of them are legal in a
  // POSIX file name.
  const std::string name = "evil\x1B[2J\x07\x7F.txt";
  WriteFile(Documents() / name, "x");
  logs_.clear();
  EXPECT_EQ(Call("filesystem.file.delete", {{"library", "documents"}, {"file", name}}).ResultText(),
            "true");
  EXPECT_FALSE(fsys::exists(Documents() / name));
  // Each control character appears as \x and two upper-case hex digits, so the byte 0x07 is logged
  // as the four characters \x07. Printable characters such as "[2J" stay as they are.
  EXPECT_EQ(logs_, std::vector<std::string>{"TFile.Delete(" + Wire(Documents()) +
                                            "\\evil\\x1B[2J\\x07\\x7F.txt)"});
}

// Write does not create files, so a missing one is an error. The last case names a read-only file
// through the root library and gets the message about libraries, not the denied access: that check
// comes first.
TEST_F(FileCalls, WriteRefusals) {
  WriteFile(Documents() / "ro.txt", "keep");
  MakeReadOnly(Documents() / "ro.txt");
  fsys::create_directory(Documents() / "d");
  const struct {
    std::string_view library;
    std::string file;
    std::string message;
  } cases[] = {
      {"documents", "missing", kMissingFile},
      {"documents", "d", kMissingFile},
      {"documents", "", kMissingFile},
      {"documents", "ro.txt", kAccessDenied},
      {"root", Wire(Documents() / "ro.txt"),
       kRefused + "fonction disponible seulement dans les biblioth\xC3\xA8ques"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Call("filesystem.file.write",
                   {{"library", c.library}, {"file", c.file}, {"content", "QUJD"}})
                  .Message(),
              c.message)
        << c.file;
  }
  EXPECT_FALSE(fsys::exists(Documents() / "missing"));
  EXPECT_EQ(ReadFile(Documents() / "ro.txt"), "keep");
}

// The new content is 2 MiB and the limit 1 MiB. Overwriting the file as far as it goes would leave
// a megabyte of "x", so the service must find out that there is no room before it touches the old
// bytes.
TEST_F(FileCalls, WriteThatCannotFitLeavesTheOldContentWhole) {
  const fsys::path file = Documents() / "f.txt";
  WriteFile(file, "old content");
  const std::string content = ReferenceBase64(std::string(2 * 1024 * 1024, 'x'));
  // The process may not make files larger than 1 MiB: the disk is full as far as it knows.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process. When it is ignored, the operation that goes past the
  // limit fails with EFBIG, which the service can report.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered. An ordinary process may raise that again up to the hard limit,
  // but could not get a lowered hard limit back.
  small.rlim_cur = 1024 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const Answer answer = Call("filesystem.file.write",
                             {{"library", "documents"}, {"file", "f.txt"}, {"content", content}});
  // Limit and handler are put back before the checks, so the write that must succeed below and the
  // tests that follow run without them.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(answer.Message(), "Exception [EInOutError] : Fichier trop volumineux");
  EXPECT_EQ(ReadFile(file), "old content");
  // The same request passes once the limit is gone, which shows that the size was the cause and
  // that the failed attempt left nothing in the way.
  EXPECT_TRUE(Call("filesystem.file.write",
                   {{"library", "documents"}, {"file", "f.txt"}, {"content", content}})
                  .Success());
  EXPECT_EQ(ReadFile(file), std::string(2 * 1024 * 1024, 'x'));
}

// `name` replaces the last part of the path, so the file stays in "sub". The forward slash of the
// request appears as a backslash in the log.
TEST_F(FileCalls, Rename) {
  fsys::create_directory(Documents() / "sub");
  WriteFile(Documents() / "sub" / "a.txt", "a");
  logs_.clear();
  EXPECT_EQ(Call("filesystem.file.rename",
                 {{"library", "documents"}, {"file", "sub/a.txt"}, {"name", "b \xC3\xA9.txt"}})
                .ResultText(),
            "true");
  EXPECT_EQ(ReadFile(Documents() / "sub" / "b \xC3\xA9.txt"), "a");
  EXPECT_FALSE(fsys::exists(Documents() / "sub" / "a.txt"));
  const std::string sub = Wire(Documents() / "sub");
  EXPECT_EQ(logs_, std::vector<std::string>{"TFile.Move(" + sub + "\\a.txt, " + sub +
                                            "\\b \xC3\xA9.txt)"});

  // Returns just the message, which is enough for the refusals below.
  const auto rename = [&](std::string_view file, std::string_view name) {
    return Call("filesystem.file.rename",
                {{"library", "documents"}, {"file", file}, {"name", name}})
        .Message();
  };
  // The file's own name counts as taken, so this is an error and not a silent success.
  EXPECT_EQ(rename("sub\\b \xC3\xA9.txt", "b \xC3\xA9.txt"),
            kRefused + "Le fichier existe d\xC3\xA9j\xC3\xA0");
  EXPECT_EQ(rename("sub\\b \xC3\xA9.txt", "x\\y"),
            kRefused + "Le nom du fichier contient des carat\xC3\xA8res non autoris\xC3\xA9s");
  EXPECT_EQ(rename("sub\\missing", "c"), kMissingFile);
  // A folder is no file for this call, even though it exists.
  EXPECT_EQ(rename("sub", "c"), kMissingFile);
  fsys::create_directory(Documents() / "sub" / "taken");
  // The name belongs to a folder this time, which gives the platform error instead of the "Le
  // fichier existe" message above.
  EXPECT_EQ(rename("sub\\b \xC3\xA9.txt", "taken"),
            "Exception [EInOutError] : Un fichier ou un r\xC3\xA9pertoire de ce nom existe "
            "d\xC3\xA9j\xC3\xA0");
  // After all the refusals the file is still under its old name, and the folder has not received
  // it.
  EXPECT_EQ(ReadFile(Documents() / "sub" / "b \xC3\xA9.txt"), "a");
  EXPECT_TRUE(fsys::is_empty(Documents() / "sub" / "taken"));
}

TEST_F(FileCalls, Delete) {
  WriteFile(Documents() / "a.txt", "a");
  logs_.clear();
  EXPECT_EQ(
      Call("filesystem.file.delete", {{"library", "documents"}, {"file", "a.txt"}}).ResultText(),
      "true");
  EXPECT_FALSE(fsys::exists(Documents() / "a.txt"));
  EXPECT_EQ(logs_, std::vector<std::string>{"TFile.Delete(" + Wire(Documents()) + "\\a.txt)"});

  WriteFile(Documents() / "ro.txt", "keep");
  MakeReadOnly(Documents() / "ro.txt");
  // Deleting by full path treats a read-only file as dir.unlink does: access is denied and the
  // content stays.
  EXPECT_EQ(
      Call("filesystem.file.delete", {{"library", "documents"}, {"file", "ro.txt"}}).Message(),
      kAccessDenied);
  EXPECT_EQ(ReadFile(Documents() / "ro.txt"), "keep");

  fsys::create_directory(Documents() / "d");
  // Folders are not deleted through the file call, not even an empty one such as this.
  EXPECT_EQ(Call("filesystem.file.delete", {{"library", "documents"}, {"file", "d"}}).Message(),
            kMissingFile);
  EXPECT_TRUE(fsys::is_directory(Documents() / "d"));
}

}  // namespace
}  // namespace korvel::test
