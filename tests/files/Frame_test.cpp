// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include "FileServiceFixture.h"

namespace korvel::test {
namespace {

using Frame = FileServiceTest;

// Checks what the file calls have in common: the exact text of an answer, the errors for absent or
// oddly typed params, the refusal to change anything through the root library, and the routing of
// each name. The tests send through the fixture's Call and compare message and result separately;
// only the first uses Deliver, to compare whole answers byte for byte. This list drives the tests
// that loop over the calls, so a new call belongs here too.
constexpr const char* kAllCalls[] = {
    "filesystem.dir.delete", "filesystem.dir.file_exists", "filesystem.dir.mkdir",
    "filesystem.dir.mkfile", "filesystem.dir.read",        "filesystem.dir.rename",
    "filesystem.dir.unlink", "filesystem.file.delete",     "filesystem.file.isFile",
    "filesystem.file.read",  "filesystem.file.rename",     "filesystem.file.size",
    "filesystem.file.write"};

const std::string kLibrariesOnly =
    "Exception [EWSCFileSystemException] : fonction disponible seulement dans les "
    "biblioth\xC3\xA8ques";

TEST_F(Frame, AnswerTakesTheWireFormExactly) {
  std::filesystem::create_directory(Documents() / "old");
  sent_.clear();
  Deliver(
      R"({"call":"filesystem.dir.delete","callId":5,"params":{"library":"documents","file":"old"}})");
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(
      sent_[0],
      R"({"callId":5,"answer":"filesystem.dir.delete","results":{"success":true,"message":"","results":true},"success":true})");
  // Names are matched with their case, so FILE is unknown, yet the answer echoes it as received.
  // Only the inner success turns false and the inner results member is left out; the outer success
  // stays true.
  Deliver(R"({"call":"filesystem.FILE.read","callId":6})");
  EXPECT_EQ(
      sent_.at(1),
      R"({"callId":6,"answer":"filesystem.FILE.read","results":{"success":false,"message":"fonction non support\u00E9e"},"success":true})");
}

TEST_F(Frame, EmptyParamsTakeTheTemplate) {
  // An empty object differs from absent params: no call complains about the library here. Most
  // writing calls give the refusal that the root library gets, while mkdir and file.write stop
  // earlier, at the missing "recursive" and "content".
  const struct {
    const char* call;
    std::string message;
    std::string result;
  } cases[] = {
      {"filesystem.dir.read",
       "Exception [EWSCFileSystemException] : Le r\xC3\xA9pertoire n'existe pas", "{}"},
      {"filesystem.dir.mkdir",
       "Exception [EJSONValueNotAssigned] : \"recursive\" non assign\xC3\xA9", "(none)"},
      {"filesystem.file.write",
       "Exception [EJSONValueNotAssigned] : \"content\" non assign\xC3\xA9", "(none)"},
      {"filesystem.dir.delete", kLibrariesOnly, "(none)"},
      {"filesystem.dir.mkfile", kLibrariesOnly, "(none)"},
      {"filesystem.dir.rename", kLibrariesOnly, "(none)"},
      {"filesystem.dir.unlink", kLibrariesOnly, "(none)"},
      {"filesystem.file.delete", kLibrariesOnly, "(none)"},
      {"filesystem.file.rename", kLibrariesOnly, "(none)"},
      {"filesystem.file.read", "Exception [EWSCFileSystemException] : Le fichier n'existe pas",
       "(none)"},
      {"filesystem.file.size", "Exception [EWSCFileSystemException] : Le fichier n'existe pas",
       "(none)"},
      {"filesystem.file.isFile", "", "false"},
      {"filesystem.dir.file_exists", "", "false"},
  };
  for (const auto& c : cases) {
    const Answer answer = Call(c.call, "{}");
    // An empty expected message also stands for success: isFile and file_exists succeed with the
    // result false, and the other rows must fail.
    EXPECT_EQ(answer.Success(), c.message.empty()) << c.call;
    EXPECT_EQ(answer.Message(), c.message) << c.call;
    EXPECT_EQ(answer.ResultText(), c.result) << c.call;
  }
}

TEST_F(Frame, ParamsAbsentOrNotAnObjectFailAtTheLibrary) {
  const std::string missing = "Exception [EJSONValueNotAssigned] : \"library\" non assign\xC3\xA9";
  for (const char* call : kAllCalls) {
    // The empty text makes Call leave params out; the other four are valid JSON but no objects.
    // All five must give the same message for each call.
    for (std::string_view params : {"", "\"documents\"", "[1,2]", "null", "12"}) {
      const Answer answer = Call(call, params);
      EXPECT_FALSE(answer.Success()) << call << " " << params;
      EXPECT_EQ(answer.Message(), missing) << call << " " << params;
      // dir.read still carries its empty result object.
      EXPECT_EQ(answer.ResultText(), std::string(call) == "filesystem.dir.read" ? "{}" : "(none)");
    }
  }
}

TEST_F(Frame, MembersOfOtherTypesAreReadAsText) {
  // Files with these names exist so that isFile can be true only if the number 12 and the boolean
  // true were turned into the texts "12" and "true".
  WriteFile(Documents() / "12", "x");
  WriteFile(Documents() / "true", "x");
  EXPECT_EQ(Call("filesystem.file.isFile", R"({"library":"documents","file":12})").ResultText(),
            "true");
  EXPECT_EQ(Call("filesystem.file.isFile", R"({"library":"documents","file":true})").ResultText(),
            "true");
  // An object or an array reads as the empty text: the library folder, no file.
  EXPECT_EQ(
      Call("filesystem.file.isFile", R"({"library":"documents","file":{"a":1}})").ResultText(),
      "false");
  // The empty array selects the library folder itself, and the number 12 then names the file "12"
  // inside it.
  EXPECT_EQ(Call("filesystem.dir.file_exists", R"({"library":"documents","file":[],"name":12})")
                .ResultText(),
            "true");
  // The first of two members of the same name counts.
  EXPECT_EQ(
      Call("filesystem.file.isFile", R"({"library":"documents","file":"12","file":"missing"})")
          .ResultText(),
      "true");
  // `recursive` must be a JSON boolean.
  for (std::string_view recursive : {"\"true\"", "1", "null"}) {
    const Answer answer =
        Call("filesystem.dir.mkdir", R"({"library":"documents","file":"","name":"n","recursive":)" +
                                         std::string(recursive) + "}");
    EXPECT_EQ(answer.Message(), "Exception [EJSONValueInvalidType] : \"recursive\" type invalide");
  }
  // The type error must come before any change to the disk.
  EXPECT_FALSE(std::filesystem::exists(Documents() / "n"));
}

TEST_F(Frame, TheRootLibraryOnlyReads) {
  const std::filesystem::path target = Documents() / "t";
  std::filesystem::create_directory(target);
  WriteFile(target / "f.txt", "keep");
  // Taken over the whole root, so a change outside the library would show as well.
  const std::vector<std::string> before = Snapshot(root_);
  const std::string folder = Wire(target);
  const std::string file = Wire(target / "f.txt");
  // The library name is spelled in several cases, since "Root" and "rOOt" must be refused like
  // "root". The mkdir row is written by hand because Params makes only string members and
  // "recursive" must be a boolean.
  const struct {
    const char* call;
    std::string params;
  } cases[] = {
      {"filesystem.dir.delete", Params({{"library", "root"}, {"file", folder}})},
      {"filesystem.dir.mkdir",
       R"({"library":"Root","file":)" + Quoted(folder) + R"(,"name":"n","recursive":true})"},
      {"filesystem.dir.mkfile", Params({{"library", "ROOT"}, {"file", folder}, {"name", "n"}})},
      {"filesystem.dir.rename", Params({{"library", "root"}, {"file", folder}, {"name", "n"}})},
      {"filesystem.dir.unlink", Params({{"library", "root"}, {"file", folder}, {"name", "f.txt"}})},
      {"filesystem.file.delete", Params({{"library", "root"}, {"file", file}})},
      {"filesystem.file.rename", Params({{"library", "rOOt"}, {"file", file}, {"name", "g"}})},
      {"filesystem.file.write", Params({{"library", "root"}, {"file", file}, {"content", "QUJD"}})},
  };
  for (const auto& c : cases) {
    const Answer answer = Call(c.call, c.params);
    EXPECT_EQ(answer.Message(), kLibrariesOnly) << c.call << " " << c.params;
  }
  EXPECT_TRUE(logs_.empty());
  // Snapshots hold modes and inode numbers besides content, so a file replaced by an equal one can
  // show up too.
  EXPECT_EQ(Snapshot(root_), before);

  // The reading calls accept it.
  EXPECT_EQ(Call("filesystem.file.isFile", {{"library", "root"}, {"file", file}}).ResultText(),
            "true");
  EXPECT_EQ(Call("filesystem.file.size", {{"library", "Root"}, {"file", file}}).ResultText(), "4");
  // The file still holds the four bytes "keep", which take eight Base64 characters, two of them
  // padding.
  EXPECT_EQ(Call("filesystem.file.read", {{"library", "ROOT"}, {"file", file}}).ResultText(),
            "\"a2VlcA==\"");
  EXPECT_EQ(
      Call("filesystem.dir.file_exists", {{"library", "root"}, {"file", folder}, {"name", "f.txt"}})
          .ResultText(),
      "true");
  // A missing content fails before the root guard.
  EXPECT_EQ(Call("filesystem.file.write", {{"library", "root"}, {"file", file}}).Message(),
            "Exception [EJSONValueNotAssigned] : \"content\" non assign\xC3\xA9");
  // The file does not exist either, so this also shows that content is checked before the file is
  // looked up.
  EXPECT_EQ(
      Call("filesystem.file.write", {{"library", "documents"}, {"file", "missing"}}).Message(),
      "Exception [EJSONValueNotAssigned] : \"content\" non assign\xC3\xA9");
}

TEST_F(Frame, EveryCallIsRouted) {
  for (const char* call : kAllCalls) {
    // Most calls fail on empty params, so only this one message counts as not routed. The literal
    // is split because a hex escape takes every hex digit that follows: \xA9e would be read as one
    // escape.
    EXPECT_NE(Call(call, "{}").Message(),
              "fonction non support\xC3\xA9"
              "e")
        << call;
  }
}

}  // namespace
}  // namespace korvel::test
