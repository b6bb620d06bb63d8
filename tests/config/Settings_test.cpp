// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "config/Settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/rand.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "ConfigFixture.h"
#include "config/IniFile.h"
#include "platform/DataDirectory.h"
#include "platform/DataProtection.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using test::ListFolder;
using test::ModeOf;
using test::ReadFile;
using test::UTF16Bytes;
using test::WriteFile;
using ::testing::HasSubstr;

}  // namespace

// GoogleTest finds this printer through the namespace of Settings, which is why it sits in korvel,
// outside the unnamed namespace that closes above and opens again below. Texts are cut to 40
// characters so that a mismatch on the 5000-character values used further down stays legible.
void PrintTo(const Settings& o, std::ostream* out) {
  *out << "{login \"" << o.login.substr(0, 40) << "\", password \"" << o.password.substr(0, 40)
       << "\", guid \"" << o.device_guid << "\", name \"" << o.device_name.substr(0, 40)
       << "\", notifications " << o.notify_on_connect << o.notify_on_connect_sound
       << o.notify_on_disconnect << o.notify_on_disconnect_sound << o.notify_on_sms_send
       << o.notify_on_sms_send_sound << "}";
}

namespace {

class SettingsTest : public test::TempHome {
 protected:
  // The base fixture goes first because DataDirectory() must already resolve below Root(). Each
  // test then begins with the data folder in place and no conf.ini in it.
  void SetUp() override {
    TempHome::SetUp();
    dir_ = DataDirectory();
    ASSERT_TRUE(ForceDirectories(dir_));
  }

  // dir_ ends with a slash, as the first test checks, so the file name is appended without one.
  std::string ConfPath() const { return dir_ + "conf.ini"; }

  // The identifier is left empty: SaveSettings() fills it in the object it is given. The six
  // notification switches are a mix of on and off, so a key written from the wrong field tends to
  // show in the saved text.
  static Settings Sample() {
    Settings o;
    o.login = "ann@example.org";
    o.password = "s3cret pass";
    o.device_name = "Bureau";
    o.notify_on_connect = false;
    o.notify_on_disconnect_sound = false;
    o.notify_on_sms_send_sound = false;
    return o;
  }

  // The value of a key in the saved file.
  std::string Saved(const char* key, const char* section = "parametres") const {
    // The file is read again from disk at every call. A key that is not there gives "<absent>",
    // which keeps it apart from a key saved with an empty value.
    return IniFile(ReadFile(ConfPath())).ReadValue(section, key).value_or("<absent>");
  }

