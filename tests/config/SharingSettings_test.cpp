// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "config/SharingSettings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ConfigFixture.h"
#include "config/IniFile.h"
#include "config/Settings.h"
#include "platform/DataDirectory.h"

namespace korvel {
namespace {

// Puts the section header before the given lines and reads them as a file. Messages are added to
// the caller's list, so several reads can share one.
SharingSettings Read(const std::string& section, std::vector<std::string>& problems) {
  return ReadSharingSettings(IniFile("[partage]\n" + section), problems);
}

TEST(SharingSettingsFile, EachKeyTakesItsWordsInAnyCase) {
  std::vector<std::string> problems;
  // Spaces around a value or a folder are dropped, and so are empty items: " /srv/a ; ;/srv/b c;"
  // gives two folders, the space inside the second being kept. Music is given its default, so it
  // has no line in expected.
  const SharingSettings read = Read(
      "documents=readonly\nPICTURES=Off\nMusic=ReadWrite\nVideos = OFF \nDownloads=ReadOnly\n"
      "wholedisk=off\nProtectSecrets=0\nProtectedFolders= /srv/a ; ;/srv/b c;\n",
      problems);
  EXPECT_TRUE(problems.empty());
  SharingSettings expected;
  expected.documents = ShareMode::kReadOnly;
  expected.pictures = ShareMode::kOff;
  expected.videos = ShareMode::kOff;
  expected.downloads = ShareMode::kReadOnly;
  expected.whole_disk = ShareMode::kOff;
  expected.protect_secrets = false;
  expected.protected_folders = {"/srv/a", "/srv/b c"};
  EXPECT_EQ(read, expected);
  // Without the section, everything is shared as before, the whole disk for reading only.
  EXPECT_EQ(ReadSharingSettings(IniFile(""), problems), SharingSettings());
  // The list is shared by both reads, so a missing section is shown to raise no message either.
  EXPECT_TRUE(problems.empty());
}

TEST(SharingSettingsFile, AnUnknownValueKeepsTheDefaultAndNamesItsKey) {
  // The whole disk has a narrower choice than the folders: ReadWrite is good for Music but refused
  // for WholeDisk. ProtectSecrets is stricter than the notification switches, where 2 counts as
  // on. An empty value is a mistake to report, not a missing key.
  const struct {
    const char* line;
    const char* key;
  } cases[] = {
      {"Documents=Partiel", "Documents"},     {"Pictures=", "Pictures"},
      {"Music=Read Write", "Music"},          {"Videos=1", "Videos"},
      {"Downloads=no", "Downloads"},          {"WholeDisk=ReadWrite", "WholeDisk"},
      {"WholeDisk=On", "WholeDisk"},          {"ProtectSecrets=oui", "ProtectSecrets"},
      {"ProtectSecrets=2", "ProtectSecrets"}, {"ProtectSecrets=", "ProtectSecrets"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> problems;
    EXPECT_EQ(Read(std::string(c.line) + "\n", problems), SharingSettings()) << c.line;
    ASSERT_EQ(problems.size(), 1u) << c.line;
    // The spaces around the key make sure that it is named as a word of its own.
    EXPECT_NE(problems[0].find(std::string(" ") + c.key + " "), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find("[partage]"), std::string::npos) << problems[0];
  }
}

TEST(SharingSettingsFile, WrittenAndReadBackTheSame) {
  SharingSettings settings;
  settings.music = ShareMode::kReadOnly;
  settings.downloads = ShareMode::kOff;
  settings.whole_disk = ShareMode::kOff;
  // A long list is kept whole, beyond the length text values are cut to.
  for (int i = 0; i < 200; ++i)
    settings.protected_folders.push_back("/srv/dossier-" + std::to_string(i));
  // The folders above come to 3290 - 1 = 3289 characters with their separators, well over the 2047
  // at which a login or a device name is cut.
  IniFile ini;
  WriteSharingSettings(ini, settings);
  std::vector<std::string> problems;
  // Reading goes through the bytes and a new IniFile, so the written text is tested and not just
  // the values held in memory.
  EXPECT_EQ(ReadSharingSettings(IniFile(ini.ToBytes()), problems), settings);
  EXPECT_TRUE(problems.empty());
}

using SharingSettingsProblems = test::TempHome;

// The check looks at the real disk, hence the temporary home. The folder that exists gives no
// message, and the other two are reported in the order of the list.
TEST_F(SharingSettingsProblems, RelativeOrMissingProtectedFoldersAreSaid) {
  std::filesystem::create_directories(Root() + "/exists");
  SharingSettings settings;
  settings.protected_folders = {Root() + "/exists", "relative/path", Root() + "/missing"};
  const std::vector<std::string> problems = ProtectedFolderProblems(settings);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0],
            "ProtectedFolders : \"relative/path\" n'est pas un chemin absolu : ignoré");
  EXPECT_EQ(problems[1], "ProtectedFolders : \"" + Root() +
                             "/missing\" n'existe pas : ignoré tant qu'il n'existe pas");
}

TEST_F(SharingSettingsProblems, LoadingTheSettingsSaysWhatWasNotUnderstood) {
  ASSERT_TRUE(ForceDirectories(DataDirectory()));
  test::WriteFile(SettingsFilePath(DataDirectory()),
                  "[parametres]\nlogin=ann\n[partage]\nMusic=Sometimes\nDocuments=ReadOnly\n");
  const SettingsLoad load = LoadSettingsReporting(DataDirectory());
  // One value that is not understood does not spoil its section: Documents is still taken, and
  // Music goes back to its default.
  EXPECT_EQ(load.options.sharing.documents, ShareMode::kReadOnly);
  EXPECT_EQ(load.options.sharing.music, ShareMode::kReadWrite);
  ASSERT_EQ(load.warnings.size(), 1u);
  EXPECT_NE(load.warnings[0].find("Music"), std::string::npos);
}

}  // namespace
}  // namespace korvel
