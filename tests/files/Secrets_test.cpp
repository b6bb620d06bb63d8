// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The user's secrets, the program's own files, the session's runtime folder and the kernel's
// folders answer as paths that do not exist and are left out of listings: under "root", inside
// a library, and through any link. The user adds folders of their own to them.

#include <gtest/gtest.h>

#include <cstdlib>

#include "FileServiceFixture.h"
#include "base/JsonAccess.h"
#include "platform/DataDirectory.h"

namespace korvel::test {
namespace {

namespace fsys = std::filesystem;

const std::string kFileMissing = "Exception [EWSCFileSystemException] : Le fichier n'existe pas";
// The accented letter is written as its two UTF-8 bytes. The escape ends at the "p", which is not
// a hexadecimal digit.
const std::string kDirectoryMissing =
    "Exception [EWSCFileSystemException] : Le r\xC3\xA9pertoire n'existe pas";

// Fills a temporary home with files of the protected kinds. The tests then compare the answers
// about a protected path with those about a path that really is missing, so a difference in any
// one reading call shows.
class Secrets : public FileServiceTest {
 protected:
  void SetUp() override {
    FileServiceTest::SetUp();
    // The value is copied before setenv runs, because the pointer from getenv may not outlive a
    // change to the variable.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr) saved_runtime_ = runtime;
    setenv("XDG_RUNTIME_DIR", Runtime().c_str(), 1);
    fsys::create_directories(Runtime());
    WriteFile(Runtime() / "bus", "socket");
    // Each entry is a file path, so its parent folders are made first. Some are protected through
    // a whole folder, others, such as .netrc, as single files.
    for (const char* file : {".ssh/id_ed25519",
                             ".gnupg/private-keys-v1.d/a.key",
                             ".local/share/keyrings/login.keyring",
                             ".password-store/bank.gpg",
                             ".pki/nssdb/key4.db",
                             ".mozilla/firefox/p/logins.json",
                             ".thunderbird/p/logins.json",
                             ".config/chromium/Default/Login Data",
                             ".config/google-chrome/Default/Cookies",
                             ".config/BraveSoftware/Brave/Cookies",
                             ".config/microsoft-edge/Default/Cookies",
                             ".config/vivaldi/Default/Cookies",
                             ".aws/credentials",
                             ".azure/msal_token_cache.json",
                             ".config/gcloud/credentials.db",
                             ".kube/config",
                             ".docker/config.json",
                             ".netrc",
                             ".pgpass",
                             ".git-credentials",
                             ".config/git/credentials"}) {
      fsys::create_directories((Home() / file).parent_path());
      WriteFile(Home() / file, "secret");
    }
    // The name is appended directly to the folder's string below, which relies on that string
    // ending in a separator.
    fsys::create_directories(DataDirectory());
    WriteFile(DataDirectory() + "conf.ini", "[parametres]\n");
    fsys::create_directories(UserSecretsDirectory());
    WriteFile(UserSecretsDirectory() + "password.key", "key");
    // An ordinary file next to .config/git/credentials, used to check that protection does not
    // spread to its neighbours.
    WriteFile(Home() / ".config" / "git" / "config", "[user]\n");
    // Comes last so that the client starts with the runtime variable set and the folders in place.
    RestartClient();
  }
  // A variable that was not set before is removed rather than left empty, so later tests in the
  // process find the environment as it was.
  void TearDown() override {
    if (saved_runtime_) {
      setenv("XDG_RUNTIME_DIR", saved_runtime_->c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    FileServiceTest::TearDown();
  }

  fsys::path Runtime() const { return root_ / "run" / "user" / "1000"; }

  // Every reading call's answer about a file, less the call numbers.
  std::vector<std::string> ReadAnswers(std::string_view library, const std::string& file) {
    // A path is split at its last backslash: "ssh\id_ed25519" gives "ssh" and "id_ed25519".
    // Without a backslash, rfind returns npos, and npos + 1 wraps to 0, so "key.txt" is both
    // folder and name.
    const std::string folder = file.substr(0, file.rfind('\\'));
    const std::string name = file.substr(file.rfind('\\') + 1);
    std::vector<std::string> answers;
    // The order matters to callers: the answer at index 0 is that of filesystem.file.read.
    for (const char* call : {"filesystem.file.read", "filesystem.file.size",
                             "filesystem.file.isFile", "filesystem.dir.read"}) {
      answers.push_back(ToASCIIJSON(Call(call, {{"library", library}, {"file", file}}).Inner()));
    }
    // Asks about the same file by folder and name, the one reading call here that does not take
    // the whole path in "file".
    answers.push_back(ToASCIIJSON(
        Call("filesystem.dir.file_exists", {{"library", library}, {"file", folder}, {"name", name}})
            .Inner()));
    return answers;
  }

  // The names a listing gives.
  std::vector<std::string> Listed(std::string_view library, const std::string& folder) {
    const Answer answer = Call("filesystem.dir.read", {{"library", library}, {"file", folder}});
    std::vector<std::string> names;
    // An answer without rows, such as a refusal, gives an empty list just as an empty folder does.
    // The tests therefore also look for a name that must be present where the difference matters.
    const JSONValue* rows = answer.Result() ? answer.Result()->Find("rows") : nullptr;
    if (rows == nullptr) return names;
    for (const JSONMember& row : rows->Children()) names.push_back(row.value.Find("name")->Text());
    return names;
  }

  static bool Has(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  }

  // Starts from default choices on each call, so nothing set by an earlier call carries over. The
  // change reaches the running client without a restart.
  void Choose(const std::function<void(files::SharingChoices&)>& change) {
    files::SharingChoices choices;
    change(choices);
    client_->Sharing().SetChoices(choices);
  }

  // Empty when the variable was not set before the test, which TearDown tells apart from a
  // variable set to an empty string.
  std::optional<std::string> saved_runtime_;
};

TEST_F(Secrets, EachSecretAnswersUnderRootAsAPathThatDoesNotExist) {
  // The reference: the five answers about a path that was never created.
  const std::vector<std::string> missing = ReadAnswers("root", Wire(Home() / ".nothing" / "x"));
  // Pins the reference itself, so that the comparisons below cannot pass on some unrelated error
  // shared by both sides.
  ASSERT_EQ(missing[0], R"({"success":false,"message":")" + kFileMissing + "\"}");
  // Covers a protected folder itself as well as files deep inside one, files protected by name,
  // the program's own files, the runtime folder and kernel paths. The last group comes from the
  // real system, not from the temporary home.
  std::vector<fsys::path> secrets = {
      Home() / ".ssh" / "id_ed25519",
      Home() / ".ssh",
      Home() / ".gnupg" / "private-keys-v1.d" / "a.key",
      Home() / ".local" / "share" / "keyrings" / "login.keyring",
      Home() / ".config" / "chromium" / "Default" / "Login Data",
      Home() / ".mozilla" / "firefox" / "p" / "logins.json",
      Home() / ".aws" / "credentials",
      Home() / ".netrc",
      Home() / ".git-credentials",
      Home() / ".config" / "git" / "credentials",
      DataDirectory() + "conf.ini",
      UserSecretsDirectory() + "password.key",
      Runtime() / "bus",
      "/proc/self/environ",
      "/proc/self/pagemap",
      "/proc/self/fd",
      "/sys/kernel/notes",
      "/dev/null",
      "/dev/zero",
  };
  for (const fsys::path& secret : secrets) {
    EXPECT_EQ(ReadAnswers("root", Wire(secret)), missing) << secret;
  }
  // What is not a secret beside them is served.
  EXPECT_EQ(Call("filesystem.file.read",
                 {{"library", "root"}, {"file", Wire(Home() / ".config" / "git" / "config")}})
                .ResultText(),
            R"("W3VzZXJdCg==")");
}

TEST_F(Secrets, ListingsLeaveThemOut) {
  // One listing serves the checks on both hidden and visible names. The visible ones prove that
  // the folder was really listed.
  const std::vector<std::string> config = Listed("root", Wire(Home() / ".config"));
  for (const char* name :
       {"chromium", "google-chrome", "BraveSoftware", "microsoft-edge", "vivaldi", "gcloud"})
    EXPECT_FALSE(Has(config, name)) << name;
  EXPECT_TRUE(Has(config, "git"));
  EXPECT_TRUE(Has(config, "Ostrana"));
  // Here protection works on a single file: credentials disappears while config, in the same
  // folder, stays.
  EXPECT_FALSE(Has(Listed("root", Wire(Home() / ".config" / "git")), "credentials"));
  EXPECT_TRUE(Has(Listed("root", Wire(Home() / ".config" / "git")), "config"));
  // The folder's name appears in its parent's listing, but listing the folder itself gives no
  // rows.
  EXPECT_TRUE(Listed("root", Wire(Home() / ".config" / "Ostrana")).empty());
  EXPECT_FALSE(Has(Listed("root", Wire(Home() / ".local" / "share")), "keyrings"));
  EXPECT_FALSE(Has(Listed("root", Wire(root_ / "run" / "user")), "1000"));

  // This is the root of the machine running the test, so the checks below rely on its real tmp and
  // etc folders.
  const std::vector<std::string> top = Listed("root", "C:\\");
  for (const char* name : {"proc", "sys", "dev"}) EXPECT_FALSE(Has(top, name)) << name;
  EXPECT_TRUE(Has(top, "tmp"));
  EXPECT_TRUE(Has(top, "etc"));
}

// The links differ in kind: straight to a protected folder or file, into the kernel's folders, and
// to ordinary folders that merely contain secrets. The first kinds vanish from listings, while cfg
// stays and is filtered inside.
TEST_F(Secrets, ALinkLeadingToThemChangesNothing) {
  fsys::create_directory_symlink(Home() / ".ssh", Documents() / "ssh");
  fsys::create_symlink(Home() / ".ssh" / "id_ed25519", Documents() / "key.txt");
  fsys::create_directory_symlink("../.config", Documents() / "cfg");
  fsys::create_directory_symlink("/proc/self", Documents() / "self");
  fsys::create_directory_symlink(Home(), Documents() / "home");
  const std::vector<std::string> missing = ReadAnswers("documents", "nothing\\x");
  // Each path is asked for twice, through the library and by its full path under "root", so
  // neither way in can give a different answer.
  for (const char* file : {"ssh\\id_ed25519", "key.txt", "cfg\\chromium\\Default\\Login Data",
                           "self\\environ", "home\\.ssh\\id_ed25519", "home\\.netrc"}) {
    EXPECT_EQ(ReadAnswers("documents", file), missing) << file;
    EXPECT_EQ(ReadAnswers("root", Wire(Documents()) + "\\" + file), missing) << file;
  }
  const std::vector<std::string> documents = Listed("documents", "");
  EXPECT_FALSE(Has(documents, "ssh"));
  EXPECT_FALSE(Has(documents, "key.txt"));
  EXPECT_FALSE(Has(documents, "self"));
  // The link leads to .config, which is not itself protected, so it stays listed. Only chromium,
  // one level down, is left out.
  EXPECT_TRUE(Has(documents, "cfg"));
  EXPECT_FALSE(Has(Listed("documents", "cfg"), "chromium"));
  // A folder call has its own wording for a missing path, so the link must answer with that one
  // and not with the file message.
  EXPECT_EQ(Call("filesystem.dir.read", {{"library", "documents"}, {"file", "ssh"}}).Message(),
            kDirectoryMissing);

  // Nothing reaches them to change them either.
  const std::vector<std::string> ssh = Snapshot(Home() / ".ssh");
  EXPECT_EQ(Call("filesystem.file.write",
                 {{"library", "documents"}, {"file", "key.txt"}, {"content", "RVZJTA=="}})
                .Message(),
            kFileMissing);
  // Only failure is checked here. The snapshot comparison at the end shows that no authorized_keys
  // file was made.
  EXPECT_FALSE(Call("filesystem.dir.mkfile", {{"library", "documents"},
                                              {"file", "ssh"},
                                              {"name", "authorized_keys"},
                                              {"content", "RVZJTA=="}})
                   .Success());
  EXPECT_EQ(Call("filesystem.file.delete", {{"library", "documents"}, {"file", "ssh\\id_ed25519"}})
                .Message(),
            kFileMissing);
  EXPECT_EQ(Snapshot(Home() / ".ssh"), ssh);
}

TEST_F(Secrets, ASecretFolderThatIsALinkIsProtectedWhereItLeads) {
  // The real folder moves to an unremarkable name and a link takes its old place, so protection
  // has to follow the link to vault.
  fsys::rename(Home() / ".gnupg", Home() / "vault");
  fsys::create_directory_symlink("vault", Home() / ".gnupg");
  // The link was made after SetUp started its client, so a new one is started with the link in
  // place.
  RestartClient();
  const std::vector<std::string> missing = ReadAnswers("root", Wire(Home() / "nothing" / "x"));
  EXPECT_EQ(ReadAnswers("root", Wire(Home() / "vault" / "private-keys-v1.d" / "a.key")), missing);
  // The folder is hidden under its real name too, although nothing in the name "vault" marks it as
  // protected.
  EXPECT_FALSE(Has(Listed("root", Wire(Home())), "vault"));
}

TEST_F(Secrets, SecretsUnderAnotherConfigurationFolderToo) {
  const fsys::path config = root_ / "xdg-config";
  fsys::create_directories(config / "chromium" / "Default");
  WriteFile(config / "chromium" / "Default" / "Cookies", "secret");
  // Must be set before the restart, so that the new client starts with this configuration folder.
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  RestartClient();
  // The missing path lies in the same folder as the secret, so the two requests differ only in
  // what is protected.
  EXPECT_EQ(ReadAnswers("root", Wire(config / "chromium" / "Default" / "Cookies")),
            ReadAnswers("root", Wire(config / "nothing" / "x")));
  EXPECT_FALSE(Has(Listed("root", Wire(config)), "chromium"));
}

TEST_F(Secrets, TheUsersOwnFoldersAreProtectedToo) {
  fsys::create_directories(Documents() / "Private");
  WriteFile(Documents() / "Private" / "plan.txt", "plan");
  fsys::create_directories(Documents() / "Holder" / "Inner");
  fsys::create_directories(Home() / "Stash");
  WriteFile(Home() / "Stash" / "x.txt", "stash");
  fsys::create_directory_symlink("Stash", Home() / "Stash-link");
  // Four forms of entry: a plain folder, one with a trailing slash, a link to a folder, and a
  // folder that does not exist yet.
  Choose([&](files::SharingChoices& c) {
    c.protected_folders = {(Documents() / "Private").string(),
                           (Documents() / "Holder" / "Inner").string() + "/",
                           (Home() / "Stash-link").string(), (root_ / "later").string()};
  });
  const std::vector<std::string> missing = ReadAnswers("documents", "nothing\\x");
  EXPECT_EQ(ReadAnswers("documents", "Private\\plan.txt"), missing);
  // Only Stash-link was chosen, but the file is asked for by its real path: protecting a link also
  // protects its target.
  EXPECT_EQ(ReadAnswers("root", Wire(Home() / "Stash" / "x.txt")), missing);
  EXPECT_FALSE(Has(Listed("documents", ""), "Private"));
  // Holder is not protected itself and stays visible. Just Inner, inside it, is left out.
  EXPECT_TRUE(Has(Listed("documents", ""), "Holder"));
  EXPECT_FALSE(Has(Listed("documents", "Holder"), "Inner"));

  // A protected folder that appears later counts from then on.
  fsys::create_directories(root_ / "later");
  // The folder is made after the choices were set, with neither a new choice nor a restart in
  // between.
  WriteFile(root_ / "later" / "y.txt", "later");
  EXPECT_EQ(ReadAnswers("root", Wire(root_ / "later" / "y.txt")),
            ReadAnswers("root", Wire(root_ / "nothing" / "x")));

  // Changed neither itself nor as part of a folder that holds it.
  const std::vector<std::string> before = Snapshot(Documents());
  // Holder is visible, so refusing to change it is answered as access denied. Private, being
  // hidden, answers as missing instead.
  const std::string denied = "Exception [EInOutError] : Acc\xC3\xA8s refus\xC3\xA9";
  EXPECT_EQ(Call("filesystem.file.write",
                 {{"library", "documents"}, {"file", "Private\\plan.txt"}, {"content", "TkVX"}})
                .Message(),
            kFileMissing);
  EXPECT_FALSE(Call("filesystem.dir.mkfile",
                    {{"library", "documents"}, {"file", "Private"}, {"name", "n.txt"}})
                   .Success());
  EXPECT_EQ(
      Call("filesystem.dir.delete", {{"library", "documents"}, {"file", "Private"}}).Message(),
      kDirectoryMissing);
  // Renaming Holder would carry the protected Inner along to a new path, so the whole rename is
  // refused.
  EXPECT_EQ(Call("filesystem.dir.rename",
                 {{"library", "documents"}, {"file", "Holder"}, {"name", "Moved"}})
                .Message(),
            denied);
  EXPECT_EQ(Call("filesystem.dir.delete", {{"library", "documents"}, {"file", "Holder"}}).Message(),
            denied);
  // An empty file names the library itself, which holds both Private and Holder.
  EXPECT_EQ(Call("filesystem.dir.delete", {{"library", "documents"}, {"file", ""}}).Message(),
            denied);
  // The same deletion is tried again without the trash, where folders would be removed for good,
  // and must be refused alike.
  client_->SetKeepDeletedInTrash(false);
  EXPECT_EQ(Call("filesystem.dir.delete", {{"library", "documents"}, {"file", ""}}).Message(),
            denied);
  // Besides the refusals, this shows that no deletion had removed part of the tree before it
  // stopped at the protected folder.
  EXPECT_EQ(Snapshot(Documents()), before);
}

// The two protections are independent: switching off protect_secrets opens the built-in secrets
// and the kernel's folders, while the folders in protected_folders still answer as missing.
TEST_F(Secrets, TurnedOffOnlyTheUsersOwnFoldersStayProtected) {
  fsys::create_directories(Documents() / "Private");
  WriteFile(Documents() / "Private" / "plan.txt", "plan");
  Choose([&](files::SharingChoices& c) {
    c.protect_secrets = false;
    c.protected_folders = {(Documents() / "Private").string()};
  });
  EXPECT_EQ(Call("filesystem.file.read",
                 {{"library", "root"}, {"file", Wire(Home() / ".ssh" / "id_ed25519")}})
                .ResultText(),
            R"("c2VjcmV0")");
  EXPECT_TRUE(
      Call("filesystem.file.isFile", {{"library", "root"}, {"file", "C:\\proc\\self\\status"}})
          .ResultText() == "true");
  EXPECT_TRUE(Has(Listed("root", "C:\\"), "proc"));
  EXPECT_EQ(Call("filesystem.file.read", {{"library", "documents"}, {"file", "Private\\plan.txt"}})
                .Message(),
            kFileMissing);
}

}  // namespace
}  // namespace korvel::test