  std::string dir_;
};

TEST_F(SettingsTest, TheDataDirectoryFollowsXDGAndIsCreatedWithItsParents) {
  EXPECT_EQ(dir_, Root() + "/config/Ostrana/Korvel_Device/");
  EXPECT_EQ(UserSecretsDirectory(), Root() + "/data/Ostrana/Korvel_Device/");
  EXPECT_TRUE(fs::is_directory(dir_));

  ::setenv("XDG_CONFIG_HOME", (Root() + "/deep/er/").c_str(), 1);
  // The slash that ends the XDG value is not doubled: "/deep/er/" is followed directly by
  // "Ostrana".
  EXPECT_EQ(DataDirectory(), Root() + "/deep/er/Ostrana/Korvel_Device/");
  EXPECT_TRUE(ForceDirectories(DataDirectory()));
  EXPECT_TRUE(ForceDirectories(DataDirectory()));  // already there

  // Relative or empty XDG values are not used.
  for (const char* ignored : {"relative/dir", ""}) {
    ::setenv("XDG_CONFIG_HOME", ignored, 1);
    ::setenv("XDG_DATA_HOME", ignored, 1);
    // HOME takes over here, with the usual .config and .local/share below it, for the relative
    // path as for the empty one.
    EXPECT_EQ(DataDirectory(), Root() + "/home/.config/Ostrana/Korvel_Device/");
    EXPECT_EQ(UserSecretsDirectory(), Root() + "/home/.local/share/Ostrana/Korvel_Device/");
  }
}

TEST_F(SettingsTest, DefaultsWhenTheFileIsMissingEmptyOrUnusable) {
  EXPECT_EQ(LoadSettings(dir_), Settings{});  // missing

  // Random bytes stand for a file that is not text at all. The first is forced to a line feed so
  // that chance cannot put a byte order mark at the start.
  std::string binary(2000, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(binary.data()), static_cast<int>(binary.size()));
  binary[0] = '\n';
  // Each of these must give plain defaults: no bytes, noise, UTF-16 without a byte order mark, a
  // number that stops after "0x", and a section header that is never closed. The "0x" case matters
  // because "0x0" is a valid zero, while a prefix without digits has to leave the switch on.
  for (const std::string& bytes :
       {std::string(), binary,
        UTF16Bytes(u"[parametres]\r\nlogin=ann\r\nNotifOnConnect=0\r\n", false),
        std::string("[parametres]\nNotifOnConnect=0x"), std::string("[param")}) {
    WriteFile(ConfPath(), bytes);
    EXPECT_EQ(LoadSettings(dir_), Settings{}) << bytes.substr(0, 40);
  }

  fs::remove(ConfPath());
  EXPECT_EQ(LoadSettingsReporting(dir_).file, SettingsLoad::File::kMissing);
  fs::create_directory(ConfPath());  // a folder where the file should be
  EXPECT_EQ(LoadSettings(dir_), Settings{});
  // LoadSettings() gives the same defaults for a missing file and an unreadable one. Only the
  // reporting form tells them apart, and it carries the system error of the second.
  SettingsLoad load = LoadSettingsReporting(dir_);
  EXPECT_EQ(load.file, SettingsLoad::File::kUnreadable);
  EXPECT_EQ(load.file_error, std::errc::is_a_directory);

  fs::remove(ConfPath());
  WriteFile(ConfPath(), "[parametres]\nlogin=ann\n", 0);
  // Mode 0 does not stop root from reading, so the refusal can only be seen as an ordinary user.
  RunAsOrdinaryUser([&] {
    const SettingsLoad denied = LoadSettingsReporting(dir_);
    EXPECT_EQ(denied.options, Settings{});
    EXPECT_EQ(denied.file, SettingsLoad::File::kUnreadable);
    EXPECT_EQ(denied.file_error, std::errc::permission_denied);
  });
}

TEST_F(SettingsTest, NewSettingsFilesAndFoldersAreForTheUserAloneWhateverTheUmask) {
  // SetUp() has already made the configuration folders, under the umask of that moment. They are
  // removed so that every one of them is created again under umask 0.
  fs::remove_all(Root() + "/config");
  fs::create_directories(Root() + "/data");
  // The mode is set explicitly because the one given by create_directories() depends on the umask.
  fs::permissions(Root() + "/data", fs::perms(0755));
  // With umask 0 the kernel takes nothing away from the modes the code asks for, so a folder
  // requested as 0777 or a file as 0666 would show up in the checks below. The old value is put
  // back before them.
  const mode_t before = ::umask(0);
  ASSERT_TRUE(ForceDirectories(DataDirectory()));
  Settings options = Sample();
  SaveSettings(dir_, options);  // makes conf.ini, the key file and the folder that holds it
  ::umask(before);

  // The two folders under /data come from the save: protecting the password needs the key file,
  // and the key file needs its folder.
  for (const std::string folder : {"/config", "/config/Ostrana", "/config/Ostrana/Korvel_Device",
                                   "/data/Ostrana", "/data/Ostrana/Korvel_Device"})
    EXPECT_EQ(ModeOf(Root() + folder), 0700u) << folder;
  EXPECT_EQ(ModeOf(Root() + "/data"), 0755u);  // there before: left as it was
  EXPECT_EQ(ModeOf(ConfPath()), 0600u);
  EXPECT_EQ(ModeOf(DataProtectionKeyPath()), 0600u);
}

TEST_F(SettingsTest, EachKeyFeedsItsOwnFieldWhateverItsCase) {
  // Where a key is repeated the first one wins, so login stays "ann". KeepDeletedInTrash counts
  // only in its own section: the 1 under [Parametres] is passed over for the 0 under
  // [SUPPRESSIONS]. Among the switches, "yes" is no number and leaves the default on, "0x0" and
  // "$0" are both hexadecimal zero and switch off, and 2 counts as on.
  WriteFile(ConfPath(),
            "[Parametres]\nLOGIN=ann\nPassword=plain\nGUID=0123456789ABCDEF0123456789ABCDEF\n"
            "DeviceName=pc\nnotifonconnect=0\nNOTIFONCONNECTSOUND=1\nNotifOnDisconnect=yes\n"
            "NotifOnDisconnectSound=0x0\nNotifOnSMSSend=$0\nNotifOnSMSSendSound=2\n"
            "login=second\nKeepDeletedInTrash=1\n[SUPPRESSIONS]\nkeepdeletedintrash=0\n"
            "[Bureau]\nkeepintray=1\nSTARTATLOGIN=1\n");
  Settings expected;
  expected.login = "ann";
  expected.password = "plain";
  expected.device_guid = "0123456789ABCDEF0123456789ABCDEF";
  expected.device_name = "pc";
  expected.notify_on_connect = false;
  expected.notify_on_disconnect_sound = false;
  expected.notify_on_sms_send = false;
  expected.keep_deleted_in_trash = false;
  expected.keep_in_tray = true;
  expected.start_at_login = true;
  EXPECT_EQ(LoadSettings(dir_), expected);
}

TEST_F(SettingsTest, SaveWritesTheTenKeysInOrderThenTheirOwnSectionsAndLoadGivesThemBack) {
  Settings options = Sample();
  options.keep_deleted_in_trash = false;
  options.start_at_login = true;
  options.sharing.documents = ShareMode::kReadOnly;
  options.sharing.music = ShareMode::kOff;
  options.sharing.whole_disk = ShareMode::kOff;
  options.sharing.protect_secrets = false;
  options.sharing.protected_folders = {"/srv/a", "/srv/b c"};
  SaveSettings(dir_, options);

  const std::string text = ReadFile(ConfPath());
  // The guid pattern is a random (version 4) UUID without hyphens: 12 digits, the version 4, 3
  // digits, a variant digit from 8 to B, then 15 digits, 32 in all. The whole text has to match,
  // so a new key or another order in the writer means a change here too.
  const std::regex layout(
      "\\[parametres\\]\nlogin=ann@example\\.org\npassword=\\{korvel-aes256gcm\\}[A-Za-z0-9+/]+=*\n"
      "guid=[0-9A-F]{12}4[0-9A-F]{3}[89AB][0-9A-F]{15}\ndevicename=Bureau\nNotifOnConnect=0\n"
      "NotifOnConnectSound=1\nNotifOnDisconnect=1\nNotifOnDisconnectSound=0\nNotifOnSMSSend=1\n"
      "NotifOnSMSSendSound=0\n\\[suppressions\\]\nKeepDeletedInTrash=0\n"
      "\\[bureau\\]\nKeepInTray=0\nStartAtLogin=1\n"
      "\\[activite\\]\nKeepDays=90\nMaxEntries=100000\n"
      "\\[partage\\]\nDocuments=ReadOnly\nPictures=ReadWrite\nMusic=Off\nVideos=ReadWrite\n"
      "Downloads=ReadWrite\nWholeDisk=Off\nProtectSecrets=0\nProtectedFolders=/srv/a;/srv/b c\n");
  EXPECT_TRUE(std::regex_match(text, layout)) << text;
  EXPECT_THAT(text, Not(HasSubstr("s3cret")));
  EXPECT_EQ(Saved("guid"), options.device_guid);
  // Equality covers the identifier as well, and holds because the save put the one it wrote back
  // into options.
  EXPECT_EQ(LoadSettings(dir_), options);

  // A new identifier at every save.
  const std::string first = options.device_guid;
  SaveSettings(dir_, options);
  EXPECT_NE(options.device_guid, first);
  EXPECT_EQ(LoadSettings(dir_), options);
}

TEST_F(SettingsTest, SaveKeepsTheRestOfTheFileAndItsEncoding) {
  // The section and its login are in capitals, login appears twice, and a foreign section has a
  // login of its own. Each is something a careless rewrite would disturb.
  const std::u16string before =
      u"\uFEFF; r\u00E9glages\r\n[autre]\r\nlogin=autre\r\n[PARAMETRES]\r\nLOGIN=old\r\n"
      u"login=duplicate\r\nextra=gard\u00E9\r\n\r\n[fin]\r\nx=1\r\n";
  WriteFile(ConfPath(), UTF16Bytes(before, false), 0640);

  Settings options = Sample();
  // The last character lies outside the basic plane and takes two UTF-16 units, so the name checks
  // surrogate pairs as well as accents.
  options.device_name = "Bureau \u00E9t\u00E9 \U0001F600";
  SaveSettings(dir_, options);

  // The password and the identifier are only known once written; the rest is exact.
  IniFile saved(ReadFile(ConfPath()));
  // The expected text shows the merging rules. The first login is replaced where it stands and
  // takes the writer's spelling, while the duplicate and the foreign key stay. Missing keys go
  // after the last line of the section, before the blank line that ends it. Missing sections are
  // added at the end, and every new line ends in CRLF like the old ones.
  std::u16string after =
      u"\uFEFF; "
      u"r\u00E9glages\r\n[autre]\r\nlogin=autre\r\n[PARAMETRES]\r\nlogin=ann@example.org\r\n"
      u"login=duplicate\r\nextra=gard\u00E9\r\npassword=PASSWORD\r\nguid=GUID\r\n"
      u"devicename=Bureau \u00E9t\u00E9 \U0001F600\r\nNotifOnConnect=0\r\nNotifOnConnectSound=1\r\n"
      u"NotifOnDisconnect=1\r\nNotifOnDisconnectSound=0\r\nNotifOnSMSSend=1\r\n"
      u"NotifOnSMSSendSound=0\r\n\r\n[fin]\r\nx=1\r\n[suppressions]\r\nKeepDeletedInTrash=1\r\n"
      u"[bureau]\r\nKeepInTray=0\r\nStartAtLogin=0\r\n"
      u"[activite]\r\nKeepDays=90\r\nMaxEntries=100000\r\n[partage]\r\nDocuments=ReadWrite\r\n"
      u"Pictures=ReadWrite\r\nMusic=ReadWrite\r\nVideos=ReadWrite\r\nDownloads=ReadWrite\r\n"
      u"WholeDisk=ReadOnly\r\nProtectSecrets=1\r\nProtectedFolders=\r\n";
  const std::string password = saved.ReadValue("parametres", "password").value();
  // The marker, the Base64 text and the identifier are plain ASCII, so copying them one char to
  // one UTF-16 unit is exact. The capital placeholders do not match the lower-case key names in
  // front of them.
  after.replace(after.find(u"PASSWORD"), 8, std::u16string(password.begin(), password.end()));
  after.replace(after.find(u"GUID"), 4,
                std::u16string(options.device_guid.begin(), options.device_guid.end()));
  EXPECT_EQ(ReadFile(ConfPath()), UTF16Bytes(after, false));
  EXPECT_EQ(LoadSettings(dir_), options);
  // No temporary file stays beside conf.ini after a save.
  EXPECT_EQ(ListFolder(dir_), std::vector<std::string>{"conf.ini"});
}

// How long the activity journal keeps its entries: the defaults, the file's values, and values
// that cannot be taken.
TEST_F(SettingsTest, TheJournalsRetentionComesFromItsOwnSection) {
  // Each key falls back by itself to 90 days or 100000 entries when it is absent, negative or not
  // a number. Zero is a value like any other and is kept, not replaced by the default.
  const struct {
    const char* section;
    ActivitySettings expected;
  } cases[] = {
      {"", {90, 100000}},
      {"[activite]\nKeepDays=7\nMaxEntries=500\n", {7, 500}},
      {"[activite]\nKeepDays=0\nMaxEntries=0\n", {0, 0}},
      {"[activite]\nKeepDays=-3\nMaxEntries=beaucoup\n", {90, 100000}},
  };
  for (const auto& c : cases) {
    WriteFile(ConfPath(), std::string("[parametres]\nlogin=ann\n") + c.section, 0600);
    EXPECT_EQ(LoadSettings(dir_).activity, c.expected) << c.section;
  }
  Settings options = Sample();
  options.activity = {30, 2000};
  SaveSettings(dir_, options);
  EXPECT_EQ(Saved("KeepDays", "activite"), "30");
  EXPECT_EQ(LoadSettings(dir_).activity, options.activity);
}

// The desktop switches apply at once: the device identifier and the settings being edited stay.
TEST_F(SettingsTest, TheDesktopSettingsAloneAreWrittenWithoutANewIdentifier) {
  Settings options = Sample();
  SaveSettings(dir_, options);
  const std::string before = ReadFile(ConfPath());

  // The login stands for an edit in a dialog that has not been confirmed. It is in the object
  // handed to SaveDesktopSettings() and must still not reach the file.
  Settings edited = options;
  edited.login = "not yet saved";
  edited.keep_in_tray = true;
  SaveDesktopSettings(dir_, edited);
  std::string expected = before;
  // 12 is the length of "KeepInTray=0". The comparison is on whole files, so the old identifier
  // and the old protected password have to be there byte for byte; SaveSettings() would have
  // renewed both.
  expected.replace(expected.find("KeepInTray=0"), 12, "KeepInTray=1");
  EXPECT_EQ(ReadFile(ConfPath()), expected);
  Settings loaded = options;
  loaded.keep_in_tray = true;
  EXPECT_EQ(LoadSettings(dir_), loaded);

  // A file that cannot be read is not replaced.
  ASSERT_EQ(::chmod(ConfPath().c_str(), 0), 0);
  // Root can read the file whatever its mode, and then no exception is due, so access is tested
  // first.
  if (::access(ConfPath().c_str(), R_OK) != 0) {
    EXPECT_THROW(SaveDesktopSettings(dir_, edited), EIniFileException);
  }
  ASSERT_EQ(::chmod(ConfPath().c_str(), 0600), 0);
}

// The file holds the protected password and the device identifier.
TEST_F(SettingsTest, EverySaveLeavesTheFileForTheUserAloneWhateverItsMode) {
  for (const mode_t mode : {0644, 0666, 0600, 0640}) {
    // The file exists before the save, so this is about replacing and not creating: 0666 goes in
    // and 0600 comes out. Folders that already exist are treated the other way and keep their
    // mode.
    WriteFile(ConfPath(), "[parametres]\nlogin=ann\n", mode);
    Settings options = Sample();
    SaveSettings(dir_, options);
    EXPECT_EQ(ModeOf(ConfPath()), 0600u) << std::oct << mode;
  }
}

// A password in clear is protected in the file as soon as it is loaded, nothing else changed.
TEST_F(SettingsTest, APlainPasswordIsProtectedInTheFileAsSoonAsItIsLoaded) {
  // Spaces around the equals sign and at the end of the line are not part of the password. The
  // password key under [autre] belongs to another section and must stay in clear.
  const std::string before =
      "; mine\r\n[parametres]\r\nLOGIN=ann\r\nPassword = plain pass \r\nguid=0123ABCD\r\n"
      "x=1\r\n[autre]\r\npassword=other\r\n";
  WriteFile(ConfPath(), before, 0640);
  EXPECT_EQ(LoadSettings(dir_).password, "plain pass");

  const std::string saved = Saved("password");
  EXPECT_THAT(saved, ::testing::StartsWith(kProtectedPasswordMarker));
  std::string expected = before;
  // 22 is the length of the old text from "Password" to the space before the line end. The line is
  // written anew without its spaces and with the key in lower case; the identifier on the next
  // line is not renewed, unlike in a full save.
  expected.replace(expected.find("Password = plain pass "), 22, "password=" + saved);
  EXPECT_EQ(ReadFile(ConfPath()), expected);
  EXPECT_EQ(ModeOf(ConfPath()), 0600u);
  // Protecting the same password twice gives two different values, so identical bytes after this
  // second load prove that it wrote nothing.
  const Settings loaded = LoadSettings(dir_);
  EXPECT_EQ(loaded.password, "plain pass");
  EXPECT_EQ(loaded.device_guid, "0123ABCD");
  EXPECT_EQ(ReadFile(ConfPath()), expected) << "written once";
}

// Where the file cannot be written, the settings load all the same and the file stays.
TEST_F(SettingsTest, APlainPasswordThatCannotBeWrittenBackStillLoads) {
  const std::string before = "[parametres]\nlogin=ann\npassword=plain pass\n";
  WriteFile(ConfPath(), before, 0644);
  RunAsOrdinaryUser([&] {
    // The two cases block the write in different ways. A read-only folder prevents a new file from
    // being made beside the old one. A read-only conf.ini in a writable folder could still be
    // replaced by a rename, so the file's own mode has to be respected as well.
    const struct {
      const char* name;
      std::string path;
      mode_t mode, undo;
    } cases[] = {
        {"read-only data directory", dir_, 0555, 0755},
        {"read-only conf.ini", ConfPath(), 0444, 0644},
    };
    for (const auto& c : cases) {
      ASSERT_EQ(::chmod(c.path.c_str(), c.mode), 0) << c.name;
      const SettingsLoad load = LoadSettingsReporting(dir_);
      // The mode is restored straight after the load, before the checks, so that a failing check
      // cannot leave the folder locked for the next case.
      ASSERT_EQ(::chmod(c.path.c_str(), c.undo), 0) << c.name;
      EXPECT_EQ(load.file, SettingsLoad::File::kRead) << c.name;
      EXPECT_EQ(load.options.password, "plain pass") << c.name;
      EXPECT_EQ(load.options.login, "ann") << c.name;
      EXPECT_EQ(ReadFile(ConfPath()), before) << c.name;
      EXPECT_EQ(ListFolder(dir_), std::vector<std::string>{"conf.ini"}) << c.name;
    }
  });
}

TEST_F(SettingsTest, TheKeyFileIsMadeOnFirstUseForTheUserAlone) {
  Settings options = Sample();
  options.password.clear();
  SaveSettings(dir_, options);  // an empty password is saved empty and needs no key
  EXPECT_EQ(Saved("password"), "");
  EXPECT_FALSE(fs::exists(DataProtectionKeyPath()));

  options.password = "pw";
  SaveSettings(dir_, options);
  EXPECT_EQ(DataProtectionKeyPath(), Root() + "/data/Ostrana/Korvel_Device/protection.key");
  EXPECT_EQ(ModeOf(DataProtectionKeyPath()), 0600u);
  // 32 bytes are the 256 bits of an AES-256 key, stored raw.
  EXPECT_EQ(fs::file_size(DataProtectionKeyPath()), 32u);
  EXPECT_EQ(ListFolder(UserSecretsDirectory()), std::vector<std::string>{"protection.key"});

  // The same key serves every later save; each save protects afresh.
  const std::string key = ReadFile(DataProtectionKeyPath());
  const std::string firstValue = Saved("password");
  SaveSettings(dir_, options);
  EXPECT_EQ(ReadFile(DataProtectionKeyPath()), key);
  EXPECT_NE(Saved("password"), firstValue);
  EXPECT_EQ(LoadSettings(dir_).password, "pw");
}

TEST_F(SettingsTest, APasswordThatCannotBeUnprotectedLoadsEmpty) {
  Settings options = Sample();
  SaveSettings(dir_, options);
  const std::string good = ReadFile(ConfPath());
  const std::string value = Saved("password");
  const std::string marker = kProtectedPasswordMarker;

  // Only the password value is swapped in a file that is otherwise good, so every other setting
  // must still load and expected differs from options by its empty password alone.
  auto withPassword = [&](const std::string& replacement) {
    std::string bytes = good;
    bytes.replace(bytes.find(value), value.size(), replacement);
    return bytes;
  };
  std::string flipped = value;
  // A and B are both Base64 characters, so the changed text still decodes and it is the GCM
  // authentication that has to reject it.
  flipped[marker.size() + 20] = flipped[marker.size() + 20] == 'A' ? 'B' : 'A';
  const std::pair<const char*, std::string> damaged[] = {
      {"one character changed", withPassword(flipped)},
      {"cut short", withPassword(value.substr(0, value.size() / 2))},
      {"not Base64", withPassword(marker + "!!!!")},
      {"marker alone", withPassword(marker)},
  };
  Settings expected = options;
  expected.password.clear();
  for (const auto& [name, bytes] : damaged) {
    WriteFile(ConfPath(), bytes);
    EXPECT_EQ(LoadSettings(dir_), expected) << name;
    // One failure covers all four cases. Authentication cannot tell a wrong key from altered data,
    // and the reported value makes no promise either way.
    EXPECT_EQ(LoadSettingsReporting(dir_).password_failure, UnprotectFailure::kWrongKeyOrDamaged)
        << name;
  }

  // Another user's key, or this user's key made anew.
  WriteFile(ConfPath(), good);
  // This key has the right size and mode, so it passes the checks on the file itself and fails
  // only when the password is opened with it.
  std::string otherKey(32, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(otherKey.data()), 32);
  WriteFile(DataProtectionKeyPath(), otherKey, 0600);
  EXPECT_EQ(LoadSettings(dir_), expected);
  EXPECT_EQ(LoadSettingsReporting(dir_).password_failure, UnprotectFailure::kWrongKeyOrDamaged);

  // No key at all: the file came from elsewhere, or the key was deleted.
  fs::remove(DataProtectionKeyPath());
  const SettingsLoad noKey = LoadSettingsReporting(dir_);
  EXPECT_EQ(noKey.options, expected);
  EXPECT_EQ(noKey.password_failure, UnprotectFailure::kKeyMissing);

  // Once entered again and saved, the password is protected under the key in place.
  SaveSettings(dir_, options);
  EXPECT_EQ(LoadSettings(dir_).password, options.password);
}

TEST_F(SettingsTest, AKeyFileOfTheWrongModeOwnerSizeOrKindIsRefused) {
  Settings options = Sample();
  SaveSettings(dir_, options);
  const std::string key = ReadFile(DataProtectionKeyPath());
  const std::string path = DataProtectionKeyPath();
  const std::string conf = ReadFile(ConfPath());

  // The loop removes the key file before it calls spoil, which therefore builds its faulty version
  // from nothing. The field why is the failure a load must then report.
  struct Case {
    const char* name;
    std::function<void()> spoil;
    UnprotectFailure why;
  };
  using enum UnprotectFailure;
  std::vector<Case> cases = {
      {"mode 0644", [&] { WriteFile(path, key, 0644); }, kKeyWrongMode},
      {"mode 0400", [&] { WriteFile(path, key, 0400); }, kKeyWrongMode},
      {"mode 0660", [&] { WriteFile(path, key, 0660); }, kKeyWrongMode},
      {"31 bytes", [&] { WriteFile(path, key.substr(0, 31), 0600); }, kKeyWrongSize},
      {"33 bytes", [&] { WriteFile(path, key + "x", 0600); }, kKeyWrongSize},
      {"empty", [&] { WriteFile(path, "", 0600); }, kKeyWrongSize},
      {"symbolic link",
       [&] {
         // The link leads to a key with the right content, size and mode, so the link itself is
         // the only ground for refusing it.
         WriteFile(path + ".real", key, 0600);
         fs::create_symlink(path + ".real", path);
       },
       kKeySymbolicLink},
      {"folder", [&] { fs::create_directory(path); }, kKeyNotRegularFile},
  };
  // Giving a file to another user takes root, so the case is added only then. Its size and mode
  // are right, which leaves the owner as the one thing wrong.
  if (::geteuid() == 0) {
    cases.push_back({"another owner",
                     [&] {
                       WriteFile(path, key, 0600);
                       ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
                     },
                     kKeyForeignOwner});
  }
  for (const Case& c : cases) {
    // remove_all() also clears the folder case. On a symbolic link it removes the link and not its
    // target, hence the second removal.
    fs::remove_all(path);
    fs::remove(path + ".real");
    c.spoil();
    const std::string spoiledKey = fs::is_regular_file(path) ? ReadFile(path) : "";
    const mode_t spoiledMode = ModeOf(path);

    const SettingsLoad loaded = LoadSettingsReporting(dir_);
    EXPECT_EQ(loaded.options.password, "") << c.name;
    EXPECT_EQ(loaded.options.login, options.login) << c.name;
    EXPECT_EQ(loaded.password_failure, c.why) << c.name;

    // The save works on a copy because it writes to the object it is given, and options has to
    // stay as it was for the following cases.
    Settings again = options;
    try {
      SaveSettings(dir_, again);
      ADD_FAILURE() << c.name << ": saved";
    } catch (const Exception& e) {
      EXPECT_THAT(e.Message(), HasSubstr(path)) << c.name;
    }
    // A refused key stops the save before conf.ini is touched: the old file stays, and no password
    // is written in clear instead.
    EXPECT_EQ(ReadFile(ConfPath()), conf) << c.name;
    EXPECT_EQ(ModeOf(path), spoiledMode) << c.name;  // never replaced nor repaired
    if (fs::is_regular_file(path)) {
      EXPECT_EQ(ReadFile(path), spoiledKey) << c.name;
    }
  }
}

TEST_F(SettingsTest, AFailedSaveLeavesTheOldFileWholeAndSaysWhere) {
  Settings options = Sample();
  SaveSettings(dir_, options);
  // The mode 0644 and the extra section give the old file traits of its own. A file replaced by
  // the save would come out as 0600 and be noticed.
  WriteFile(ConfPath(), ReadFile(ConfPath()) + "[autre]\nx=1\n", 0644);
  const std::string old = ReadFile(ConfPath());
  const std::string message = "Impossible d'écrire dans " + ConfPath();

  // `undo` gives the test back what it took away, so that the file can be checked.
  auto expectRefused = [&](const char* name, const std::function<void()>& undo) {
    Settings changed = options;
    changed.login = "bob";
    try {
      SaveSettings(dir_, changed);
      ADD_FAILURE() << name << ": saved";
    } catch (const EIniFileException& e) {
      EXPECT_EQ(e.Message(), message) << name;
    }
    undo();
    EXPECT_EQ(ReadFile(ConfPath()), old) << name;
    EXPECT_EQ(ModeOf(ConfPath()), 0644u) << name;
    EXPECT_EQ(ListFolder(dir_), std::vector<std::string>{"conf.ini"}) << name;
    EXPECT_EQ(LoadSettings(dir_), options) << name;
  };
  // The result is a function and not the change itself. Called at once it sets the mode; passed to
  // expectRefused() it serves as the undo step.
  auto setMode = [](const std::string& path, mode_t mode) {
    return [path, mode] { ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path; };
  };

  RunAsOrdinaryUser([&] {
    setMode(dir_, 0555)();
    expectRefused("read-only data directory", setMode(dir_, 0755));
    setMode(ConfPath(), 0444)();
    expectRefused("read-only conf.ini", setMode(ConfPath(), 0644));
    // Mode 0200 allows writing but not reading. The save has to refuse, since it could not carry
    // over the sections it does not own, such as [autre].
    setMode(ConfPath(), 0200)();
    expectRefused("unreadable conf.ini", setMode(ConfPath(), 0644));
  });

  // The disk fills up in the middle of the new file.
  RunAsOrdinaryUser([&] { expectRefused("write cut short", [] {}); },
                    [&] {
                      ::signal(SIGXFSZ, SIG_IGN);
                      // No file may grow beyond 100 bytes, which the keys of conf.ini alone
                      // exceed, so the write stops partway. The signal is ignored first because
                      // SIGXFSZ would otherwise end the process; ignored, it lets the write fail
                      // with an error the save can handle.
                      rlimit limit{100, 100};
                      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
                    });
}

TEST_F(SettingsTest, ADataDirectoryThatCannotBeCreatedGivesDefaultsAndSavesFail) {
  // A regular file in the middle of the path stops the creation of folders for root too, which a
  // folder mode would not do. The test can thus run as any user.
  WriteFile(Root() + "/blocker", "a file, not a folder");
  ::setenv("XDG_CONFIG_HOME", (Root() + "/blocker").c_str(), 1);
  const std::string dir = DataDirectory();
  EXPECT_FALSE(ForceDirectories(dir));
  EXPECT_EQ(LoadSettings(dir), Settings{});

  Settings options = Sample();
  try {
    SaveSettings(dir, options);
    ADD_FAILURE() << "saved";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.Message(),
              "Impossible d'écrire dans " + Root() + "/blocker/Ostrana/Korvel_Device/conf.ini");
  }
}

