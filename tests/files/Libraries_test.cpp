// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileServiceFixture.h"
#include "base/JsonAccess.h"
#include "files/FileEntries.h"
#include "files/Libraries.h"

namespace korvel::test {
namespace {

// Checks how names, library names, times and paths become what the file service answers. Plain
// tests call the helpers directly; the fixture tests prepare real files and compare listing rows,
// sizes and resolved folders. The resolution tests send filesystem.dir.read and take the resolved
// path from logs_, which must be cleared before the call because they read its first entry. Where
// libraries are set by user-dirs.dirs, the tests rewrite that file or the environment between
// calls and expect the next call to follow, with no restart.
TEST(FileNames, FortyOneCharactersAreForbidden) {
  // Only characters are judged, so the empty name, "." and ".." pass here and callers cannot count
  // on this check to stop them. The UTF-8 name holds bytes above 0x7F, which are negative where
  // char is signed and must not be taken for control characters.
  for (std::string_view name : {"a b.txt", "", ".", "..", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x8C\x8A.txt",
                                "name.with.dots", "[x]{y}(z)!#$%&'+,;=@^`~"}) {
    EXPECT_TRUE(IsValidFileName(name)) << name;
  }
  std::vector<std::string> bad = {"a/b", "a\\b", "x:y", "q?", "star*", "a\tb", "<", ">", "\"", "|"};
  // The 32 control characters and the nine printable ones in the list above make the 41; the tab
  // is in both. Building the string from a list of characters keeps the zero byte, where a C
  // string would end after x.
  for (int c = 0; c < 0x20; ++c) bad.push_back(std::string{'x', static_cast<char>(c), 'y'});
  for (const std::string& name : bad) EXPECT_FALSE(IsValidFileName(name)) << name;
}

TEST(FileNames, RootLibraryInAnyCase) {
  for (std::string_view name : {"root", "Root", "ROOT", "rOoT"}) EXPECT_TRUE(IsRootLibrary(name));
  // The whole name must match: a longer word or a leading space is not trimmed into root.
  for (std::string_view name : {"", "roots", "documents", " root"}) {
    EXPECT_FALSE(IsRootLibrary(name));
  }
}

// The time comes in as UTC milliseconds and the offset as seconds. With 500 ms the exact value
// ends in 800.5 and goes down to the even 800; with 1500 ms it is 801.5 and goes up to 802. Adding
// a half and cutting off would give 801 in the first case.
TEST(ListingTimes, LocalSecondsRoundHalvesToEven) {
  const std::int64_t two_hours = 7200;
  const std::int64_t utc = 1546300800 - two_hours;  // 2019-01-01 00:00 local
  EXPECT_EQ(LocalUnixSeconds(utc * 1000, two_hours), 1546300800);
  EXPECT_EQ(LocalUnixSeconds(utc * 1000 + 499, two_hours), 1546300800);
  EXPECT_EQ(LocalUnixSeconds(utc * 1000 + 500, two_hours), 1546300800);
  EXPECT_EQ(LocalUnixSeconds(utc * 1000 + 501, two_hours), 1546300801);
  EXPECT_EQ(LocalUnixSeconds(utc * 1000 + 1500, two_hours), 1546300802);
  // Below zero the rule is the same: -1.5 and -2.5 both give -2. Rounding halves away from zero
  // would make the second -3, and rounding them up would make the first -1.
  EXPECT_EQ(LocalUnixSeconds(-1500, 0), -2);
  EXPECT_EQ(LocalUnixSeconds(-2500, 0), -2);
  EXPECT_EQ(LocalUnixSeconds(std::nullopt, two_hours), -2209161600);
}

TEST(ListingRows, NamesComeFromTheFullPath) {
  // A drive's root keeps its backslash, while a folder loses the one at its end. In the longer
  // path "." is dropped, the doubled backslash becomes one and c is cancelled by the ".." after
  // it.
  EXPECT_EQ(FullPath("C:\\"), "C:\\");
  EXPECT_EQ(FullPath("C:\\a\\.\\b\\\\c\\..\\d\\"), "C:\\a\\b\\d");
  // The first 14 characters end with the quote that closes the name; the date after it depends on
  // the machine.
  EXPECT_EQ(ToASCIIJSON(DriveEntryToJSON("C:\\")).substr(0, 14), R"({"name":"C:\\")");
}

using RowBuilders = FileServiceTest;

TEST_F(RowBuilders, EachRowIsNamedFromItsFullPath) {
  std::filesystem::create_directory(Documents() / "Photos d'\xC3\xA9t\xC3\xA9");
  WriteFile(Documents() / "a b.txt", "12345");
  // The two entries are the access and the modification time. They are set two hours early because
  // the rows show local time: 1546300800 is expected back, so local time must be two hours ahead
  // of UTC on that date. The times must be set after the file is written, as writing moves them.
  const timespec times[2] = {{1546300800 - 7200, 0}, {1546300800 - 7200, 0}};
  utimensat(AT_FDCWD, (Documents() / "a b.txt").c_str(), times, 0);
  utimensat(AT_FDCWD, (Documents() / "Photos d'\xC3\xA9t\xC3\xA9").c_str(), times, 0);
  const std::string docs = Wire(Documents());
  EXPECT_EQ(
      ToASCIIJSON(DirEntryToJSON(docs + "\\Photos d'\xC3\xA9t\xC3\xA9\\")),
      R"({"name":"Photos d'\u00E9t\u00E9","mdate":1546300800,"inode":"","size":0,"type":"dir"})");
  // No folder x is made, so the path has to be reduced as text before the file is looked up;
  // asking the system for x\.. would fail and give size -1.
  EXPECT_EQ(ToASCIIJSON(FileEntryToJSON(docs + "\\.\\x\\..\\a b.txt")),
            R"({"name":"a b.txt","mdate":1546300800,"inode":"","size":5,"type":"file"})");
  // A row whose time and size cannot be read.
  EXPECT_EQ(ToASCIIJSON(FileEntryToJSON(docs + "\\gone.txt")),
            R"({"name":"gone.txt","mdate":-2209161600,"inode":"","size":-1,"type":"file"})");
  const std::string drive = ToASCIIJSON(DriveEntryToJSON("C:\\"));
  EXPECT_EQ(drive.substr(0, 14), R"({"name":"C:\\")");
  // The row is checked from both ends, leaving out only the drive's own date.
  EXPECT_NE(drive.find(R"(,"inode":"","size":0,"type":"dir"})"), std::string::npos);
}

TEST_F(RowBuilders, AFileThisUserMayNotReadHasNoSize) {
  // Root passes over permission bits, so the file would be readable and its size would be 5.
  if (geteuid() == 0) GTEST_SKIP() << "every file may be read by root";
  WriteFile(Documents() / "locked", "12345");
  std::filesystem::permissions(Documents() / "locked", std::filesystem::perms::none);
  // The size is tied to the right to read: the system would tell the owner the length of a file
  // with no permissions, but the answer must be -1.
  EXPECT_EQ(FileSizeOf(Wire(Documents() / "locked")), -1);
  EXPECT_EQ(
      Call("filesystem.file.size", {{"library", "documents"}, {"file", "locked"}}).ResultText(),
      "-1");
  // The unreadable file keeps its row in the listing; only its size changes.
  EXPECT_NE(Call("filesystem.dir.read", {{"library", "documents"}, {"file", ""}})
                .text->find(R"({"name":"locked","mdate":)"),
            std::string::npos);
  EXPECT_NE(Call("filesystem.dir.read", {{"library", "documents"}, {"file", ""}})
                .text->find(R"("size":-1,"type":"file"})"),
            std::string::npos);
}

TEST_F(RowBuilders, FileSizeOfWhatIsNoReadableFile) {
  std::filesystem::create_directory(Documents() / "d");
  // Opening a pipe for reading normally waits for a writer, and there is none here, so FileSizeOf
  // must not open it that way or the test would hang.
  ASSERT_EQ(mkfifo((Documents() / "pipe").c_str(), 0644), 0);
  for (const char* name : {"d", "pipe", "missing"}) {
    EXPECT_EQ(FileSizeOf(Wire(Documents() / name)), -1) << name;
  }
  EXPECT_EQ(FileSizeOf("D:\\x"), -1);
}

using Resolution = FileServiceTest;

// dir.read logs the path it resolved, also when it is nothing.
TEST_F(Resolution, LibrariesAndPathsResolveAsTheRulesSay) {
  const std::string docs = Wire(Documents());
  const std::string home = Wire(Home());
  // A slash, or a backslash followed by a slash, becomes one backslash, and the results are not
  // merged: a\/\/b gives a\\b. Downloads alone ends with a backslash when file is empty. In a
  // library, a path that climbs out or holds a colon resolves to nothing, though "..." and "a..b"
  // are ordinary names. For root the path must start with a letter, a colon and a separator, and
  // ".." is kept as written.
  const struct {
    std::string_view library;
    std::string_view file;
    std::string expected;
  } cases[] = {
      {"documents", "", docs},
      {"Documents", "", docs},
      {"DOCUMENTS", "", docs},
      {"documents", "Photos/2019", docs + "\\Photos\\2019"},
      {"documents", "Photos\\/2019", docs + "\\Photos\\2019"},
      {"documents", "Photos\\2019", docs + "\\Photos\\2019"},
      {"documents", "/Photos", docs + "\\\\Photos"},
      {"documents", "a\\/\\/b", docs + "\\a\\\\b"},
      {"pictures", "", home + "\\Pictures"},
      {"camera", "", home + "\\Pictures"},
      {"music", "x", home + "\\Music\\x"},
      {"alarms", "", home + "\\Music"},
      {"ringtones", "", home + "\\Music"},
      {"movies", "", home + "\\Videos"},
      {"downloads", "", home + "\\Downloads\\"},
      {"downloads", "a.txt", home + "\\Downloads\\a.txt"},
      {"documents", "..\\Windows", ""},
      {"documents", "a\\..\\..\\x", ""},
      {"documents", "a/../../x", ""},
      {"documents", "..", ""},
      {"documents", "C:\\Windows", ""},
      {"documents", "a:b", ""},
      {"documents", "...\\a..b", docs + "\\...\\a..b"},
      {"videos", "", ""},
      {"", "", ""},
      {"root", "C:\\Users", "C:\\Users"},
      {"ROOT", "C:/Users", "C:\\Users"},
      {"root", "d:\\x\\..\\y", "d:\\x\\..\\y"},
      {"root", "Users", ""},
      {"root", "C:", ""},
      {"root", "\\\\server\\share", ""},
      {"root", "1:\\x", ""},
  };
  for (const auto& c : cases) {
    logs_.clear();
    Call("filesystem.dir.read", {{"library", c.library}, {"file", c.file}});
    // One line is expected even when nothing resolved. The assertion stops the test before
    // logs_[0] could be read from an empty list.
    ASSERT_EQ(logs_.size(), 1u);
    EXPECT_EQ(logs_[0], "ListFiles:" + c.expected) << c.library << " " << c.file;
  }
}

TEST_F(Resolution, FoldersComeFromTheUserDirectoriesFile) {
  // A relative value is ignored and the default folder stays, but "$HOME/" switches the library
  // off and gives an empty path. Downloads has no line here, so it keeps its default.
  WriteFile(Home() / ".config" / "user-dirs.dirs",
            "# written by the desktop\n"
            "XDG_DOCUMENTS_DIR=\"$HOME/Mes documents\"\n"
            "XDG_MUSIC_DIR=\"/srv/musique/\"\n"
            "XDG_MUSIC_DIR=\"/srv/la \\\"musique\\\"\"\n"  // the last one counts
            "XDG_PICTURES_DIR=\"relative/ignored\"\n"
            "XDG_VIDEOS_DIR=\"$HOME/\"\n");  // a folder turned off
  const auto resolved = [&](std::string_view library) {
    logs_.clear();
    Call("filesystem.dir.read", {{"library", library}, {"file", ""}});
    return logs_.at(0).substr(std::string_view("ListFiles:").size());
  };
  EXPECT_EQ(resolved("documents"), Wire(Home() / "Mes documents"));
  EXPECT_EQ(resolved("downloads"), Wire(Home()) + "\\Downloads\\");
  // The system's root appears as drive C:, and the escaped quotes come out plain. Ringtones has no
  // setting of its own and follows the music folder.
  EXPECT_EQ(resolved("ringtones"), "C:\\srv\\la \"musique\"");
  EXPECT_EQ(resolved("pictures"), Wire(Home() / "Pictures"));
  EXPECT_EQ(resolved("movies"), "");

  // Without XDG_CONFIG_HOME the file is looked for in ~/.config; elsewhere it is not seen.
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(resolved("documents"), Wire(Home() / "Mes documents"));
  setenv("XDG_CONFIG_HOME", Outside().c_str(), 1);
  // Same call, same client, other result: a folder remembered from the first lookup would fail
  // here.
  EXPECT_EQ(resolved("documents"), Wire(Documents()));
}

// The file xdg-user-dirs writes on a French desktop; downloads follow the desktop's folder
// whether it is set through $HOME, as an absolute path, or turned off.
TEST_F(Resolution, AFrenchDesktopsFoldersAreTheLibraries) {
  // The download line is left out and added by each case below, so the other four libraries can be
  // checked as unaffected.
  const std::string french =
      "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
      "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"
      "XDG_MUSIC_DIR=\"$HOME/Musique\"\n"
      "XDG_PICTURES_DIR=\"$HOME/Images\"\n"
      "XDG_VIDEOS_DIR=\"$HOME/Vid\xC3\xA9os\"\n";
  const auto resolved = [&](std::string_view library) {
    logs_.clear();
    Call("filesystem.dir.read", {{"library", library}, {"file", ""}});
    return logs_.at(0).substr(std::string_view("ListFiles:").size());
  };
  // The c after the accented letter is written \x63 because c is a hexadecimal digit: typed
  // plainly, it would be read as part of the \xA9 escape. The first two cases end with one
  // backslash, whether or not the setting ends with a slash.
  const struct {
    std::string download_line;
    std::string downloads;
  } cases[] = {
      {"XDG_DOWNLOAD_DIR=\"$HOME/T\xC3\xA9l\xC3\xA9\x63hargements\"\n",
       Wire(Home() / "T\xC3\xA9l\xC3\xA9\x63hargements") + "\\"},
      {"XDG_DOWNLOAD_DIR=\"/srv/t\xC3\xA9l\xC3\xA9\x63hargements/\"\n",
       "C:\\srv\\t\xC3\xA9l\xC3\xA9\x63hargements\\"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", ""},                                // turned off
      {"XDG_DOWNLOAD_DIR=\"relative\"\n", Wire(Home()) + "\\Downloads\\"},  // not valid
  };
  for (const auto& c : cases) {
    WriteFile(Home() / ".config" / "user-dirs.dirs", french + c.download_line);
    EXPECT_EQ(resolved("downloads"), c.downloads) << c.download_line;
    EXPECT_EQ(resolved("documents"), Wire(Documents()));
    EXPECT_EQ(resolved("pictures"), Wire(Home() / "Images"));
    EXPECT_EQ(resolved("ringtones"), Wire(Home() / "Musique"));
    EXPECT_EQ(resolved("movies"), Wire(Home() / "Vid\xC3\xA9os"));
  }

  // A download folder that does not exist answers as any missing library folder does.
  WriteFile(Home() / ".config" / "user-dirs.dirs", french + cases[0].download_line);
  EXPECT_EQ(Call("filesystem.dir.read", {{"library", "downloads"}, {"file", ""}}).ResultText(),
            Call("filesystem.dir.read", {{"library", "pictures"}, {"file", ""}}).ResultText());
}

}  // namespace
}  // namespace korvel::test
