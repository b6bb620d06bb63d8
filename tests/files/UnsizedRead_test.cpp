// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// file.read of a file that announces no size but gives content as it is read, as the kernel's
// pseudo files do: what it gives is answered up to the whole-read limit, and one that gives
// more is refused at once instead of being read without end.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "FileServiceFixture.h"
#include "base/Base64.h"
#include "files/FileService.h"
#include "support/PrivateMount.h"

namespace korvel::test {
namespace {

namespace fsys = std::filesystem;

const std::string kTooLong =
    "Exception [EWSCFileSystemException] : Fichier plus long que sa taille annonc\xC3\xA9"
    "e (plus de 16 Mio)";

std::string ReadWhole(const fsys::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A procfs mounted in the Documents library, in a mount namespace of the test's own, before the
// client and its worker thread are made, so that they see it: its files announce a size of 0,
// /proc/self/pagemap gives 8 bytes for each page the process could map.
class UnsizedRead : public FileServiceTest {
 protected:
  fsys::path MakeRoot() override {
    const fsys::path root = FileServiceTest::MakeRoot();
    const fsys::path kernel = root / "home" / "Documents" / "kernel";
    fsys::create_directories(kernel);
    mount_.emplace("proc", "", kernel);
    return root;
  }
  void SetUp() override {
    FileServiceTest::SetUp();
    if (!mount_->WhyNot().empty())
      GTEST_SKIP() << "no procfs of the test's own: " << mount_->WhyNot();
  }
  void TearDown() override {
    // Gone before the test's world is removed, which must not reach into it.
    mount_.reset();
    FileServiceTest::TearDown();
  }

  std::optional<PrivateMount> mount_;
};

TEST_F(UnsizedRead, AFileThatAnnouncesNoSizeIsAnsweredWithWhatItGives) {
  ASSERT_EQ(fsys::file_size(Documents() / "kernel" / "version"), 0u);
  const Answer answer =
      Call("filesystem.file.read", {{"library", "documents"}, {"file", "kernel\\version"}});
  ASSERT_TRUE(answer.Success()) << *answer.text;
  std::string expected = "\"";
  AppendBase64JSON(ReadWhole("/proc/version"), expected);
  expected += "\"";
  EXPECT_EQ(answer.ResultText(), expected);
  EXPECT_GT(answer.ResultText().size(), 10u);
}

TEST_F(UnsizedRead, OneThatGivesMoreThanTheLimitIsRefusedAndTheNextCallServed) {
  ASSERT_EQ(fsys::file_size(Documents() / "kernel" / "self" / "pagemap"), 0u);
  const Answer answer =
      Call("filesystem.file.read", {{"library", "documents"}, {"file", "kernel\\self\\pagemap"}});
  EXPECT_EQ(answer.Message(), kTooLong);
  EXPECT_EQ(answer.ResultText(), "(none)");

  WriteFile(Documents() / "small.txt", "abc");
  EXPECT_EQ(
      Call("filesystem.file.read", {{"library", "documents"}, {"file", "small.txt"}}).ResultText(),
      "\"YWJj\"");
}

// The same through the file service's reading alone, on the system's own /proc (which the
// calls may not reach).
TEST(UnsizedFile, PagemapIsRefusedPastTheLimit) {
  JSONValue value =
      files::Base64StringOf(fs::OpenForReading("/proc/self/pagemap"), [] { return false; });
  std::string out;
  try {
    value.WriteASCII(out);
    ADD_FAILURE() << "read " << out.size() << " bytes of text";
  } catch (const EWSCFileSystemException& e) {
    EXPECT_EQ(BracketedErrorText(e), kTooLong);
  }
  EXPECT_LE(out.capacity(), std::size_t{64} << 20);

  // An empty file is still read as empty.
  char pattern[] = "/tmp/korvel-empty-XXXXXX";
  const int fd = mkstemp(pattern);
  ASSERT_GE(fd, 0);
  close(fd);
  std::string empty;
  files::Base64StringOf(fs::OpenForReading(pattern), [] { return false; }).WriteASCII(empty);
  EXPECT_EQ(empty, "\"\"");
  fsys::remove(pattern);
}

}  // namespace
}  // namespace korvel::test
