// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Autostart.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/FileText.h"
#include "support/ScopedHome.h"

namespace korvel {
namespace {
namespace fs = std::filesystem;

class AutostartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvel-autostart-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    home_.emplace(root_);
  }
  void TearDown() override {
    home_.reset();
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root_);
  }

  static AutostartEntry Entry(std::string program, std::vector<std::string> arguments) {
    return {"fr.ostrana.KorvelDevice", "Korvel Device",    "Relie cet ordinateur à votre compte",
            "fr.ostrana.KorvelDevice", std::move(program), std::move(arguments)};
  }

  fs::path root_;
  std::optional<test::ScopedHome> home_;
};

TEST_F(AutostartTest, TheExecLineQuotesWhatTheDesktopEntryRulesReserve) {
  const struct {
    std::string program;
    std::vector<std::string> arguments;
    std::string exec;
  } cases[] = {
      {"/usr/bin/korvel-device", {"--hidden"}, "Exec=/usr/bin/korvel-device --hidden"},
      {"/opt/Mes programmes/korvel-device",
       {"--hidden"},
       R"(Exec="/opt/Mes programmes/korvel-device" --hidden)"},
      // Inside quotes " ` $ \ are escaped, then every backslash once more as a string value.
      {"/home/a$b/k\"o`r\\v", {}, R"(Exec="/home/a\\$b/k\\"o\\`r\\\\v")"},
      {"/home/ann/100%/korvel-device", {"--hidden"}, "Exec=/home/ann/100%%/korvel-device --hidden"},
      {"/home/ann/été/korvel-device", {""}, "Exec=/home/ann/été/korvel-device \"\""},
  };
  for (const auto& c : cases) {
    const std::string text = AutostartEntryText(Entry(c.program, c.arguments));
    EXPECT_NE(text.find('\n' + c.exec + '\n'), std::string::npos) << text;
  }
}

TEST_F(AutostartTest, TheEntryIsWrittenWhereSessionsLookAndPassesTheDesktopValidator) {
  const std::string path = AutostartEntryPath("fr.ostrana.KorvelDevice");
  EXPECT_EQ(path, (root_ / ".config/autostart/fr.ostrana.KorvelDevice.desktop").string());
  ASSERT_FALSE(WriteAutostartEntry(Entry("/opt/Mes programmes/korvel-device", {"--hidden"})));

  struct stat folder {};
  ASSERT_EQ(::stat((root_ / ".config/autostart").c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 07777, 0700u);
  const std::string text = test::ReadFile(path);
  EXPECT_EQ(text.rfind("[Desktop Entry]\nType=Application\nName=Korvel Device\n", 0), 0u) << text;
  const std::string validate = "desktop-file-validate '" + path + "'";
  EXPECT_EQ(std::system(validate.c_str()), 0) << text;

  // Written again, it is replaced whole; removed twice, the second time finds nothing to do.
  ASSERT_FALSE(WriteAutostartEntry(Entry("/usr/bin/korvel-device", {"--hidden"})));
  EXPECT_NE(test::ReadFile(path).find("Exec=/usr/bin/korvel-device --hidden\n"), std::string::npos);
  EXPECT_FALSE(RemoveAutostartEntry("fr.ostrana.KorvelDevice"));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(RemoveAutostartEntry("fr.ostrana.KorvelDevice"));
}

TEST_F(AutostartTest, AFolderThatCannotBeMadeIsReported) {
  // A file where the autostart folder should be: no entry can be written beneath it.
  fs::create_directories(root_ / ".config");
  std::ofstream(root_ / ".config/autostart") << "not a folder";
  const std::error_code error = WriteAutostartEntry(Entry("/usr/bin/korvel-device", {}));
  EXPECT_EQ(error, std::errc::not_a_directory);
  EXPECT_EQ(test::ReadFile((root_ / ".config/autostart").string()), "not a folder");
}

}  // namespace
}  // namespace korvel
