// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// korvel-deviced shares what conf.ini's section [partage] says, and its log says which values
// it could not use.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "AgentHome.h"
#include "config/IniFile.h"
#include "config/Settings.h"
#include "platform/DataDirectory.h"
#include "support/TestGateway.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Adds lines to the section [partage] of the saved settings.
void SetSharing(const std::vector<std::pair<const char*, std::string>>& values) {
  // Loading the whole file first lets the save below write back the account settings along with
  // the new keys, so call this after SaveAccount() and before the agent starts.
  IniFile ini = IniFile::LoadFromFile(SettingsFilePath(DataDirectory()));
  for (const auto& [key, value] : values) ini.WriteString("partage", key, value);
  ini.SaveToFile(SettingsFilePath(DataDirectory()));
}

TEST_F(AgentHome, SharesWhatTheSettingsSayAndLogsWhatItCannotUse) {
  test::TestGateway gateway;
  SaveAccount();
  const fs::path home = root_ / "home";
  // An ofstream creates no folder, so Pictures has to exist before photo.txt is opened. Each
  // temporary stream closes at the end of its statement, which puts the text on disk before the
  // agent runs.
  fs::create_directories(home / "Pictures");
  std::ofstream(home / "Documents" / "note.txt") << "bonjour";
  std::ofstream(home / "Pictures" / "photo.txt") << "photo";
  // One usable mode, one unknown word, one library turned off, and a list whose two entries fail
  // differently: a relative path and an absolute one that does not exist. Pictures gets no key, so
  // the write to it below exercises the default.
  SetSharing({{"Documents", "ReadOnly"},
              {"Music", "Parfois"},
              {"WholeDisk", "Off"},
              {"ProtectedFolders", "relatif;" + (home / "absent").string()}});

  Start({GatewayOption(gateway)});
  auto device = gateway->WaitForDevice(30s);
  ASSERT_NE(device, nullptr) << Errors();
  EXPECT_NE(
      device
          ->CallAndWait("filesystem.file.write",
                        R"({"library":"documents","file":"note.txt","content":"TkVX"})")
          .find(R"("message":"Exception [EWSCFileSystemException] : Acc\u00E8s refus\u00E9 : )"
                R"(cette biblioth\u00E8que est partag\u00E9e en lecture seule")"),
      std::string::npos);
  // Read-only still allows reading: the result is "bonjour" in base64, untouched by the refused
  // write.
  EXPECT_NE(
      device->CallAndWait("filesystem.file.read", R"({"library":"documents","file":"note.txt"})")
          .find(R"("results":"Ym9uam91cg==")"),
      std::string::npos);
  EXPECT_NE(device
                ->CallAndWait("filesystem.file.write",
                              R"({"library":"pictures","file":"photo.txt","content":"TkVX"})")
                .find(R"("success":true,"message":"","results":true)"),
            std::string::npos);
  // WholeDisk=Off closes the library "root"; only the failure is checked, not its wording.
  EXPECT_NE(device->CallAndWait("filesystem.dir.read", R"({"library":"root","file":""})")
                .find(R"("success":false)"),
            std::string::npos);
  ::kill(pid_, SIGTERM);
  // Waiting for the exit comes before reading the files and the log, so that both are final.
  EXPECT_EQ(Wait(), 0);

  // The disk confirms the replies: TkVX is base64 for NEW, which reached Pictures but not
  // Documents.
  EXPECT_EQ(ReadAll(home / "Documents" / "note.txt"), "bonjour");
  EXPECT_EQ(ReadAll(home / "Pictures" / "photo.txt"), "NEW");
  const std::string log = Errors();
  EXPECT_NE(log.find("Valeur non reconnue pour Music dans la section [partage] : \"Parfois\""),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("ProtectedFolders : \"relatif\" n'est pas un chemin absolu : ignoré"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("ProtectedFolders : \"" + (home / "absent").string() + "\" n'existe pas"),
            std::string::npos)
      << log;
}

TEST_F(AgentHome, ConfigureKeepsItsQuestionsAndTheSharingSection) {
  SaveAccount();
  SetSharing({{"Videos", "Off"}, {"ProtectedFolders", "/srv/a;/srv/b"}});
  // Four answers, one per line, the first and last empty; the second, "autre", becomes the saved
  // password.
  ASSERT_EQ(Run({"--configure"}, "\nautre\nnas\n\n"), 0) << Errors();
  EXPECT_EQ(Output().find("partage"), std::string::npos) << Output();
  const Settings saved = LoadSettings(DataDirectory());
  EXPECT_EQ(saved.sharing.videos, ShareMode::kOff);
  // The semicolon separates the folders, and their order survives the rewrite by --configure.
  EXPECT_EQ(saved.sharing.protected_folders, (std::vector<std::string>{"/srv/a", "/srv/b"}));
  EXPECT_EQ(saved.password, "autre");
}

}  // namespace
}  // namespace korvel
