// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Section "reseau" of conf.ini: the proxy choice and the manual proxy, its password protected.

#include "config/NetworkSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ConfigFixture.h"
#include "config/Settings.h"
#include "platform/DataDirectory.h"

namespace korvel {
namespace {

using test::ReadFile;
using test::WriteFile;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;
using Proxy = NetworkSettings::Proxy;
using ProxyType = NetworkSettings::ProxyType;

// Takes proxy settings along two paths. Read() hands ini text straight to ReadNetworkSettings and
// collects the warnings, with no file involved. The other tests go through SaveSettings and
// LoadSettings on a conf.ini in the temporary home, then look at what was stored with Saved() or
// ReadFile. SetUp calls TempHome::SetUp first, so that DataDirectory() is asked for when the home
// already points into the fresh folder.
class NetworkSettingsTest : public test::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    dir_ = DataDirectory();
    ASSERT_TRUE(ForceDirectories(dir_));
  }
  // Nothing is put between the two parts, so dir_ must end with a separator.
  std::string ConfPath() const { return dir_ + "conf.ini"; }
  std::string Saved(const char* key) const {
    // "<absent>" tells a missing key from one that is present but empty, which reads as "".
    return IniFile(ReadFile(ConfPath())).ReadValue("reseau", key).value_or("<absent>");
  }
  std::string dir_;
};

// Callers pass only the key lines; the section header is added here.
NetworkSettings Read(const std::string& section, std::vector<std::string>& warnings) {
  return ReadNetworkSettings(IniFile("[reseau]\n" + section), warnings);
}

TEST_F(NetworkSettingsTest, AbsentKeysMeanTheSystemsProxyAndStayAbsent) {
  std::vector<std::string> warnings;
  EXPECT_EQ(ReadNetworkSettings(IniFile(""), warnings), NetworkSettings{});
  // A key with nothing after "=" counts as absent and gives no warning.
  EXPECT_EQ(Read("Proxy=\n", warnings), NetworkSettings{});
  EXPECT_THAT(warnings, IsEmpty());
  EXPECT_EQ(NetworkSettings{}.proxy, Proxy::kSystem);
  EXPECT_EQ(LoadSettings(dir_).network, NetworkSettings{});

  Settings options;
  options.login = "ann";
  SaveSettings(dir_, options);
  // Default settings do not create the section when the file has none.
  EXPECT_THAT(ReadFile(ConfPath()), Not(HasSubstr("[reseau]")));
}

TEST_F(NetworkSettingsTest, ValuesAreReadWithoutRegardToCase) {
  std::vector<std::string> warnings;
  const NetworkSettings read =
      Read("proxy=manual\nproxytype=socks5\nProxyHost=socks.lan\nProxyPort=1081\nProxyUser=ann\n",
           warnings);
  EXPECT_THAT(warnings, IsEmpty());
  EXPECT_EQ(read.proxy, Proxy::kManual);
  EXPECT_EQ(read.proxy_type, ProxyType::kSocks5);
  EXPECT_EQ(read.proxy_host, "socks.lan");
  EXPECT_EQ(read.proxy_port, 1081);
  EXPECT_EQ(read.proxy_user, "ann");
  EXPECT_EQ(Read("Proxy=NONE\n", warnings).proxy, Proxy::kNone);
  // The proxy type is read even when the choice is System and does not use it.
  EXPECT_EQ(Read("Proxy=System\nProxyType=Http\n", warnings).proxy_type, ProxyType::kHttp);
}

TEST_F(NetworkSettingsTest, UnknownValuesFallBackAndSayWhichKey) {
  std::vector<std::string> warnings;
  // One bad value does not stop the reading: each falls back on its own, Proxy to System,
  // ProxyType to HTTP and ProxyPort to 0. ElementsAre also fixes the number and order of the
  // warnings, so the valid ProxyHost must give none.
  const NetworkSettings read =
      Read("Proxy=Auto\nProxyType=SOCKS4\nProxyHost=p\nProxyPort=huit\n", warnings);
  EXPECT_EQ(read.proxy, Proxy::kSystem);
  EXPECT_EQ(read.proxy_type, ProxyType::kHttp);
  EXPECT_EQ(read.proxy_port, 0);
  EXPECT_THAT(
      warnings,
      ElementsAre("conf.ini, section [reseau] : valeur inconnue Proxy=Auto (attendu : System, "
                  "None, Manual) ; le proxy du système est utilisé.",
                  "conf.ini, section [reseau] : valeur inconnue ProxyType=SOCKS4 (attendu : HTTP, "
                  "SOCKS5) ; HTTP est utilisé.",
                  "conf.ini, section [reseau] : ProxyPort=huit n'est pas un nombre."));
}

