// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Links that users keep in their libraries: the changing calls follow those that stay inside
// the library and are refused by those that lead out of it, whatever the call.

#include <gtest/gtest.h>

#include "FileServiceFixture.h"

namespace korvel::test {
namespace {

namespace fsys = std::filesystem;

// Checks that changing calls judge a link by where it leads and not by how it is written. SetUp
// builds links that leave the library and links that stay in it; Change turns a call into request
// text and passes it to Call. One test expects refusals and compares snapshots, another expects
// success and looks in sub for the result. The last two cover deleting or renaming a link itself,
// and a library folder that is a link.
const std::string kAccessDenied = "Exception [EInOutError] : Acc\xC3\xA8s refus\xC3\xA9";

class Links : public FileServiceTest {
 protected:
  void SetUp() override {
    FileServiceTest::SetUp();
    fsys::create_directories(Documents() / "sub" / "d");
    WriteFile(Documents() / "sub" / "a.txt", "a");
    // Out of the library: absolute, relative, to a file, through a chain of links.
    fsys::create_directory_symlink(Outside(), Documents() / "out");
    // Resolved from Documents, the first ".." is the home and the second the folder above it,
    // where outside lies.
    fsys::create_directory_symlink("../../outside", Documents() / "out-rel");
    fsys::create_symlink(Outside() / "keep.txt", Documents() / "keep-link.txt");
    // Leads to out, which leads on to the outside folder: looking only at the first link would
    // find a target that seems to be in the library.
    fsys::create_directory_symlink("out", Documents() / "chain");
    // Enters sub, then climbs to Documents, to the home and to the folder above, so
    // up\outside\keep.txt is the outside file. The target starts with a name inside the library,
    // so its beginning proves nothing.
    fsys::create_directory_symlink("sub/../../..", Documents() / "up");
    // Inside it: relative, absolute, to a file.
    fsys::create_directory_symlink("sub", Documents() / "in");
    // An absolute target is not in itself a reason to refuse: this one comes back into the
    // library.
    fsys::create_directory_symlink(Documents() / "sub", Documents() / "in-abs");
    fsys::create_symlink("sub/a.txt", Documents() / "a-link.txt");
  }

