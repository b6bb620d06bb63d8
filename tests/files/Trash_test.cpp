// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Remote deletions go to the user's trash, where the desktop's file manager shows them and
// "Restaurer" puts them back whole; the setting turns that off, and where no trash can take
// an entry it is deleted for good as before.

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <utility>

#include "FileServiceFixture.h"
#include "support/SmallDisk.h"
#include "support/TrashCan.h"

namespace korvel::test {
namespace {

namespace fsys = std::filesystem;

class Trash : public FileServiceTest {
 protected:
  void SetUp() override {
    FileServiceTest::SetUp();
    client_->OnAction = [this](GatewayClient&, ActionType type, const std::string& name,
                               const std::string& detail) {
      if (type == ActionType::RemoteDeletion) actions_.push_back(name + " | " + detail);
    };
  }

  TrashCan Can() const { return TrashCan(Home() / ".local" / "share"); }

  // file.delete of "a.txt", then dir.delete of "tree", in the documents library.
  std::pair<Answer, Answer> DeleteFileAndTree() {
    Answer file = Call("filesystem.file.delete", {{"library", "documents"}, {"file", "a.txt"}});
    return {std::move(file),
            Call("filesystem.dir.delete", {{"library", "documents"}, {"file", "tree"}})};
  }

  // What an entry is, links not followed: a folder's whole tree, or one file or link, with the
  // identity of each item, so that an entry moved back is told from a copy.
  static std::vector<std::string> Described(const fsys::path& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return {};
    std::vector<std::string> items = {"mode=" + std::to_string(st.st_mode) +
                                      " ino=" + std::to_string(st.st_ino)};
    if (S_ISDIR(st.st_mode)) {
      const std::vector<std::string> tree = Snapshot(path);
      items.insert(items.end(), tree.begin(), tree.end());
    } else if (S_ISLNK(st.st_mode)) {
      items.push_back("link=" + fsys::read_symlink(path).string());
    } else {
      std::ifstream in(path, std::ios::binary);
      items.push_back(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    return items;
  }

  std::vector<std::string> actions_;
};

TEST_F(Trash, EachDeletingCallPutsItsEntryInTheTrashWhereRestoreFindsItWhole) {
  // A French desktop keeps downloads in ~/Téléchargements.
  const fsys::path downloads = Home() / "T\xC3\xA9l\xC3\xA9\x63hargements";
  WriteFile(Home() / ".config" / "user-dirs.dirs",
            "XDG_DOWNLOAD_DIR=\"$HOME/T\xC3\xA9l\xC3\xA9\x63hargements\"\n");
  fsys::create_directories(downloads / "old");
  WriteFile(downloads / "old" / "setup.bin", "bin");
  WriteFile(Documents() / "notes.txt", "notes");
  fsys::create_directory(Documents() / "sub");
  WriteFile(Documents() / "sub" / "\xC3\xA9t\xC3\xA9 100%.txt", "summer");
  fsys::create_symlink(Outside() / "keep.txt", Documents() / "link.txt");
  const fsys::path tree = Documents() / "tree";
  fsys::create_directories(tree / "a" / ".hidden");
  WriteFile(tree / "a" / "ro.txt", "ro");
  MakeReadOnly(tree / "a" / "ro.txt");
  fsys::create_directory_symlink(Outside(), tree / "out");
  fsys::permissions(tree / "a", fsys::perms::owner_read | fsys::perms::owner_exec);
  const std::vector<std::string> outside = Snapshot(Outside());

  const struct {
    const char* call;
    std::string params;
    fsys::path entry;
  } cases[] = {
      {"filesystem.file.delete", Params({{"library", "documents"}, {"file", "notes.txt"}}),
       Documents() / "notes.txt"},
      {"filesystem.dir.unlink",
       Params({{"library", "documents"}, {"file", "sub"}, {"name", "\xC3\xA9t\xC3\xA9 100%.txt"}}),
       Documents() / "sub" / "\xC3\xA9t\xC3\xA9 100%.txt"},
      // A link goes as the link; what it points to stays.
      {"filesystem.file.delete", Params({{"library", "documents"}, {"file", "link.txt"}}),
       Documents() / "link.txt"},
      // The whole tree, read-only entries and links included.
      {"filesystem.dir.delete", Params({{"library", "documents"}, {"file", "tree"}}), tree},
      // A whole library: the empty `file` names its folder.
      {"filesystem.dir.delete", Params({{"library", "downloads"}, {"file", ""}}), downloads},
  };
  std::map<std::string, std::vector<std::string>> before;
  for (const auto& c : cases) before[c.entry.string()] = Described(c.entry);

  const std::regex date("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}");
  std::vector<std::string> expected_actions;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry.string());
    logs_.clear();
    EXPECT_EQ(Call(c.call, c.params).ResultText(), "true");
    EXPECT_FALSE(fsys::exists(fsys::symlink_status(c.entry)));
    EXPECT_EQ(logs_.size(), 1u) << "no fallback line";
    expected_actions.push_back("Supprim\xC3\xA9 \xC3\xA0 distance : " +
                               c.entry.filename().string() + " | " + c.entry.string());
  }
  EXPECT_EQ(actions_, expected_actions);
  EXPECT_EQ(Snapshot(Outside()), outside);