TEST_F(SettingsTest, LongValuesAreCutTo2047CharactersAndThePasswordSurvivesIt) {
  Settings options = Sample();
  options.login = std::string(5000, 'l');
  // The limit applies to the clear password and not to its stored form. 2047 bytes need at least
  // 2732 Base64 characters, so cutting the stored value at 2047 would leave something that no
  // longer opens.
  options.password = std::string(5000, 'p');
  options.device_name = std::string(5000, 'n');
  SaveSettings(dir_, options);

  Settings loaded = LoadSettings(dir_);
  EXPECT_EQ(loaded.login, std::string(2047, 'l'));
  EXPECT_EQ(loaded.password, std::string(2047, 'p'));
  EXPECT_EQ(loaded.device_name, std::string(2047, 'n'));

  // A long plain password, cut as it is read, stays whole across the save that protects it.
  WriteFile(ConfPath(), "[parametres]\npassword=" + std::string(5000, 'q') + "\n");
  // This load already rewrites the file with the protected password, and the save below protects
  // it once more.
  loaded = LoadSettings(dir_);
  EXPECT_EQ(loaded.password, std::string(2047, 'q'));
  SaveSettings(dir_, loaded);
  EXPECT_EQ(LoadSettings(dir_).password, std::string(2047, 'q'));
}

}  // namespace
}  // namespace korvel
