// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A device client whose file service works on a temporary home: HOME, XDG_CONFIG_HOME,
// XDG_DATA_HOME (the trash) and TZ point into the test's own world, the libraries are real folders
// in it, and beside the home lies a folder that no call may ever change.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/JSONValue.h"
#include "device/GatewayClient.h"
#include "support/ManualMainThread.h"
#include "support/ReferenceBase64.h"
#include "support/ScopedHome.h"

namespace korvel::test {

// One answer of the client, parsed.
struct Answer {
  std::shared_ptr<const std::string> text;  // as sent
  JSONValue json;                           // points into *text

  const JSONValue& Inner() const { return *json.Find("results"); }
  bool Success() const { return Inner().Find("success")->Type() == JSONType::True; }
  std::string Message() const { return Inner().Find("message")->Text(); }
  const JSONValue* Result() const { return Inner().Find("results"); }
  // The result value in its wire form, or "(none)".
  std::string ResultText() const;
};

// A JSON string literal, escaped as the wire wants.
std::string Quoted(std::string_view text);
// A text as it stands inside an answer's JSON: escaped, without the quotes.
std::string InAnswer(std::string_view text);
// A JSON object of string members.
std::string Params(std::initializer_list<std::pair<std::string_view, std::string_view>> members);

class FileServiceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A new empty folder for the test's world; empty when none can be made.
  virtual std::filesystem::path MakeRoot();

  // Sends one call (params as JSON text; empty for none) and returns its only answer.
  Answer Call(std::string_view name, std::string_view params_json);
  Answer Call(std::string_view name,
              std::initializer_list<std::pair<std::string_view, std::string_view>> members) {
    return Call(name, Params(members));
  }

  // Hands one received text to the client and runs the main thread until it is answered.
  void Deliver(std::string message);

  // A new client in place of the one there, which remembers nothing of the file system (the
  // real paths of folders it saw): for a test that changes the layout of the folders.
  void RestartClient();

  // Native paths of the test's world, and their form in the program ("C:\...").
  std::filesystem::path Home() const { return root_ / "home"; }
  std::filesystem::path Documents() const { return Home() / "Documents"; }
  std::filesystem::path Outside() const { return root_ / "outside"; }
  static std::string Wire(const std::filesystem::path& native);

  static void WriteFile(const std::filesystem::path& path, std::string_view content);
  static std::string ReadFile(const std::filesystem::path& path);
  static void MakeReadOnly(const std::filesystem::path& path);

  // Everything under a folder: relative path, kind, mode and content, links not followed.
  static std::vector<std::string> Snapshot(const std::filesystem::path& folder);

  std::filesystem::path root_;
  ManualMainThread main_;
  std::vector<std::string> sent_;
  std::vector<std::string> logs_;
  std::unique_ptr<GatewayClient> client_;

 private:
  std::optional<ScopedHome> home_;
  std::optional<std::string> saved_zone_;
  int call_id_ = 0;
};

}  // namespace korvel::test