  const std::vector<TrashedEntry> trashed = Can().Entries();
  ASSERT_EQ(trashed.size(), std::size(cases));
  for (const TrashedEntry& entry : trashed) {
    SCOPED_TRACE(entry.name);
    ASSERT_TRUE(before.count(entry.original_path)) << entry.original_path;
    EXPECT_TRUE(entry.has_entry);
    EXPECT_TRUE(std::regex_match(entry.deletion_date, date)) << entry.deletion_date;
    // Moved, not copied: the same items, down to their identity.
    EXPECT_EQ(Described(Can().Files() / entry.name), before[entry.original_path]);
    Can().Restore(entry);
    EXPECT_EQ(Described(entry.original_path), before[entry.original_path]);
  }
  EXPECT_TRUE(Can().Entries().empty());
}

TEST_F(Trash, ANameAlreadyInTheTrashGetsANewOneAndEachKeepsItsOriginalPath) {
  fsys::create_directory(Documents() / "b");
  for (const fsys::path& folder : {Documents(), Documents() / "b", Documents()}) {
    WriteFile(folder / "same.txt", folder.string());
    const std::string file = folder == Documents() ? "same.txt" : "b\\same.txt";
    EXPECT_EQ(
        Call("filesystem.file.delete", {{"library", "documents"}, {"file", file}}).ResultText(),
        "true");
  }
  const std::vector<TrashedEntry> trashed = Can().Entries();
  ASSERT_EQ(trashed.size(), 3u);
  std::set<std::string> names;
  std::multiset<std::string> originals;
  for (const TrashedEntry& entry : trashed) {
    EXPECT_TRUE(entry.has_entry) << entry.name;
    names.insert(entry.name);
    originals.insert(entry.original_path);
    EXPECT_EQ(ReadFile(Can().Files() / entry.name),
              fsys::path(entry.original_path).parent_path().string());
  }
  EXPECT_EQ(names.size(), 3u);
  EXPECT_EQ(originals.count((Documents() / "same.txt").string()), 2u);
  EXPECT_EQ(originals.count((Documents() / "b" / "same.txt").string()), 1u);
}

TEST_F(Trash, WithTheSettingOffDeletionsAreForGoodWithTheSameAnswers) {
  client_->SetKeepDeletedInTrash(false);
  WriteFile(Documents() / "a.txt", "a");
  fsys::create_directories(Documents() / "tree" / "in");
  WriteFile(Documents() / "tree" / "in" / "b.txt", "b");
  WriteFile(Documents() / "ro.txt", "keep");
  MakeReadOnly(Documents() / "ro.txt");

  const auto [file, tree] = DeleteFileAndTree();
  EXPECT_EQ(file.ResultText(), "true");
  EXPECT_EQ(tree.ResultText(), "true");
  EXPECT_EQ(
      Call("filesystem.file.delete", {{"library", "documents"}, {"file", "ro.txt"}}).Message(),
      "Exception [EInOutError] : Acc\xC3\xA8s refus\xC3\xA9");
  EXPECT_FALSE(fsys::exists(Documents() / "a.txt"));
  EXPECT_FALSE(fsys::exists(Documents() / "tree"));
  EXPECT_EQ(ReadFile(Documents() / "ro.txt"), "keep");
  EXPECT_FALSE(fsys::exists(Home() / ".local" / "share" / "Trash"));
  EXPECT_EQ(actions_.size(), 2u);

  // Back on, the next deletion is kept.
  client_->SetKeepDeletedInTrash(true);
  fsys::permissions(Documents() / "ro.txt", fsys::perms::owner_write, fsys::perm_options::add);
  EXPECT_EQ(
      Call("filesystem.file.delete", {{"library", "documents"}, {"file", "ro.txt"}}).ResultText(),
      "true");
  EXPECT_EQ(Can().Entries().size(), 1u);
}

// A small file system of the test's own, a tmpfs, mounted before the client's threads start
// so that they see it too: the whole home on it, or only a library.
class TrashWithASmallDisk : public Trash {
 protected:
  explicit TrashWithASmallDisk(bool home_on_disk) : home_on_disk_(home_on_disk) {}

