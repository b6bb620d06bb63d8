// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// No change goes through a hidden folder of a library (a git repository's .git, an editor's
// .vscode...), named as such or reached through a link; a hidden file at a folder's top stays
// writable, and reading is unchanged. The rule goes with the protection of secrets.

#include <gtest/gtest.h>

#include "FileServiceFixture.h"

namespace korvel::test {
namespace {

namespace fsys = std::filesystem;

// Sends changing calls to the file service on paths that hold a hidden folder, and checks that
// they get one access-denied message and leave the folders as they were. The fixture lays out a
// repository, an editor's folder, a plain folder and two links; Change builds the request text and
// hands it to Call. The first test runs a table of calls between two snapshots and the second
// checks what must go on working. The third turns protect_secrets off through client_ and repeats
// two calls the table saw refused, which then succeed.
const std::string kDenied = "Exception [EWSCFileSystemException] : Acc\xC3\xA8s refus\xC3\xA9";

class HiddenFolders : public FileServiceTest {
 protected:
  void SetUp() override {
    FileServiceTest::SetUp();
    fsys::create_directories(Documents() / "repo" / ".git" / "hooks");
    WriteFile(Documents() / "repo" / ".git" / "config", "[core]\n");
    WriteFile(Documents() / "repo" / ".git" / "hooks" / "pre-commit.sample", "#!/bin/sh\n");
    fsys::create_directories(Documents() / ".vscode");
    WriteFile(Documents() / ".vscode" / "tasks.json", "{}");
    fsys::create_directories(Documents() / "plain");
    WriteFile(Documents() / ".hidden-top", "top");
    WriteFile(Documents() / "repo" / ".gitignore", "*.o\n");
    // Both targets are relative, so they resolve from Documents, where the links stand. Neither
    // link's name starts with a dot: a check that looked only at the words of the path would let
    // gitdir\config through.
    fsys::create_directory_symlink("repo/.git", Documents() / "gitdir");
    fsys::create_symlink("repo/.git/config", Documents() / "config-link");
  }

