// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "FileServiceFixture.h"

namespace korvel::test {
namespace {

namespace fsys = std::filesystem;
using DirCalls = FileServiceTest;

// 2019-01-01 00:00 in the test's zone (two hours east of UTC), in UTC.
constexpr std::int64_t kNewYearUtc = 1546300800 - 7200;

// Sets the access and the modification time alike. The flags are 0, so a link is followed and its
// target gets the time. A failed ASSERT leaves this helper but not the test that called it.
void SetTime(const fsys::path& path, std::int64_t utc_seconds, long nanoseconds = 0) {
  const timespec times[2] = {{static_cast<time_t>(utc_seconds), nanoseconds},
                             {static_cast<time_t>(utc_seconds), nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Builds one row exactly as the service writes it, since the listings are compared as text and the
// order of the members counts. The name must come already quoted and escaped. mdate is in seconds
// shifted to local time, and directories are given with size 0.
std::string Row(std::string_view name_json, std::int64_t mdate, std::int64_t size, bool dir) {
  return "{\"name\":" + std::string(name_json) + ",\"mdate\":" + std::to_string(mdate) +
         ",\"inode\":\"\",\"size\":" + std::to_string(size) + ",\"type\":\"" +
         (dir ? "dir" : "file") + "\"}";
}

// The same message answers for a missing folder, for a file named as a folder, for another drive
// and for a path that climbs out with "..".
const std::string kMissingDir =
    "Exception [EWSCFileSystemException] : Le r\xC3\xA9pertoire n'existe pas";

// The folder mixes entries that must be listed with some that must be left out: names starting
// with a dot, a dangling link and a pipe. Links that lead to something are listed as the kind of
// their target.
TEST_F(DirCalls, ReadListsDirectoriesThenFilesInTheFileSystemOrder) {
  const fsys::path mixed = Documents() / "Mixed";
  fsys::create_directories(mixed / ".hiddendir");
  fsys::create_directory(mixed / "Zeta");
  fsys::create_directory(mixed / "alpha");
  WriteFile(mixed / ".hidden.txt", "h");
  WriteFile(mixed / "b.txt", "bbb");
  WriteFile(mixed / "a.txt", "");
  WriteFile(mixed / "c \xC3\xA9t\xC3\xA9 \xF0\x9F\x8C\x8A.txt", "12345");
  fsys::create_directory_symlink(Outside() / "inner", mixed / "link-to-dir");
  fsys::create_symlink(mixed / "b.txt", mixed / "link-to-file");
  fsys::create_symlink(mixed / "gone", mixed / "dangling");
  ASSERT_EQ(mkfifo((mixed / "pipe").c_str(), 0644), 0);
  // link-to-file needs no time of its own: its row shows the time of b.txt. For link-to-dir the
  // time is set on the folder it points to. In the zone of the test the rows then show 1546293600
  // + 7200 = 1546300800.
  for (const char* name : {"Zeta", "alpha", "b.txt", "a.txt", "link-to-dir"}) {
    SetTime(mixed / name, kNewYearUtc);
  }
  SetTime(mixed / "c \xC3\xA9t\xC3\xA9 \xF0\x9F\x8C\x8A.txt", kNewYearUtc + 1, 500000000);

  // The rows the listing must give, in the order readdir gives the entries.
  const std::map<std::string, std::string> dirs = {
      {"Zeta", Row("\"Zeta\"", 1546300800, 0, true)},
      {"alpha", Row("\"alpha\"", 1546300800, 0, true)},
      {"link-to-dir", Row("\"link-to-dir\"", 1546300800, 0, true)}};
  // The size and date of a link are those of the file behind it, so link-to-file has the 3 bytes
  // of b.txt.
  const std::map<std::string, std::string> files = {
      {"b.txt", Row("\"b.txt\"", 1546300800, 3, false)},
      {"a.txt", Row("\"a.txt\"", 1546300800, 0, false)},
      {"link-to-file", Row("\"link-to-file\"", 1546300800, 3, false)},
      // 00:00:01.5 rounds to the even second; the name is escaped as the writer says.
      {"c \xC3\xA9t\xC3\xA9 \xF0\x9F\x8C\x8A.txt",
       Row(R"("c \u00E9t\u00E9 \uD83C\uDF0A.txt")", 1546300802, 5, false)}};
  // Two buffers, because the file system may give files and directories interleaved while the
  // answer puts all directories first.
  std::string dir_rows;
  std::string file_rows;
  // The order of a directory iteration is unspecified, so the expected text is built from the
  // order found here rather than written down. Nothing may change in the folder between this loop
  // and the call.
  for (const auto& entry : fsys::directory_iterator(mixed)) {
    const std::string name = entry.path().filename().string();
    // Each entry is looked up in both tables. One that is in neither, such as the pipe, adds no
    // row.
    for (auto [table, rows] : {std::pair(&dirs, &dir_rows), std::pair(&files, &file_rows)}) {
      if (auto it = table->find(name); it != table->end())
        *rows += (rows->empty() ? "" : ",") + it->second;
    }
  }
  // The total counts both kinds: 3 directories and 4 files make 7.
  const std::string expected = "{\"rows\":[" + dir_rows + "," + file_rows + "],\"total\":7}";

  // Clearing the log just before the call leaves only the lines of that call to compare.
  logs_.clear();
  const Answer answer = Call("filesystem.dir.read", {{"library", "documents"}, {"file", "Mixed"}});
  EXPECT_TRUE(answer.Success());
  EXPECT_EQ(answer.Message(), "");
  EXPECT_EQ(answer.ResultText(), expected);
  EXPECT_EQ(logs_, std::vector<std::string>{"ListFiles:" + Wire(mixed)});

  // The same folder through the root library and its absolute path, with slashes.
  std::string absolute = Wire(mixed);
  // Wire gives the path with backslashes; the service must take forward slashes as well and give
  // the identical listing.
  std::replace(absolute.begin(), absolute.end(), '\\', '/');
  EXPECT_EQ(Call("filesystem.dir.read", {{"library", "root"}, {"file", absolute}}).ResultText(),
            expected);
}

// With an empty path the root library shows its drives as rows, and there is exactly one, C:. The
// capital in "Root" also checks that the case of a library name does not matter.
TEST_F(DirCalls, ReadOfTheRootLibraryListsTheDrive) {
  const Answer drives = Call("filesystem.dir.read", {{"library", "Root"}, {"file", ""}});
  ASSERT_TRUE(drives.Success());
  const JSONValue& rows = *drives.Result()->Find("rows");
  ASSERT_EQ(rows.Count(), 1u);
  const JSONValue& row = rows.Children()[0].value;
  EXPECT_EQ(row.Find("name")->Text(), "C:\\");
  EXPECT_EQ(row.Find("size")->Text(), "0");
  EXPECT_EQ(row.Find("type")->Text(), "dir");
  EXPECT_EQ(drives.Result()->Find("total")->Text(), "1");

  // The drive letter is accepted in lower case too.
  EXPECT_TRUE(Call("filesystem.dir.read", {{"library", "root"}, {"file", "c:\\"}}).Success());
  // Any drive but C: is answered like a missing folder, whether or not a path follows the letter.
  // A failed listing still carries an empty object as its result.
  for (std::string_view file : {"D:\\", "D:\\tmp"}) {
    const Answer other = Call("filesystem.dir.read", {{"library", "root"}, {"file", file}});
    EXPECT_EQ(other.Message(), kMissingDir) << file;
    EXPECT_EQ(other.ResultText(), "{}");
  }
}

TEST_F(DirCalls, ReadOfAnEmptyFolderOrOfAFile) {
  // An empty listing keeps both members, with an empty array and a total of 0.
  EXPECT_EQ(Call("filesystem.dir.read", {{"library", "music"}, {"file", ""}}).ResultText(),
            R"({"rows":[],"total":0})");
  WriteFile(Documents() / "f.txt", "x");
  // The three cases differ in kind, a file, a missing name and a folder outside the library, yet
  // the caller gets the same answer for each.
  for (std::string_view file : {"f.txt", "missing", "..\\Music"}) {
    const Answer answer = Call("filesystem.dir.read", {{"library", "documents"}, {"file", file}});
    EXPECT_FALSE(answer.Success());
    EXPECT_EQ(answer.Message(), kMissingDir);
    EXPECT_EQ(answer.ResultText(), "{}");
  }
}

// Covers sizes beyond 32 bits and the rule for dates: seconds since 1970 plus the UTC offset at
// the time of the call, whatever the season of the file.
TEST_F(DirCalls, ReadGivesSizesOfHugeFilesAndTimesWithTheOffsetOfNow) {
  // A sparse 5 GiB file takes no room on the disk.
  {
    const int fd = open((Documents() / "huge.bin").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // 5 * 1024^3 = 5368709120 is above 2^32. A size cut to 32 bits would come out as 1073741824.
    ASSERT_EQ(ftruncate(fd, 5368709120), 0);
    close(fd);
  }
  // Winter and summer files of a zone with daylight saving time both take the offset in force
  // now, not the one of their own date.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  // localtime_r is not required to look at TZ again, so the new zone is loaded explicitly before
  // any time is converted.
  tzset();
  const std::int64_t winter = 1547553600;  // 2019-01-15 12:00 UTC
  const std::int64_t summer = 1563192000;  // 2019-07-15 12:00 UTC
  WriteFile(Documents() / "winter.txt", "w");
  WriteFile(Documents() / "summer.txt", "s");
  SetTime(Documents() / "winter.txt", winter);
  SetTime(Documents() / "summer.txt", summer);
  // The expected offset is taken from the clock, so the test holds in both halves of the year.
  // With an offset of 3600 the winter file shows 1547553600 + 3600 = 1547557200, with 7200 it
  // shows 1547560800.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);

  const Answer answer = Call("filesystem.dir.read", {{"library", "documents"}, {"file", ""}});
  ASSERT_TRUE(answer.Success());
  // Keyed by name, because the rows come in the order of the file system, which the test does not
  // control.
  std::map<std::string, std::pair<std::string, std::string>> rows;  // name: mdate, size
  for (const JSONMember& m : answer.Result()->Find("rows")->Children()) {
    rows[m.value.Find("name")->Text()] = {m.value.Find("mdate")->Text(),
                                          m.value.Find("size")->Text()};
  }
  EXPECT_EQ(rows["huge.bin"].second, "5368709120");
  EXPECT_EQ(rows["winter.txt"].first, std::to_string(winter + local.tm_gmtoff));
  EXPECT_EQ(rows["summer.txt"].first, std::to_string(summer + local.tm_gmtoff));
  // The size call must agree with the listing on the same large file.
  EXPECT_EQ(
      Call("filesystem.file.size", {{"library", "documents"}, {"file", "huge.bin"}}).ResultText(),
      "5368709120");
}

// Here `file` names the folder and `name` the entry in it. A directory, a missing entry, an
// unknown library and a path with ".." all give a plain false rather than an error; a link to a
// file counts as a file.
TEST_F(DirCalls, FileExists) {
  WriteFile(Documents() / "a b.txt", "x");
  fsys::create_directory(Documents() / "sub");
  fsys::create_symlink(Documents() / "a b.txt", Documents() / "link");
  const struct {
    std::string_view library, file, name, result;
  } cases[] = {
      {"documents", "", "a b.txt", "true"},    {"DOCUMENTS", "\\", "a b.txt", "true"},
      {"documents", "", "link", "true"},       {"documents", "", "sub", "false"},
      {"documents", "", "missing", "false"},   {"unknown", "", "a b.txt", "false"},
      {"documents", "..", "a b.txt", "false"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Call("filesystem.dir.file_exists",
                   {{"library", c.library}, {"file", c.file}, {"name", c.name}})
                  .ResultText(),
              c.result)
        << c.library << " " << c.file << " " << c.name;
  }
  // The root library takes the folder as an absolute path.
  EXPECT_EQ(Call("filesystem.dir.file_exists",
                 {{"library", "root"}, {"file", Wire(Documents())}, {"name", "a b.txt"}})
                .ResultText(),
            "true");
  // The library is unknown on purpose. With a valid name that gives "false", so getting the
  // message about characters shows that the name is checked before the library is looked up.
  for (std::string_view name : {"a/b", "a\\b", "x:y", "q?", "star*", "a\tb"}) {
    EXPECT_EQ(
        Call("filesystem.dir.file_exists", {{"library", "unknown"}, {"file", ""}, {"name", name}})
            .Message(),
        "Exception [EWSCFileSystemException] : Le nom du fichier contient des "
        "carat\xC3\xA8res non autoris\xC3\xA9s")
        << name;
  }
}

// Written as raw JSON because `recursive` has to be a JSON boolean, not a string. Both names go
// through Quoted, so backslashes and quotes in them stay valid JSON.
std::string MkdirParams(std::string_view file, std::string_view name, bool recursive) {
  return R"({"library":"documents","file":)" + Quoted(file) + ",\"name\":" + Quoted(name) +
         ",\"recursive\":" + (recursive ? "true" : "false") + "}";
}

// The steps build on each other: the tree made by the recursive call is the parent or the obstacle
// for the calls after it.
TEST_F(DirCalls, Mkdir) {
  const std::string prefix = "Exception [EWSCFileSystemException] : ";
  // Without `recursive` a missing parent is an error, and none of the levels may be created on the
  // way.
  Answer answer = Call("filesystem.dir.mkdir", MkdirParams("a\\b", "c", false));
  EXPECT_EQ(answer.Message(), prefix + "Le r\xC3\xA9pertoire parent n'existe pas");
  EXPECT_FALSE(fsys::exists(Documents() / "a"));

  logs_.clear();
  answer = Call("filesystem.dir.mkdir", MkdirParams("a/b", "c", true));
  EXPECT_EQ(answer.ResultText(), "true");
  EXPECT_TRUE(fsys::is_directory(Documents() / "a" / "b" / "c"));
  // One line with the full path is logged, not one for each level created.
  EXPECT_EQ(logs_, std::vector<std::string>{"TDirectory.CreateDirectory(" +
                                            Wire(Documents() / "a" / "b" / "c") + ")"});

  // The parent "a" exists by now, so the same kind of call succeeds without `recursive`.
  answer = Call("filesystem.dir.mkdir", MkdirParams("a", "n\xC3\xA9", false));
  EXPECT_EQ(answer.ResultText(), "true");
  EXPECT_TRUE(fsys::is_directory(Documents() / "a" / "n\xC3\xA9"));

  const std::string exists = prefix + "Le r\xC3\xA9pertoire existe d\xC3\xA9j\xC3\xA0";
  EXPECT_EQ(Call("filesystem.dir.mkdir", MkdirParams("a", "b", false)).Message(), exists);
  // The empty name acts on the folder that `file` names.
  EXPECT_EQ(Call("filesystem.dir.mkdir", MkdirParams("a", "", false)).Message(), exists);
  // With both names empty the call means the library folder itself, which exists, so `recursive`
  // does not turn this into a success.
  EXPECT_EQ(Call("filesystem.dir.mkdir", MkdirParams("", "", true)).Message(), exists);
  // Several levels may be given in `file` but not in `name`: a separator there is a forbidden
  // character even when `recursive` is set.
  EXPECT_EQ(
      Call("filesystem.dir.mkdir", MkdirParams("", "a/x", true)).Message(),
      prefix + "Le nom du r\xC3\xA9pertoire contient des carat\xC3\xA8res non autoris\xC3\xA9s");

  // A creation the platform refuses is a failure, not a success (a file stands in the way,
  // a name too long for the file system).
  WriteFile(Documents() / "f.txt", "x");
  // The parent is a file, so no folder can be made below it. The error is of class EInOutError,
  // unlike the EWSCFileSystemException of the checks above.
  answer = Call("filesystem.dir.mkdir", MkdirParams("f.txt", "sub", true));
  EXPECT_EQ(answer.Message(),
            "Exception [EInOutError] : Un fichier ou un r\xC3\xA9pertoire de ce nom existe "
            "d\xC3\xA9j\xC3\xA0");
  // 300 bytes exceed the 255 that common Linux file systems allow for one name.
  answer = Call("filesystem.dir.mkdir", MkdirParams("", std::string(300, 'n'), false));
  EXPECT_EQ(answer.Message(),
            "Exception [EInOutError] : Nom de fichier ou chemin d'acc\xC3\xA8s trop long");
}

// Follows mkfile from creation with content to the refusals. Content is Base64 and may be broken
// into lines, as in the first call, which must store the five bytes of "Hello".
TEST_F(DirCalls, Mkfile) {
  const std::string prefix = "Exception [EWSCFileSystemException] : ";
  logs_.clear();
  Answer answer = Call("filesystem.dir.mkfile", {{"library", "documents"},
                                                 {"file", ""},
                                                 {"name", "new \xC3\xA9.txt"},
                                                 {"content", "SGVs\r\nbG8=\r\n"}});
  EXPECT_EQ(answer.ResultText(), "true");
  EXPECT_EQ(ReadFile(Documents() / "new \xC3\xA9.txt"), "Hello");
  EXPECT_EQ(logs_,
            std::vector<std::string>{"TFile.Create(" + Wire(Documents()) + "\\new \xC3\xA9.txt)"});

  // The file from the first call is in the way now. Creating must not replace it, even when no
  // content is sent.
  EXPECT_EQ(Call("filesystem.dir.mkfile",
                 {{"library", "documents"}, {"file", ""}, {"name", "new \xC3\xA9.txt"}})
                .Message(),
            prefix + "Le fichier existe d\xC3\xA9j\xC3\xA0");

  // Without `content` the file is still created, empty, and the creation is logged.
  logs_.clear();
  answer = Call("filesystem.dir.mkfile", {{"library", "documents"}, {"file", ""}, {"name", "e"}});
  EXPECT_EQ(answer.ResultText(), "true");
  EXPECT_TRUE(fsys::is_regular_file(Documents() / "e"));
  EXPECT_EQ(fsys::file_size(Documents() / "e"), 0u);
  EXPECT_EQ(logs_.size(), 1u);
  // An empty content gives the same empty file as no content at all.
  answer = Call("filesystem.dir.mkfile",
                {{"library", "documents"}, {"file", ""}, {"name", "e2"}, {"content", ""}});
  EXPECT_EQ(answer.ResultText(), "true");
  EXPECT_EQ(fsys::file_size(Documents() / "e2"), 0u);

  EXPECT_EQ(Call("filesystem.dir.mkfile", {{"library", "documents"}, {"file", ""}, {"name", "a|b"}})
                .Message(),
            prefix + "Le nom du fichier contient des carat\xC3\xA8res non autoris\xC3\xA9s");

  // The folder must exist, and a directory of that name is no place for a file.
  EXPECT_EQ(
      Call("filesystem.dir.mkfile", {{"library", "documents"}, {"file", "nowhere"}, {"name", "x"}})
          .Message(),
      "Exception [EInOutError] : Fichier ou r\xC3\xA9pertoire introuvable");
  fsys::create_directory(Documents() / "d");
  // A directory in the way gives the platform error, not the "Le fichier existe" message that a
  // file of that name gets.
  EXPECT_EQ(Call("filesystem.dir.mkfile", {{"library", "documents"}, {"file", ""}, {"name", "d"}})
                .Message(),
            "Exception [EInOutError] : Un fichier ou un r\xC3\xA9pertoire de ce nom existe "
            "d\xC3\xA9j\xC3\xA0");

  // A link to nothing is not followed: nothing appears where it points.
  fsys::create_symlink(Outside() / "created-through-link", Documents() / "dangling");
  // A dangling link still occupies its name, so the call has to fail although there is no file
  // behind it.
  EXPECT_FALSE(
      Call("filesystem.dir.mkfile", {{"library", "documents"}, {"file", ""}, {"name", "dangling"}})
          .Success());
  EXPECT_FALSE(fsys::exists(Outside() / "created-through-link"));
}

// Here `file` names the folder to rename and `name` replaces just its last part, so the folder
// stays in the same parent and its content moves along.
TEST_F(DirCalls, Rename) {
  const std::string prefix = "Exception [EWSCFileSystemException] : ";
  fsys::create_directories(Documents() / "Photos" / "2019");
  WriteFile(Documents() / "Photos" / "2019" / "p.jpg", "jpg");
  logs_.clear();
  Answer answer = Call("filesystem.dir.rename",
                       {{"library", "documents"}, {"file", "Photos\\"}, {"name", "Images"}});
  EXPECT_EQ(answer.ResultText(), "true");
  EXPECT_EQ(ReadFile(Documents() / "Images" / "2019" / "p.jpg"), "jpg");
  EXPECT_FALSE(fsys::exists(Documents() / "Photos"));
  // The log gives the old path with the trailing backslash it was sent with, while the new path is
  // the name joined to the parent.
  EXPECT_EQ(logs_, std::vector<std::string>{"TDirectory.Move(" + Wire(Documents()) +
                                            "\\Photos\\, " + Wire(Documents()) + "\\Images)"});

  const std::string exists = prefix + "Le r\xC3\xA9pertoire existe d\xC3\xA9j\xC3\xA0";
  // Renaming to the present name is refused as a name already taken, not accepted as a change that
  // does nothing.
  EXPECT_EQ(Call("filesystem.dir.rename",
                 {{"library", "documents"}, {"file", "Images"}, {"name", "Images"}})
                .Message(),
            exists);
  EXPECT_EQ(
      Call("filesystem.dir.rename", {{"library", "documents"}, {"file", "Missing"}, {"name", "X"}})
          .Message(),
      prefix + "Le r\xC3\xA9pertoire n'existe pas");
  EXPECT_EQ(
      Call("filesystem.dir.rename", {{"library", "documents"}, {"file", "Images"}, {"name", "a:b"}})
          .Message(),
      prefix + "Le nom du r\xC3\xA9pertoire contient des carat\xC3\xA8res non autoris\xC3\xA9s");
  // The library folder itself is never renamed, "downloads" included.
  for (std::string_view library : {"documents", "downloads"}) {
    // Four ways to write the library folder itself. They must be recognised after the path is
    // resolved, because comparing with an empty string would catch the first one alone.
    for (std::string_view file : {"", "\\", ".", ".\\/.\\"}) {
      EXPECT_EQ(
          Call("filesystem.dir.rename", {{"library", library}, {"file", file}, {"name", "Renamed"}})
              .Message(),
          prefix + "fonction disponible seulement dans les biblioth\xC3\xA8ques")
          << library << " " << file;
    }
  }
  // The parent of a library is the home folder, so a rename let through would have shown up here.
  EXPECT_FALSE(fsys::exists(Home() / "Renamed"));

  // An existing file of the new name is never replaced.
  WriteFile(Documents() / "taken", "file");
  answer = Call("filesystem.dir.rename",
                {{"library", "documents"}, {"file", "Images"}, {"name", "taken"}});
  EXPECT_EQ(answer.Message(),
            "Exception [EInOutError] : Un fichier ou un r\xC3\xA9pertoire de ce nom existe "
            "d\xC3\xA9j\xC3\xA0");
  // Both sides are checked: the file keeps its content and the folder keeps its old name.
  EXPECT_EQ(ReadFile(Documents() / "taken"), "file");
  EXPECT_TRUE(fsys::is_directory(Documents() / "Images"));
}

// Unlink removes one file, given by its folder in `file` and its own name in `name`.
TEST_F(DirCalls, Unlink) {
  const std::string prefix = "Exception [EWSCFileSystemException] : ";
  fsys::create_directory(Documents() / "sub");
  WriteFile(Documents() / "sub" / "f.txt", "x");
  logs_.clear();
  EXPECT_EQ(
      Call("filesystem.dir.unlink", {{"library", "documents"}, {"file", "sub"}, {"name", "f.txt"}})
          .ResultText(),
      "true");
  EXPECT_FALSE(fsys::exists(Documents() / "sub" / "f.txt"));
  EXPECT_EQ(logs_, std::vector<std::string>{"TFile.Delete(" + Wire(Documents()) + "\\sub\\f.txt)"});

  // A directory does not count as a file, so it is reported as missing and stays.
  EXPECT_EQ(Call("filesystem.dir.unlink", {{"library", "documents"}, {"file", ""}, {"name", "sub"}})
                .Message(),
            prefix + "Le fichier n'existe pas");
  // "*" is refused as a character and is not taken as a pattern for several files.
  EXPECT_EQ(Call("filesystem.dir.unlink", {{"library", "documents"}, {"file", ""}, {"name", "a*"}})
                .Message(),
            prefix + "Le nom du fichier contient des carat\xC3\xA8res non autoris\xC3\xA9s");

  WriteFile(Documents() / "ro.txt", "keep");
  // POSIX unlink asks for write permission on the folder, not on the file, so the mode bits of the
  // file alone would not make the platform refuse. The service must still answer that access is
  // denied.
  MakeReadOnly(Documents() / "ro.txt");
  EXPECT_EQ(
      Call("filesystem.dir.unlink", {{"library", "documents"}, {"file", ""}, {"name", "ro.txt"}})
          .Message(),
      "Exception [EInOutError] : Acc\xC3\xA8s refus\xC3\xA9");
  EXPECT_EQ(ReadFile(Documents() / "ro.txt"), "keep");
}

// Unlike the deletion of a single file, deleting a folder does not stop at read-only entries. The
// test also checks that nothing outside the tree changes while they are removed.
TEST_F(DirCalls, DeleteRemovesTheWholeTreeReadOnlyEntriesIncluded) {
  const fsys::path tree = Documents() / "tree";
  fsys::create_directories(tree / "a" / "b");
  fsys::create_directories(tree / ".hidden");
  WriteFile(tree / "a" / "b" / "ro.txt", "ro");
  WriteFile(tree / ".hidden" / "x", "x");
  MakeReadOnly(tree / "a" / "b" / "ro.txt");
  // Without write permission on "a" an ordinary user cannot remove "b" from it, so the deletion
  // has to deal with the mode of the folder first.
  fsys::permissions(tree / "a", fsys::perms::owner_read | fsys::perms::owner_exec);
  // A second name of an outside file: deleting it here changes nothing out there.
  MakeReadOnly(Outside() / "keep.txt");
  // Both names share one inode, and with it one mode. Making tree/hard writable in order to delete
  // it would change keep.txt as well, which the snapshot is there to notice.
  fsys::create_hard_link(Outside() / "keep.txt", tree / "hard");
  // Taken after the read-only mode and the second link are in place, so that these preparations
  // are part of the state to keep.
  const std::vector<std::string> outside = Snapshot(Outside());

  logs_.clear();
  EXPECT_EQ(
      Call("filesystem.dir.delete", {{"library", "documents"}, {"file", "tree"}}).ResultText(),
      "true");
  EXPECT_FALSE(fsys::exists(tree));
  // The whole tree gives a single line, however many entries go with it.
  EXPECT_EQ(logs_, std::vector<std::string>{"TDirectory.Delete(" + Wire(tree) + ")"});
  EXPECT_EQ(Snapshot(Outside()), outside);

  EXPECT_EQ(Call("filesystem.dir.delete", {{"library", "documents"}, {"file", "tree"}}).Message(),
            "Exception [EWSCFileSystemException] : Le r\xC3\xA9pertoire n'existe pas");
  WriteFile(Documents() / "f.txt", "x");
  // A file is not accepted as the folder to delete. It gets the answer of a missing folder.
  EXPECT_EQ(Call("filesystem.dir.delete", {{"library", "documents"}, {"file", "f.txt"}}).Message(),
            "Exception [EWSCFileSystemException] : Le r\xC3\xA9pertoire n'existe pas");

  // The empty `file` deletes the library folder itself.
  EXPECT_EQ(Call("filesystem.dir.delete", {{"library", "documents"}, {"file", ""}}).ResultText(),
            "true");
  EXPECT_FALSE(fsys::exists(Documents()));
  // The home folder around the library must be untouched when the library itself goes.
  EXPECT_EQ(ReadFile(Home() / "secret.txt"), "home");
}

TEST_F(DirCalls, DeleteNeverFollowsALink) {
  // A link inside the tree, a link as the target itself, and the library folder as a link,
  // however its path is written: each goes as a link, and what it points to stays whole.
  fsys::create_directories(Documents() / "tree");
  fsys::create_directory_symlink(Outside(), Documents() / "tree" / "out");
  fsys::create_directory_symlink(Outside() / "inner", Documents() / "to-inner");
  const std::vector<std::string> outside = Snapshot(Outside());

  EXPECT_EQ(
      Call("filesystem.dir.delete", {{"library", "documents"}, {"file", "tree"}}).ResultText(),
      "true");
  // The trailing separator matters: POSIX resolves "link/" to the folder behind the link, so
  // passing the path on as written could reach Outside()/inner.
  EXPECT_EQ(Call("filesystem.dir.delete", {{"library", "documents"}, {"file", "to-inner\\"}})
                .ResultText(),
            "true");
  // symlink_status looks at the link itself. A plain exists would follow it and answer for the
  // target.
  EXPECT_FALSE(fsys::exists(fsys::symlink_status(Documents() / "to-inner")));
  EXPECT_EQ(Snapshot(Outside()), outside);

  fsys::path real = root_ / "real-music";
  fsys::create_directory(real);
  WriteFile(real / "song.mp3", "la");
  // The library folder is itself a link here, and each spelling of its path must remove just that
  // link.
  for (std::string_view file : {"", "\\", ".", "\\.\\"}) {
    // The call in the round before removed the link, so each round sets it up again. remove_all
    // does not follow links; in the first round it clears whatever stands at that place.
    fsys::remove_all(Home() / "Music");
    fsys::create_directory_symlink(real, Home() / "Music");
    EXPECT_EQ(Call("filesystem.dir.delete", {{"library", "music"}, {"file", file}}).ResultText(),
              "true")
        << file;
    EXPECT_FALSE(fsys::exists(fsys::symlink_status(Home() / "Music"))) << file;
    EXPECT_EQ(ReadFile(real / "song.mp3"), "la") << file;
  }
  EXPECT_EQ(Snapshot(Outside()), outside);
}

}  // namespace
}  // namespace korvel::test
