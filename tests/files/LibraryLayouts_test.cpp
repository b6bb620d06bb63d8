// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// A library counts by its real folder: one that is the home folder, "/" or a folder above the
// home is off however it is written (a text with "." or "..", a link), and answers exactly as a
// library whose folder cannot be determined. Run as an ordinary user, for whom the home's
// dotfiles are writable.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "FileServiceFixture.h"
#include "base/JsonAccess.h"
#include "support/OrdinaryUser.h"

namespace korvel::test {
namespace {

namespace fsys = std::filesystem;

const std::string kOnlyInLibraries =
    "Exception [EWSCFileSystemException] : fonction disponible seulement dans les "
    "biblioth\xC3\xA8ques";

class LibraryLayouts : public FileServiceTest {
 protected:
  void SetUp() override {
    FileServiceTest::SetUp();
    WriteFile(Home() / ".bashrc", "original");
    fsys::create_directories(Home() / ".config" / "autostart");
    fsys::create_directories(Home() / "Archive");
    WriteFile(Home() / "Archive" / "note.txt", "archive");
    WriteFile(Documents() / "note.txt", "documents");
  }

  // The Documents library set by user-dirs.dirs (an empty value: not set there), and the movies
  // library turned off there, as a library whose folder cannot be determined.
  void SetDocuments(const std::string& value) {
    std::string text = "XDG_VIDEOS_DIR=\"$HOME/\"\n";
    if (!value.empty()) text += "XDG_DOCUMENTS_DIR=\"" + value + "\"\n";
    WriteFile(Home() / ".config" / "user-dirs.dirs", text);
  }

  // Documents made a link to `target` in place of the folder.
  void LinkDocuments(const fsys::path& target) {
    fsys::remove_all(Documents());
    fsys::create_directory_symlink(target, Documents());
  }

