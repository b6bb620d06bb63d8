// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The user's choice for each library: shared for reading and writing, for reading only, or not
// at all; and whether "root" reads the whole disk.

#include <gtest/gtest.h>

#include "FileServiceFixture.h"
#include "base/JsonAccess.h"

namespace korvel::test {
namespace {

namespace fsys = std::filesystem;

// The \x65 is a plain "e": written as a letter it would be taken as a third digit of the \xA9
// escape before it.
const std::string kReadOnly =
    "Exception [EWSCFileSystemException] : Acc\xC3\xA8s refus\xC3\xA9 : cette "
    "biblioth\xC3\xA8que est partag\xC3\xA9\x65 en lecture seule";

using files::Access;

// Inside this fixture and its tests the bare name SharingChoices means the fixture, so the
// settings type has to be spelled files::SharingChoices.
class SharingChoices : public FileServiceTest {
 protected:
  void SetUp() override {
    FileServiceTest::SetUp();
    // Each folder gets the same content, one subfolder "d" and one file "a.txt" holding "a", so
    // the same literals can be checked for whichever library it backs.
    for (const char* folder : {"Documents", "Pictures", "Music", "Videos", "Downloads"}) {
      fsys::create_directories(Home() / folder / "d");
      WriteFile(Home() / folder / "a.txt", "a");
    }
  }