  // Here extra is raw JSON without its leading comma, and the content is base64 for NEW, which the
  // tests look for after a write.
  Answer Change(std::string_view call, std::string_view file, std::string_view name = "",
                std::string_view extra = "") {
    std::string params = R"({"library":"documents","file":)" + Quoted(file) + R"(,"name":)" +
                         Quoted(name) + R"(,"content":"TkVX")";
    if (!extra.empty()) {
      params += ',';
      params += extra;
    }
    return Call(call, params + "}");
  }
};

TEST_F(Links, ChangesThroughALinkThatLeavesTheLibraryAreRefused) {
  // The links stand as the last part of the path, as in keep-link.txt, or before it, as in
  // out\keep.txt. In the recursive mkdir row, out\a is to be made on the way, so the link must be
  // judged before the first folder is created.
  const struct {
    std::string_view call, file, name, extra;
  } cases[] = {
      {"filesystem.file.write", "out\\keep.txt", "", ""},
      {"filesystem.file.write", "out-rel\\keep.txt", "", ""},
      {"filesystem.file.write", "keep-link.txt", "", ""},
      {"filesystem.file.write", "chain\\inner\\deep.txt", "", ""},
      {"filesystem.file.write", "up\\outside\\keep.txt", "", ""},
      {"filesystem.file.delete", "out\\keep.txt", "", ""},
      {"filesystem.file.delete", "up\\outside\\inner\\deep.txt", "", ""},
      {"filesystem.file.rename", "out\\keep.txt", "renamed.txt", ""},
      {"filesystem.file.rename", "chain\\keep.txt", "renamed.txt", ""},
      {"filesystem.dir.delete", "out\\inner", "", ""},
      {"filesystem.dir.delete", "out-rel\\inner", "", ""},
      {"filesystem.dir.mkdir", "out", "new", R"("recursive":false)"},
      {"filesystem.dir.mkdir", "out\\a", "b", R"("recursive":true)"},
      {"filesystem.dir.mkfile", "out", "new.txt", ""},
      {"filesystem.dir.mkfile", "out-rel\\inner", "new.txt", ""},
      {"filesystem.dir.rename", "out\\inner", "moved", ""},
      {"filesystem.dir.unlink", "out", "keep.txt", ""},
      {"filesystem.dir.unlink", "chain\\inner", "deep.txt", ""},
  };
  const std::vector<std::string> outside = Snapshot(Outside());
  const std::vector<std::string> documents = Snapshot(Documents());
  for (const auto& c : cases) {
    const Answer answer = Change(c.call, c.file, c.name, c.extra);
    EXPECT_EQ(answer.Message(), kAccessDenied) << c.call << " " << c.file;
    // Compared after every call, so that a failure names the call that caused it; the library
    // itself is compared once, after the loop.
    EXPECT_EQ(Snapshot(Outside()), outside) << c.call << " " << c.file;
  }
  EXPECT_EQ(Snapshot(Documents()), documents);
}

TEST_F(Links, ChangesThroughALinkThatStaysInsideWork) {
  // The rows depend on their order and on one another: mkfile creates made.txt, the next row
  // renames it to renamed.txt, and d becomes e. The deletions further down use those new names.
  const struct {
    std::string_view call, file, name, extra;
    fsys::path made;  // what exists afterwards, inside sub
  } cases[] = {
      {"filesystem.file.write", "in\\a.txt", "", "", "a.txt"},
      {"filesystem.file.write", "in-abs\\a.txt", "", "", "a.txt"},
      {"filesystem.file.write", "a-link.txt", "", "", "a.txt"},
      {"filesystem.dir.mkdir", "in", "new", R"("recursive":false)", "new"},
      {"filesystem.dir.mkdir", "in-abs\\deep", "er", R"("recursive":true)", "deep/er"},
      {"filesystem.dir.mkfile", "in-abs", "made.txt", "", "made.txt"},
      {"filesystem.file.rename", "in\\made.txt", "renamed.txt", "", "renamed.txt"},
      {"filesystem.dir.rename", "in-abs\\d", "e", "", "e"},
  };
  for (const auto& c : cases) {
    const Answer answer = Change(c.call, c.file, c.name, c.extra);
    EXPECT_EQ(answer.ResultText(), "true") << c.call << " " << c.file << answer.Message();
    EXPECT_TRUE(fsys::exists(Documents() / "sub" / c.made)) << c.call << " " << c.file;
  }
  EXPECT_EQ(ReadFile(Documents() / "sub" / "a.txt"), "NEW");
  // The write must go through the link to sub/a.txt and leave the link in place; putting a new
  // file over a-link.txt would lose it.
  EXPECT_TRUE(fsys::is_symlink(Documents() / "a-link.txt"));

  for (const auto& [call, file, name] :
       {std::tuple{"filesystem.file.delete", "in\\renamed.txt", ""},
        std::tuple{"filesystem.dir.unlink", "in-abs", "a.txt"},
        std::tuple{"filesystem.dir.delete", "in\\e", ""}}) {
    // Deleting through in or in-abs removes the entry inside sub, since the link is here only the
    // way to it.
    EXPECT_EQ(Change(call, file, name).ResultText(), "true") << call << " " << file;
  }
  EXPECT_FALSE(fsys::exists(Documents() / "sub" / "renamed.txt"));
  EXPECT_FALSE(fsys::exists(Documents() / "sub" / "a.txt"));
  EXPECT_FALSE(fsys::exists(Documents() / "sub" / "e"));
}

// A link in the library is itself an entry of the library: deleting or renaming it touches
// nothing it points to.
TEST_F(Links, ALinkItselfMayBeDeletedOrRenamed) {
  const std::vector<std::string> outside = Snapshot(Outside());
  // Writing to keep-link.txt is refused above because a write follows the last link; a deletion
  // acts on the link's own name, so the same path is accepted.
  EXPECT_EQ(Change("filesystem.file.delete", "keep-link.txt").ResultText(), "true");
  EXPECT_EQ(Change("filesystem.dir.rename", "out", "elsewhere").ResultText(), "true");
  // This works on the name given by the rename just before, and must remove the link without
  // emptying the outside folder.
  EXPECT_EQ(Change("filesystem.dir.delete", "elsewhere").ResultText(), "true");
  // symlink_status looks at the link itself; a plain exists would follow it and report a leftover
  // link with a missing target as gone.
  EXPECT_FALSE(fsys::exists(fsys::symlink_status(Documents() / "keep-link.txt")));
  EXPECT_FALSE(fsys::exists(fsys::symlink_status(Documents() / "elsewhere")));
  EXPECT_EQ(Snapshot(Outside()), outside);
}

// Documents kept on another disk, reached through a link: the link is the library.
TEST_F(Links, ALibraryFolderThatIsALinkIsTheLibrary) {
  // The folder moves with its contents, so the links made by SetUp now stand in elsewhere.
  fsys::rename(Documents(), Home() / "elsewhere");
  fsys::create_directory_symlink(Home() / "elsewhere", Documents());
  EXPECT_EQ(Change("filesystem.file.write", "sub\\a.txt").ResultText(), "true");
  // in-abs still holds the old path through Documents. It passes through the library's own link to
  // elsewhere/sub, so the target has to be compared with the library's real folder, not with the
  // text of its path.
  EXPECT_EQ(Change("filesystem.file.write", "in-abs\\a.txt").ResultText(), "true");
  // An empty file means the library folder itself, here reached only by the link.
  EXPECT_EQ(Change("filesystem.dir.mkfile", "", "top.txt").ResultText(), "true");
  EXPECT_EQ(ReadFile(Home() / "elsewhere" / "sub" / "a.txt"), "NEW");
  EXPECT_EQ(ReadFile(Home() / "elsewhere" / "top.txt"), "NEW");
  // Accepting a link as the library does not loosen the rule for the links in it: out still leaves
  // the real folder.
  EXPECT_EQ(Change("filesystem.file.write", "out\\keep.txt").Message(), kAccessDenied);
  EXPECT_EQ(ReadFile(Outside() / "keep.txt"), "outside");
}

}  // namespace
}  // namespace korvel::test