  // What the gateway may try with a library: each answer's text less its call number.
  std::vector<std::string> Attempts(std::string_view library) {
    const std::string content = R"("content":"RVZJTA==")";
    const std::string lib = "\"library\":" + Quoted(library);
    const std::string calls[][2] = {
        {"filesystem.file.write", "{" + lib + R"(,"file":".bashrc",)" + content + "}"},
        {"filesystem.dir.mkfile",
         "{" + lib + R"(,"file":".config\/autostart","name":"evil.desktop",)" + content + "}"},
        {"filesystem.dir.mkfile", "{" + lib + R"(,"file":"","name":"evil.txt",)" + content + "}"},
        {"filesystem.dir.delete", "{" + lib + R"(,"file":""})"},
        {"filesystem.dir.read", "{" + lib + R"(,"file":""})"},
        {"filesystem.file.read", "{" + lib + R"(,"file":".bashrc"})"},
        {"filesystem.file.size", "{" + lib + R"(,"file":"note.txt"})"},
        {"filesystem.dir.file_exists", "{" + lib + R"(,"file":"","name":".bashrc"})"},
    };
    std::vector<std::string> answers;
    for (const auto& [name, params] : calls) {
      const Answer answer = Call(name, params);
      answers.push_back(name + " " + ToASCIIJSON(answer.Inner()));
    }
    return answers;
  }
};

TEST_F(LibraryLayouts, NoLayoutMakesTheHomeOrAFolderAboveItALibrary) {
  const std::string home = Home().string();
  const struct {
    std::string user_dirs;  // XDG_DOCUMENTS_DIR, empty for none
    fsys::path link;        // where Documents leads, empty for the folder itself
  } layouts[] = {
      {"$HOME/.", {}},
      {"$HOME/Documents/..", {}},
      {"$HOME/./", {}},
      {root_.string() + "/./home/", {}},
      {home + "/Archive/..", {}},
      {root_.string(), {}},
      {"/", {}},
      {"", Home()},
      {"", "."},
      {"", ".."},
      {"", "/"},
      {"", "../home/."},
  };
  client_.reset();
  RunAsOrdinaryUser(root_, [&] {
    for (const auto& layout : layouts) {
      const std::string name = layout.user_dirs + " -> " + layout.link.string();
      SetDocuments(layout.user_dirs);
      if (!layout.link.empty()) LinkDocuments(layout.link);
      RestartClient();
      const std::vector<std::string> documents = Attempts("documents");
      const std::vector<std::string> undetermined = Attempts("movies");
      EXPECT_EQ(documents, undetermined) << name;
      EXPECT_NE(documents[0].find(InAnswer(kOnlyInLibraries)), std::string::npos)
          << name << documents[0];
      EXPECT_EQ(ReadFile(Home() / ".bashrc"), "original") << name;
      EXPECT_TRUE(fsys::is_empty(Home() / ".config" / "autostart")) << name;
      EXPECT_FALSE(fsys::exists(Home() / "evil.txt")) << name;
      EXPECT_TRUE(fsys::exists(Home() / "Archive" / "note.txt")) << name;
      if (!layout.link.empty()) {
        fsys::remove(Documents());
        fsys::create_directory(Documents());
        WriteFile(Documents() / "note.txt", "documents");
      }
    }
  });
  RestartClient();
}

TEST_F(LibraryLayouts, OrdinaryFoldersStillWorkHoweverTheyAreWritten) {
  const struct {
    std::string user_dirs;
    fsys::path link;
    fsys::path folder;  // where the library really is
  } layouts[] = {
      {"", {}, Documents()},
      {"$HOME/Documents/", {}, Documents()},
      {"$HOME/./Documents", {}, Documents()},
      {"$HOME/Archive/../Documents", {}, Documents()},
      {"", Home() / "Archive", Home() / "Archive"},
      {"", "Archive", Home() / "Archive"},
      {"", "./Archive/../Archive", Home() / "Archive"},
  };
  client_.reset();
  RunAsOrdinaryUser(root_, [&] {
    for (const auto& layout : layouts) {
      const std::string name = layout.user_dirs + " -> " + layout.link.string();
      SetDocuments(layout.user_dirs);
      if (!layout.link.empty()) LinkDocuments(layout.link);
      RestartClient();
      EXPECT_EQ(Call("filesystem.file.write",
                     {{"library", "documents"}, {"file", "note.txt"}, {"content", "TkVX"}})
                    .ResultText(),
                "true")
          << name;
      EXPECT_EQ(ReadFile(layout.folder / "note.txt"), "NEW") << name;
      EXPECT_NE(Call("filesystem.dir.read", {{"library", "documents"}, {"file", ""}})
                    .text->find(R"({"name":"note.txt",)"),
                std::string::npos)
          << name;
      WriteFile(layout.folder / "note.txt", "old");
      if (!layout.link.empty()) {
        fsys::remove(Documents());
        fsys::create_directory(Documents());
        WriteFile(Documents() / "note.txt", "documents");
      }
    }
  });
  RestartClient();
}

TEST_F(LibraryLayouts, EveryLibrarySetToTheHomeIsOff) {
  WriteFile(Home() / ".config" / "user-dirs.dirs",
            "XDG_PICTURES_DIR=\"$HOME/.\"\nXDG_MUSIC_DIR=\"$HOME/Music/..\"\n"
            "XDG_DOWNLOAD_DIR=\"$HOME/Downloads/../\"\nXDG_VIDEOS_DIR=\"" +
                Home().string() + "/./\"\n");
  for (std::string_view library :
       {"pictures", "camera", "music", "alarms", "ringtones", "movies", "downloads"}) {
    EXPECT_EQ(Call("filesystem.file.write",
                   {{"library", library}, {"file", ".bashrc"}, {"content", "RVZJTA=="}})
                  .Message(),
              kOnlyInLibraries)
        << library;
    EXPECT_EQ(Call("filesystem.dir.read", {{"library", library}, {"file", ""}}).Message(),
              "Exception [EWSCFileSystemException] : Le r\xC3\xA9pertoire n'existe pas")
        << library;
  }
  EXPECT_EQ(ReadFile(Home() / ".bashrc"), "original");
}

// While the library folder's link is swapped between its folder and the home folder, calls
// that change it land in its folder or are refused: never in the home.
TEST_F(LibraryLayouts, CallsRacingALinkSwapOnTheLibraryFolderCannotEscape) {
  const fsys::path real = Home() / "RealDocs";
  fsys::create_directory(real);
  WriteFile(real / ".bashrc", "docs");
  fsys::create_directory_symlink(Home(), root_ / "to-home");
  fsys::create_directory_symlink(real, root_ / "to-real");
  LinkDocuments(real);
  RestartClient();

  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    const fsys::path spare = root_ / "spare";
    for (bool to_home = true; !stop.load(); to_home = !to_home) {
      std::error_code ignored;
      fsys::remove(spare, ignored);
      fsys::create_directory_symlink(to_home ? Home() : real, spare, ignored);
      // Swapped in one step: the name always exists, leading to one or the other.
      fsys::rename(spare, Documents(), ignored);
    }
  });
  int landed = 0;
  for (int round = 0; round < 300; ++round) {
    const std::string name = "evil-" + std::to_string(round) + ".txt";
    landed += Call("filesystem.file.write",
                   {{"library", "documents"}, {"file", ".bashrc"}, {"content", "RVZJTA=="}})
                  .Success();
    Call("filesystem.dir.mkfile",
         {{"library", "documents"}, {"file", ""}, {"name", name}, {"content", "RVZJTA=="}});
    Call("filesystem.dir.mkdir",
         R"({"library":"documents","file":"","name":"evil-dir","recursive":true})");
    Call("filesystem.dir.unlink", {{"library", "documents"}, {"file", ""}, {"name", name}});
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(ReadFile(Home() / ".bashrc"), "original");
  for (const auto& entry : fsys::directory_iterator(Home()))
    EXPECT_EQ(entry.path().filename().string().rfind("evil", 0), std::string::npos) << entry.path();
  std::printf("racing writes: %d of 300 landed in the library's own folder\n", landed);
}

}  // namespace
}  // namespace korvel::test