  // The request is put together as text, so extra must be ready JSON members without a leading
  // comma, such as "recursive":false. Name and content are sent even when the call has no use for
  // them. The content is base64 for EVIL, which the later tests look for in the files that may be
  // written.
  Answer Change(std::string_view call, std::string_view file, std::string_view name = "",
                std::string_view extra = "") {
    std::string params = R"({"library":"documents","file":)" + Quoted(file) + R"(,"name":)" +
                         Quoted(name) + R"(,"content":"RVZJTA==")";
    if (!extra.empty()) params.append(",").append(extra);
    return Call(call, params + "}");
  }
};

// The hidden name stands in the middle of file, at its end with the new entry in name, or only in
// name when a folder is renamed. The two recursive rows use hidden folders that are not on disk,
// so the refusal cannot depend on finding one there.
TEST_F(HiddenFolders, NoChangeGoesThroughOne) {
  const struct {
    std::string_view call, file, name, extra;
  } cases[] = {
      {"filesystem.file.write", "repo\\.git\\config", "", ""},
      {"filesystem.file.write", "repo/.git/hooks/pre-commit.sample", "", ""},
      {"filesystem.file.rename", "repo\\.git\\hooks\\pre-commit.sample", "pre-commit", ""},
      {"filesystem.file.delete", "repo\\.git\\config", "", ""},
      {"filesystem.dir.mkfile", "repo\\.git\\hooks", "post-checkout", ""},
      {"filesystem.dir.mkfile", ".vscode", "settings.json", ""},
      {"filesystem.dir.mkfile", "plain", "x", ""},  // allowed: checked below
      {"filesystem.dir.unlink", ".vscode", "tasks.json", ""},
      {"filesystem.dir.mkdir", "repo\\.git", "info", R"("recursive":false)"},
      {"filesystem.dir.mkdir", ".config", "autostart", R"("recursive":true)"},
      {"filesystem.dir.mkdir", "new\\.git", "hooks", R"("recursive":true)"},
      {"filesystem.dir.delete", "repo\\.git\\hooks", "", ""},
      {"filesystem.dir.rename", "repo\\.git\\hooks", "h", ""},
      // A hidden folder renamed away and back, or a folder given a hidden name.
      {"filesystem.dir.rename", "repo\\.git", "git", ""},
      {"filesystem.dir.rename", "plain", ".git", ""},
      // Reached through a link.
      {"filesystem.file.write", "gitdir\\config", "", ""},
      {"filesystem.file.write", "config-link", "", ""},
      {"filesystem.dir.mkfile", "gitdir\\hooks", "pre-push", ""},
  };
  // Taken before the loop, since the rows share one tree and a change let through by one of them
  // must still show at the end. The folder plain is not compared, as the allowed row adds x to it.
  const std::vector<std::string> repo = Snapshot(Documents() / "repo");
  const std::vector<std::string> vscode = Snapshot(Documents() / ".vscode");
  for (const auto& c : cases) {
    const Answer answer = Change(c.call, c.file, c.name, c.extra);
    // Both conditions are needed: plain is also the file of the row that renames it to .git, which
    // must be refused.
    if (c.file == "plain" && c.call == "filesystem.dir.mkfile") {
      EXPECT_EQ(answer.ResultText(), "true") << c.call << " " << c.file;
      continue;
    }
    EXPECT_EQ(answer.Message(), kDenied) << c.call << " " << c.file << " " << c.name;
  }
  EXPECT_EQ(Snapshot(Documents() / "repo"), repo);
  EXPECT_EQ(Snapshot(Documents() / ".vscode"), vscode);
  EXPECT_FALSE(fsys::exists(Documents() / ".config"));
  EXPECT_FALSE(fsys::exists(Documents() / "new" / ".git"));
}

TEST_F(HiddenFolders, AHiddenFileAtAFoldersTopStaysWritableAndReadingIsUnchanged) {
  EXPECT_EQ(Change("filesystem.file.write", ".hidden-top").ResultText(), "true");
  EXPECT_EQ(Change("filesystem.file.write", "repo\\.gitignore").ResultText(), "true");
  EXPECT_EQ(Change("filesystem.dir.mkfile", "plain", ".env").ResultText(), "true");
  // Making a new hidden folder is allowed, while the table above refuses to make autostart inside
  // .config or to rename plain to .git.
  EXPECT_EQ(Change("filesystem.dir.mkdir", "plain", ".cache", R"("recursive":false)").ResultText(),
            "true");
  EXPECT_EQ(ReadFile(Documents() / ".hidden-top"), "EVIL");
  EXPECT_EQ(ReadFile(Documents() / "plain" / ".env"), "EVIL");

  // The answer is a JSON string, hence the quotes inside the raw literal; its base64 text is the
  // "[core]\n" written by SetUp.
  EXPECT_EQ(Call("filesystem.file.read", {{"library", "documents"}, {"file", "repo\\.git\\config"}})
                .ResultText(),
            R"("W2NvcmVdCg==")");
  EXPECT_EQ(Call("filesystem.dir.file_exists",
                 {{"library", "documents"}, {"file", ".vscode"}, {"name", "tasks.json"}})
                .ResultText(),
            "true");
  EXPECT_EQ(Call("filesystem.file.read", {{"library", "documents"}, {"file", "gitdir\\config"}})
                .ResultText(),
            R"("W2NvcmVdCg==")");
}

TEST_F(HiddenFolders, TheRuleGoesWithTheProtectionOfSecrets) {
  files::SharingChoices unprotected;
  unprotected.protect_secrets = false;
  client_->Sharing().SetChoices(unprotected);
  // The write must come before the rename, because repo\.git is gone afterwards. Reading EVIL from
  // repo/git/config then proves both calls at once.
  EXPECT_EQ(Change("filesystem.file.write", "repo\\.git\\config").ResultText(), "true");
  EXPECT_EQ(Change("filesystem.dir.rename", "repo\\.git", "git").ResultText(), "true");
  EXPECT_EQ(ReadFile(Documents() / "repo" / "git" / "config"), "EVIL");
}

}  // namespace
}  // namespace korvel::test