  // Every call on a library, less the call numbers: the reading calls, then the changing ones.
  std::vector<std::string> Answers(std::string_view library) {
    const std::string lib = "\"library\":" + Quoted(library);
    // The tests pick answers by position: 0 to 4 are the reading calls, 5 to 12 the changing ones,
    // so a call added or moved here shifts those indexes. The calls also build on each other when
    // writing is allowed: once 6 has renamed a.txt to b.txt, 7 and 11 no longer find a.txt, and
    // once 10 has renamed "d" to "e", 12 no longer finds "d".
    const std::string calls[][2] = {
        {"filesystem.dir.read", "{" + lib + R"(,"file":""})"},
        {"filesystem.dir.file_exists", "{" + lib + R"(,"file":"","name":"a.txt"})"},
        {"filesystem.file.isFile", "{" + lib + R"(,"file":"a.txt"})"},
        {"filesystem.file.read", "{" + lib + R"(,"file":"a.txt"})"},
        {"filesystem.file.size", "{" + lib + R"(,"file":"a.txt"})"},
        {"filesystem.file.write", "{" + lib + R"(,"file":"a.txt","content":"TkVX"})"},
        {"filesystem.file.rename", "{" + lib + R"(,"file":"a.txt","name":"b.txt"})"},
        {"filesystem.file.delete", "{" + lib + R"(,"file":"a.txt"})"},
        {"filesystem.dir.mkfile", "{" + lib + R"(,"file":"","name":"n.txt","content":"TkVX"})"},
        {"filesystem.dir.mkdir", "{" + lib + R"(,"file":"","name":"n","recursive":false})"},
        {"filesystem.dir.rename", "{" + lib + R"(,"file":"d","name":"e"})"},
        {"filesystem.dir.unlink", "{" + lib + R"(,"file":"","name":"a.txt"})"},
        {"filesystem.dir.delete", "{" + lib + R"(,"file":"d"})"},
    };
    std::vector<std::string> answers;
    for (const auto& [name, params] : calls) {
      // An answer without "mdate", such as a refused listing, is kept whole: find gives npos, and
      // substr(0, npos) is the full text.
      std::string inner = ToASCIIJSON(Call(name, params).Inner());
      // Listings differ by their times only between libraries.
      if (name == "filesystem.dir.read") inner = inner.substr(0, inner.find("\"mdate\""));
      // The call's name in front makes a failed comparison show which call differed.
      answers.push_back(name + " " + inner);
    }
    return answers;
  }
};

TEST_F(SharingChoices, EachLibraryIsSharedAsTheUserChose) {
  // The choice is a pointer to member, so one loop can set a different field for each row. Several
  // libraries hang on one field: "camera" follows pictures, and "alarms" and "ringtones" follow
  // music.
  const struct {
    std::string_view library;
    const char* folder;
    Access files::SharingChoices::*choice;
  } libraries[] = {
      {"documents", "Documents", &files::SharingChoices::documents},
      {"pictures", "Pictures", &files::SharingChoices::pictures},
      {"camera", "Pictures", &files::SharingChoices::pictures},
      {"music", "Music", &files::SharingChoices::music},
      {"alarms", "Music", &files::SharingChoices::music},
      {"ringtones", "Music", &files::SharingChoices::music},
      {"movies", "Videos", &files::SharingChoices::videos},
      {"downloads", "Downloads", &files::SharingChoices::downloads},
  };
  // Not shared, a library answers as one whose folder cannot be determined, or any unknown
  // name: the gateway learns nothing new.
  const std::vector<std::string> unknown = Answers("templates");
  for (const auto& lib : libraries) {
    const fsys::path folder = Home() / lib.folder;
    // Read-write comes last because it alone alters the folder; the two rounds before it need
    // a.txt and "d" in place.
    for (const Access access : {Access::kOff, Access::kReadOnly, Access::kReadWrite}) {
      files::SharingChoices choices;
      choices.*lib.choice = access;
      client_->Sharing().SetChoices(choices);
      // Taken before Answers, which sends the changing calls in every round, whatever the access.
      const std::vector<std::string> before = Snapshot(folder);
      const std::vector<std::string> answers = Answers(lib.library);
      const std::string name = std::string(lib.library) + " " + std::to_string(int(access));
      // An assertion that ends the test, since the checks below index into the answers; 5 reading
      // and 8 changing calls make 13.
      ASSERT_EQ(answers.size(), 13u);
      switch (access) {
        case Access::kOff:
          // Compares all 13 answers, so a refused change must read the same as for an unknown name
          // too.
          EXPECT_EQ(answers, unknown) << name;
          EXPECT_EQ(Snapshot(folder), before) << name;
          break;
        case Access::kReadOnly:
          // Read as ever; every change refused with its own text, and nothing changed.
          EXPECT_NE(answers[0].find(R"("rows":[{"name":"d",)"), std::string::npos) << name;
          EXPECT_NE(answers[3].find(R"("results":"YQ==")"), std::string::npos) << name;
          // Starts at file.write, the first changing call.
          for (std::size_t i = 5; i < answers.size(); ++i)
            EXPECT_NE(answers[i].find(InAnswer(kReadOnly)), std::string::npos)
                << name << answers[i];
          EXPECT_EQ(Snapshot(folder), before) << name;
          break;
        case Access::kReadWrite:
          // file.write, dir.mkfile and dir.rename: their targets are untouched by the calls before
          // them, unlike the deletions, whose entries have been renamed by then.
          for (const std::size_t i : {5, 8, 10})
            EXPECT_NE(answers[i].find(R"("success":true)"), std::string::npos)
                << name << answers[i];
          EXPECT_TRUE(fsys::exists(folder / "n.txt")) << name;
          // Back as it was, for the next library that shares the folder.
          fsys::remove_all(folder);
          // Without this, "camera" would find b.txt and "e" left by "pictures", and its read-only
          // round would fail.
          fsys::create_directories(folder / "d");
          WriteFile(folder / "a.txt", "a");
          break;
      }
    }
  }
}

// Under "root" a file is named by its full path in wire form rather than relative to a library
// folder. The first reads run before any SetChoices call, so they also pin down that the whole
// disk is readable by default.
TEST_F(SharingChoices, TheWholeDiskIsReadOrNotSharedAtAll) {
  const std::string file = Wire(Documents() / "a.txt");
  const auto read = [&] {
    return ToASCIIJSON(Call("filesystem.file.read", {{"library", "root"}, {"file", file}}).Inner());
  };
  EXPECT_EQ(read(), R"({"success":true,"message":"","results":"YQ=="})");
  EXPECT_NE(
      Call("filesystem.dir.read", {{"library", "root"}, {"file", ""}}).text->find(R"("total":1)"),
      std::string::npos);
  // Even asked for, the whole disk is never written.
  files::SharingChoices choices;
  // The refusal expected below is a text of its own, not kReadOnly, which belongs to libraries
  // shared for reading only.
  choices.whole_disk = Access::kReadWrite;
  client_->Sharing().SetChoices(choices);
  EXPECT_EQ(
      Call("filesystem.file.write", {{"library", "root"}, {"file", file}, {"content", "TkVX"}})
          .Message(),
      "Exception [EWSCFileSystemException] : fonction disponible seulement dans les "
      "biblioth\xC3\xA8ques");

  choices.whole_disk = Access::kOff;
  client_->Sharing().SetChoices(choices);
  // The file is still on the disk; the answer is the one for a missing file and does not mention
  // sharing.
  EXPECT_EQ(
      read(),
      R"({"success":false,"message":"Exception [EWSCFileSystemException] : Le fichier n'existe pas"})");
  EXPECT_EQ(
      ToASCIIJSON(Call("filesystem.dir.read", {{"library", "root"}, {"file", ""}}).Inner()),
      ToASCIIJSON(Call("filesystem.dir.read", {{"library", "nothing"}, {"file", ""}}).Inner()));
  // isFile reports false as an ordinary result, where file.read answers with an exception text.
  EXPECT_EQ(Call("filesystem.file.isFile", {{"library", "root"}, {"file", file}}).ResultText(),
            "false");
  // Naming the drive outright must not get round the choice: the path is answered as a folder that
  // does not exist.
  EXPECT_EQ(Call("filesystem.dir.read", {{"library", "root"}, {"file", "C:\\"}}).Message(),
            "Exception [EWSCFileSystemException] : Le r\xC3\xA9pertoire n'existe pas");
  // The libraries are shared all the same.
  EXPECT_EQ(
      Call("filesystem.file.read", {{"library", "documents"}, {"file", "a.txt"}}).ResultText(),
      R"("YQ==")");
}

}  // namespace
}  // namespace korvel::test
