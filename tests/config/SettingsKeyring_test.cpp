// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The key of the stored password in a Secret Service: gnome-keyring-daemon on a bus of the
// test's own, a keyring that goes away or is locked, and a service that never answers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>

#include "ConfigFixture.h"
#include "base/Errors.h"
#include "config/IniFile.h"
#include "config/Settings.h"
#include "platform/DataDirectory.h"
#include "platform/DataProtection.h"
#include "platform/SecretService.h"
#include "support/PrivateBus.h"
#include "support/PrivateKeyring.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using ::testing::ElementsAre;

constexpr char kSchema[] = "fr.ostrana.KorvelDevice.PasswordKey";
constexpr char kLabel[] = "Clé du mot de passe de Korvel Device";

class KeyringTest : public test::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    if (!secret_service::Supported()) GTEST_SKIP() << "built without libsecret";
    try {
      bus_ = std::make_unique<test::PrivateBus>();
    } catch (const std::exception& e) {
      GTEST_SKIP() << e.what();
    }
    dir_ = DataDirectory();
    ASSERT_TRUE(ForceDirectories(dir_));
    options_.login = "ann@example.org";
    options_.password = "s3cret pass";
    options_.device_name = "Bureau";
  }

  void TearDown() override {
    keyring_.reset();
    bus_.reset();
    TempHome::TearDown();
  }

  // The settings program sees the private bus from now on.
  void UseBus() { ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_->Address().c_str(), 1); }

  // Starts gnome-keyring-daemon on the private bus, over the keyrings it left before.
  void StartKeyring() {
    UseBus();
    keyring_ = std::make_unique<test::PrivateKeyring>(*bus_, Root() + "/run");
  }

  std::string ConfPath() const { return SettingsFilePath(dir_); }
  std::string SavedPassword() const {
    return IniFile(ReadFile(ConfPath())).ReadValue("parametres", "password").value_or("");
  }
  bool KeyFileExists() const { return fs::exists(DataProtectionKeyPath()); }

  std::unique_ptr<test::PrivateBus> bus_;
  std::unique_ptr<test::PrivateKeyring> keyring_;
  std::string dir_;
  Settings options_;
};

// gnome-keyring-daemon may be missing or unusable (under qemu-user, in some containers).
#define START_KEYRING_OR_SKIP()                                             \
  do {                                                                      \
    try {                                                                   \
      StartKeyring();                                                       \
    } catch (const std::exception& e) {                                     \
      GTEST_SKIP() << "no gnome-keyring-daemon to test with: " << e.what(); \
    }                                                                       \
  } while (false)

TEST_F(KeyringTest, SavedWithAKeyringTheKeyLivesThereAndConfIniKeepsItsForm) {
  START_KEYRING_OR_SKIP();
  SaveSettings(dir_, options_);
  EXPECT_FALSE(KeyFileExists());
  EXPECT_THAT(keyring_->Labels(kSchema), ElementsAre(kLabel));
  EXPECT_TRUE(
      std::regex_match(SavedPassword(), std::regex(R"(\{korvel-aes256gcm\}[A-Za-z0-9+/]+=*)")))
      << SavedPassword();
  const SettingsLoad loaded = LoadSettingsReporting(dir_);
  EXPECT_EQ(loaded.password_failure, UnprotectFailure::kNone);
  EXPECT_EQ(loaded.options, options_);

  // Saved again, under the same key: still one item, and still no file.
  options_.password = "n0uveau";
  SaveSettings(dir_, options_);
  EXPECT_THAT(keyring_->Labels(kSchema), ElementsAre(kLabel));
  EXPECT_FALSE(KeyFileExists());
  EXPECT_EQ(LoadSettings(dir_).password, "n0uveau");
}

TEST_F(KeyringTest, AKeyFileFromBeforeMovesIntoTheKeyringAtTheNextSave) {
  SaveSettings(dir_, options_);
  ASSERT_TRUE(KeyFileExists());
  const std::string before = ReadFile(ConfPath());
  START_KEYRING_OR_SKIP();

  // Loading reads the file and moves nothing.
  EXPECT_EQ(LoadSettings(dir_).password, options_.password);
  EXPECT_TRUE(KeyFileExists());
  EXPECT_TRUE(keyring_->Labels(kSchema).empty());

  SaveSettings(dir_, options_);
  EXPECT_FALSE(KeyFileExists());
  EXPECT_THAT(keyring_->Labels(kSchema), ElementsAre(kLabel));
  EXPECT_EQ(LoadSettings(dir_).password, options_.password);
  // The key moved unchanged: what it protected before the move still loads.
  test::WriteFile(ConfPath(), before, 0600);
  const SettingsLoad old = LoadSettingsReporting(dir_);
  EXPECT_EQ(old.password_failure, UnprotectFailure::kNone);
  EXPECT_EQ(old.options.password, options_.password);
}