  fsys::path MakeRoot() override {
    disk_.emplace("1m");
    if (!home_on_disk_ || !disk_->WhyNot().empty()) return Trash::MakeRoot();
    return disk_->Root();
  }
  void SetUp() override {
    Trash::SetUp();
    if (!disk_->WhyNot().empty()) GTEST_SKIP() << "no file system of its own: " << disk_->WhyNot();
  }
  void TearDown() override {
    Trash::TearDown();
    disk_.reset();
  }

  std::optional<SmallDisk> disk_;

 private:
  bool home_on_disk_;
};

// The library on a file system that has no trash and where none may be made (GIO makes none
// on a tmpfs): the entry is deleted for good, and the log says so.
class LibraryWithoutTrash : public TrashWithASmallDisk {
 protected:
  LibraryWithoutTrash() : TrashWithASmallDisk(false) {}
};

TEST_F(LibraryWithoutTrash, WhereNoTrashCanTakeTheEntryItIsDeletedForGoodAndTheLogSaysSo) {
  const SmallDisk& disk = *disk_;
  WriteFile(Home() / ".config" / "user-dirs.dirs",
            "XDG_DOCUMENTS_DIR=\"" + disk.Root().string() + "\"\n");
  WriteFile(disk.Root() / "a.txt", "a");
  fsys::create_directories(disk.Root() / "tree" / "in");

  logs_.clear();
  const auto [file, tree] = DeleteFileAndTree();
  EXPECT_EQ(file.ResultText(), "true");
  EXPECT_EQ(tree.ResultText(), "true");
  const std::string folder = Wire(disk.Root());
  EXPECT_EQ(logs_, (std::vector<std::string>{
                       "TFile.Delete(" + folder + "\\a.txt)",
                       "Pas de corbeille pour " + folder +
                           "\\a.txt : suppression d\xC3\xA9"
                           "finitive",
                       "TDirectory.Delete(" + folder + "\\tree)",
                       "Pas de corbeille pour " + folder +
                           "\\tree : suppression d\xC3\xA9"
                           "finitive",
                   }));
  EXPECT_FALSE(fsys::exists(disk.Root() / "a.txt"));
  EXPECT_FALSE(fsys::exists(disk.Root() / "tree"));
  EXPECT_EQ(actions_.size(), 2u);
  EXPECT_TRUE(Can().Entries().empty());
  std::vector<std::string> left;
  for (const auto& e : fsys::directory_iterator(disk.Root())) left.push_back(e.path().string());
  EXPECT_TRUE(left.empty()) << left.front();
}

// The whole home on a small disk that is full: the trash has no room for the entry's info, so
// the entry stays where it is, and the answer says it was not deleted.
class TrashOnAFullDisk : public TrashWithASmallDisk {
 protected:
  TrashOnAFullDisk() : TrashWithASmallDisk(true) {}

  // Fills the disk to its last byte.
  void Fill() {
    std::ofstream out(root_ / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (out.write(block.data(), block.size())) {
    }
    out.close();
    std::FILE* last = std::fopen((root_ / "filler").c_str(), "ab");
    while (std::fputc('x', last) != EOF && std::fflush(last) == 0) {
    }
    std::fclose(last);
  }
};

TEST_F(TrashOnAFullDisk, TheEntryStaysInPlaceAndTheAnswerSaysSo) {
  WriteFile(Documents() / "a.txt", "a");
  fsys::create_directories(Documents() / "tree" / "in");
  WriteFile(Documents() / "tree" / "in" / "b.txt", "b");
  const std::vector<std::string> before = Snapshot(Documents());
  Fill();

  const auto [full_file, full_tree] = DeleteFileAndTree();
  EXPECT_EQ(
      full_file.Message(),
      "Exception [EWSCFileSystemException] : Le fichier n'a pas \xC3\xA9t\xC3\xA9 supprim\xC3\xA9");
  EXPECT_EQ(full_tree.Message(),
            "Exception [EWSCFileSystemException] : Le r\xC3\xA9pertoire n'a pas \xC3\xA9t\xC3\xA9 "
            "supprim\xC3\xA9");
  EXPECT_EQ(Snapshot(Documents()), before);
  // No info without its entry, no entry without its info.
  EXPECT_TRUE(Can().Entries().empty());
  EXPECT_TRUE(actions_.empty());

  // With room again, the same calls go through.
  fsys::remove(root_ / "filler");
  const auto [file, tree] = DeleteFileAndTree();
  EXPECT_EQ(file.ResultText(), "true");
  EXPECT_EQ(tree.ResultText(), "true");
  EXPECT_EQ(Can().Entries().size(), 2u);
}

}  // namespace
}  // namespace korvel::test