TEST_F(NetworkSettingsTest, SavedWithTheAccountAndThePasswordProtected) {
  Settings options;
  options.login = "ann";
  options.password = "account pass";
  // The host keeps its brackets here, unlike a parsed GatewayAddress, and is stored as entered.
  options.network = {Proxy::kManual, ProxyType::kSocks5, "[::1]", 1080, "ann", "proxy s3cret"};
  SaveSettings(dir_, options);

  const std::string file = ReadFile(ConfPath());
  // The whole file is searched, so the password may not show up under another key either.
  EXPECT_THAT(file, Not(HasSubstr("proxy s3cret")));
  EXPECT_EQ(Saved("Proxy"), "Manual");
  EXPECT_EQ(Saved("ProxyType"), "SOCKS5");
  EXPECT_EQ(Saved("ProxyHost"), "[::1]");
  EXPECT_EQ(Saved("ProxyPort"), "1080");
  EXPECT_EQ(Saved("ProxyUser"), "ann");
  EXPECT_THAT(Saved("ProxyPassword"), StartsWith(kProtectedPasswordMarker));
  const SettingsLoad load = LoadSettingsReporting(dir_);
  EXPECT_EQ(load.options.network, options.network);
  EXPECT_THAT(load.warnings, IsEmpty());

  // Every choice goes back as it came, the manual proxy kept for the next switch to Manual.
  for (const Proxy proxy : {Proxy::kSystem, Proxy::kNone}) {
    options.network.proxy = proxy;
    SaveSettings(dir_, options);
    EXPECT_EQ(LoadSettings(dir_).network, options.network);
  }
  // Now that the section exists, going back to the defaults writes over its keys instead of
  // leaving the old proxy behind. Port 0 is stored as an empty value rather than "0", and an empty
  // password without the marker; "" and not "<absent>" shows that the keys themselves remain.
  options.network = {};
  SaveSettings(dir_, options);
  EXPECT_EQ(Saved("Proxy"), "System");
  EXPECT_EQ(Saved("ProxyPort"), "");
  EXPECT_EQ(Saved("ProxyPassword"), "");
  EXPECT_EQ(LoadSettings(dir_).network, NetworkSettings{});
}

TEST_F(NetworkSettingsTest, APlainProxyPasswordIsProtectedAsSoonAsItIsLoaded) {
  // The spaces around the proxy password and the unknown key x=1 are there on purpose: the first
  // must not become part of the password, the second must survive the rewrite.
  const std::string before =
      "[parametres]\nlogin=ann\npassword=plain pass\n[reseau]\nproxy=manual\n"
      "ProxyPassword= plain proxy \nx=1\n";
  WriteFile(ConfPath(), before, 0600);
  // This load also rewrites conf.ini, which the rest of the test examines.
  const Settings loaded = LoadSettings(dir_);
  EXPECT_EQ(loaded.password, "plain pass");
  EXPECT_EQ(loaded.network.proxy_password, "plain proxy");

  // Both passwords protected in place, nothing else changed.
  const std::string account =
      IniFile(ReadFile(ConfPath())).ReadValue("parametres", "password").value();
  const std::string proxy = Saved("ProxyPassword");
  EXPECT_THAT(proxy, StartsWith(kProtectedPasswordMarker));
  // The expected file is the original with just the two password lines replaced, using the
  // protected forms found in the file. The lengths cover key and value: "password=plain pass" is 9
  // + 10 = 19 bytes, and "ProxyPassword= plain proxy " is 14 + 13 = 27 with both spaces, which
  // therefore disappear.
  std::string expected = before;
  expected.replace(expected.find("password=plain pass"), 19, "password=" + account);
  expected.replace(expected.find("ProxyPassword= plain proxy "), 27, "ProxyPassword=" + proxy);
  EXPECT_EQ(ReadFile(ConfPath()), expected);
  // The second load starts from the protected form and must give the same password.
  EXPECT_EQ(LoadSettings(dir_).network.proxy_password, "plain proxy");
}

TEST_F(NetworkSettingsTest, APasswordThatCannotBeUnprotectedLoadsEmptyWithAWarning) {
  // The marker is what makes the value count as protected; without it "AAAA" would be taken as a
  // plain password, as in the test above.
  WriteFile(
      ConfPath(),
      std::string("[reseau]\nProxy=Manual\nProxyPassword=") + kProtectedPasswordMarker + "AAAA\n",
      0600);
  const SettingsLoad load = LoadSettingsReporting(dir_);
  // Only the password is lost; the rest of the section still loads.
  EXPECT_EQ(load.options.network.proxy, Proxy::kManual);
  EXPECT_EQ(load.options.network.proxy_password, "");
  // ASSERT stops the test here, as warnings[0] below needs an element to exist.
  ASSERT_EQ(load.warnings.size(), 1u);
  EXPECT_THAT(load.warnings[0],
              StartsWith("Le mot de passe du proxy enregistré dans conf.ini ne peut pas être "
                         "déchiffré : "));
  EXPECT_THAT(load.warnings[0], HasSubstr("mot de passe du proxy."));
}

}  // namespace
}  // namespace korvel