TEST_F(KeyringTest, WithNoSecretServiceOnTheBusTheKeyFileIsUsedAndNoneIsStarted) {
  UseBus();
  SaveSettings(dir_, options_);
  EXPECT_TRUE(KeyFileExists());
  EXPECT_EQ(test::ModeOf(DataProtectionKeyPath()), 0600u);
  EXPECT_EQ(LoadSettings(dir_).password, options_.password);
  // The bus could start gnome-keyring on demand; asking must not.
  EXPECT_FALSE(test::NameHasOwner(*bus_, "org.freedesktop.secrets"));
}

TEST_F(KeyringTest, AKeyringGoneBeforeTheLoadLosesNothingAKeyFileHolds) {
  struct Case {
    const char* name;
    bool saved_with_keyring;
    UnprotectFailure why;
  };
  for (const Case& c :
       {Case{"key in the keyring only", true, UnprotectFailure::kKeyringUnavailable},
        Case{"key file from before", false, UnprotectFailure::kNone}}) {
    SCOPED_TRACE(c.name);
    fs::remove(DataProtectionKeyPath());
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (c.saved_with_keyring) START_KEYRING_OR_SKIP();
    SaveSettings(dir_, options_);
    if (!c.saved_with_keyring) START_KEYRING_OR_SKIP();
    keyring_->Kill();

    const SettingsLoad loaded = LoadSettingsReporting(dir_);
    EXPECT_EQ(loaded.password_failure, c.why);
    EXPECT_EQ(loaded.options.password, c.why == UnprotectFailure::kNone ? options_.password : "");
    // Loading never makes a key.
    EXPECT_EQ(KeyFileExists(), !c.saved_with_keyring);
    keyring_.reset();
  }
}

TEST_F(KeyringTest, SavingWhileTheKeyringIsGoneKeepsEveryPasswordLoadable) {
  START_KEYRING_OR_SKIP();
  SaveSettings(dir_, options_);
  keyring_->Kill();

  // The password entered again goes under a key file.
  options_.password = "pendant la panne";
  SaveSettings(dir_, options_);
  EXPECT_TRUE(KeyFileExists());
  EXPECT_EQ(LoadSettings(dir_).password, "pendant la panne");

  // The keyring is back with its own key; each save loads back, whichever key protects it.
  keyring_.reset();
  START_KEYRING_OR_SKIP();
  EXPECT_EQ(LoadSettings(dir_).password, "pendant la panne");
  options_.password = "après la panne";
  SaveSettings(dir_, options_);
  const SettingsLoad loaded = LoadSettingsReporting(dir_);
  EXPECT_EQ(loaded.password_failure, UnprotectFailure::kNone);
  EXPECT_EQ(loaded.options.password, "après la panne");
  EXPECT_THAT(keyring_->Labels(kSchema), ElementsAre(kLabel));
}

TEST_F(KeyringTest, ALockedKeyringIsNeitherUnlockedNorWaitedFor) {
  START_KEYRING_OR_SKIP();
  SaveSettings(dir_, options_);
  keyring_->LockLogin();

  const SettingsLoad loaded = LoadSettingsReporting(dir_);
  EXPECT_EQ(loaded.password_failure, UnprotectFailure::kKeyringLocked);
  EXPECT_EQ(loaded.options.password, "");

  // Saved while locked: under a key file, as without a keyring.
  SaveSettings(dir_, options_);
  EXPECT_TRUE(KeyFileExists());
  EXPECT_EQ(LoadSettings(dir_).password, options_.password);
}

TEST_F(KeyringTest, ASecretServiceThatNeverAnswersIsGivenUpOnWithoutMakingAKey) {
  UseBus();
  test::SilentSecretService silent(*bus_);

  // No key file: saving fails rather than make a key the keyring may already hold.
  EXPECT_THROW(SaveSettings(dir_, options_), Exception);
  EXPECT_FALSE(KeyFileExists());
  EXPECT_FALSE(fs::exists(ConfPath()));

  // With a key file, saving and loading use it.
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  SaveSettings(dir_, options_);
  UseBus();
  SaveSettings(dir_, options_);
  EXPECT_EQ(LoadSettings(dir_).password, options_.password);

  // A password whose key is in neither place: the keyring is named as the reason.
  fs::remove(DataProtectionKeyPath());
  const SettingsLoad loaded = LoadSettingsReporting(dir_);
  EXPECT_EQ(loaded.password_failure, UnprotectFailure::kKeyringNoAnswer);
  EXPECT_EQ(loaded.options.password, "");
}

}  // namespace
}  // namespace korvel
