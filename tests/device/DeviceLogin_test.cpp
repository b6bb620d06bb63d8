// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The `device.login` call as built, and the identity values it carries.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "device/GatewayClient.h"
#include "support/ManualMainThread.h"
#include "support/RecordingTransport.h"

namespace korvel {
namespace {

// Compares the exact text of the login call, and the identity values inside it, with strings built
// here. The client writes to a transport that records into a vector, so a test makes calls,
// optionally feeds answers back through HandleMessage, and reads the vector. Values that depend on
// the computer are read from the system and passed through this helper, which returns them quoted
// and escaped for JSON. The remaining tests feed fixed inputs to the functions that parse or
// format system values, so their results do not depend on the computer.
std::string Json(const std::string& text) {
  std::string out;
  WriteASCIIString(text, out);
  return out;
}

TEST(DeviceLogin, NameIsTheDeviceNameOrElseTheComputerName) {
  test::ManualMainThread main;
  std::vector<std::string> sent;
  GatewayClient client(main, test::RecordingTransport(sent));
  DeviceInfo info;
  info.ReadFromSystem();
  // Closes config, params and the call with its three braces, so both expected texts can end with
  // it.
  const std::string identity = R"(,"osname":)" + Json(info.OSName()) + R"(,"osverison":)" +
                               Json(info.OSVersion()) +
                               R"(,"devicetype":"","brand":"","manufacturer":"","product":"",)"
                               R"("model":"","capabilities":["file"]}}})";

  // A null callback is accepted: the call is still sent and still uses up callId 1.
  client.CallDeviceLogin("", "", "", nullptr);
  client.SetDeviceName("Bureau d'Anne/é");
  client.CallDeviceLogin("ann", "p\"w", "{G}", nullptr);

  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], R"({"call":"device.login","callId":1,"params":{"login":"","passwd":"",)"
                     R"("config":{"type":"phone","uid":"","name":)" +
                         Json(info.Name()) + identity);
  EXPECT_EQ(sent[1], R"({"call":"device.login","callId":2,"params":{"login":"ann","passwd":"p\"w",)"
                     R"("config":{"type":"phone","uid":"{G}","name":"Bureau d'Anne\/\u00E9")" +
                         identity);
}

TEST(DeviceLogin, AnswerReachesTheCallbackOnce) {
  test::ManualMainThread main;
  std::vector<std::string> sent;
  GatewayClient client(main, test::RecordingTransport(sent));
  std::vector<std::pair<bool, std::string>> answers;
  client.CallDeviceLogin("ann", "pw", "g", [&](bool success, const std::string& message) {
    answers.emplace_back(success, message);
  });
  // The main thread is never run here, so the callback has to run inside HandleMessage. The first
  // answer uses up the pending call and the second finds none. Without a message in the results,
  // the callback gets "OK".
  client.HandleMessage(R"({"answer":"device.login","callId":1,"results":{"success":true}})");
  client.HandleMessage(R"({"answer":"device.login","callId":1,"results":{"success":true}})");
  EXPECT_THAT(answers, testing::ElementsAre(std::pair<bool, std::string>(true, "OK")));
}

TEST(DeviceInfo, SystemValuesAndEmptyHardwareFields) {
  DeviceInfo info;
  info.ReadFromSystem();
  EXPECT_EQ(info.Name(), ComputerName());
  EXPECT_LE(info.Name().size(), 15u);
  EXPECT_EQ(info.Name().find('.'), std::string::npos);
  EXPECT_FALSE(info.OSName().empty());
  EXPECT_THAT(info.OSVersion(), testing::StartsWith(info.OSName() + " (Version "));
  // Pointers let the loop visit the returned strings without copying them.
  for (const std::string* empty :
       {&info.DeviceType(), &info.Brand(), &info.Manufacturer(), &info.Product(), &info.Model()}) {
    EXPECT_EQ(*empty, "");
  }
}

TEST(DeviceInfo, VersionLine) {
  // The third number is printed as the build, not as part of the version: 6, 1, 76 gives "6.1,
  // Build 76". The flag picks 64 or 32 bits.
  EXPECT_EQ(DeviceInfo::FormatOSVersion("Debian GNU/Linux 12 (bookworm)", {6, 1, 76}, true),
            "Debian GNU/Linux 12 (bookworm) (Version 6.1, Build 76, Edition 64 bits)");
  EXPECT_EQ(DeviceInfo::FormatOSVersion("Linux", {5, 10, 0}, false),
            "Linux (Version 5.10, Build 0, Edition 32 bits)");
}

TEST(DeviceInfo, KernelRelease) {
  const struct {
    const char* release;
    int major, minor, patch;
  } cases[] = {{"6.1.0-18-amd64", 6, 1, 0},
               {"6.18.44-fc-v2771", 6, 18, 44},
               {"5.15.133.1-microsoft", 5, 15, 133},
               {"6.8", 6, 8, 0},
               {"4.19.0+", 4, 19, 0},
               {"", 0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.release);
    const KernelVersion v = ParseKernelRelease(c.release);
    EXPECT_EQ(v.major, c.major);
    EXPECT_EQ(v.minor, c.minor);
    EXPECT_EQ(v.patch, c.patch);
  }
}

TEST(DeviceInfo, OSReleasePrettyName) {
  const struct {
    const char* text;
    const char* name;
  } cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"PRETTY_NAME='Arch Linux'\n", "Arch Linux"},
      {"PRETTY_NAME=Gentoo\r\n", "Gentoo"},
      {"PRETTY_NAME=\"Say \\\"hi\\\"\"", "Say \"hi\""},
      {"NAME=Foo\n#PRETTY_NAME=\"Commented\"\n", "Linux"},
      {"PRETTY_NAME=\"\"\n", "Linux"},
      {"", "Linux"},
  };
  // A missing, commented-out or empty entry falls back to "Linux". Either kind of quote is
  // removed, \" becomes a plain quote, and a trailing carriage return is not kept.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PrettyNameOfOSRelease(c.text), c.name);
  }
}

TEST(DeviceInfo, ComputerNameIsTheShortHostName) {
  EXPECT_EQ(ShortComputerName("poste-anne.bureau.example.org"), "poste-anne");
  // Without a dot, only the limit of 15 characters applies: the 27 characters are cut after
  // "machi".
  EXPECT_EQ(ShortComputerName("un-nom-de-machine-tres-long"), "un-nom-de-machi");
  EXPECT_EQ(ShortComputerName("vm"), "vm");
  EXPECT_TRUE(ArchitectureIs64Bit("x86_64"));
  EXPECT_TRUE(ArchitectureIs64Bit("aarch64"));
  EXPECT_FALSE(ArchitectureIs64Bit("i686"));
  EXPECT_FALSE(ArchitectureIs64Bit("armv7l"));
}

}  // namespace
}  // namespace korvel
