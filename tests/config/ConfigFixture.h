// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A temporary home for the settings tests: HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and
// XDG_RUNTIME_DIR point into a fresh folder for the duration of a test, with no session bus (the
// user's keyring is never reached), and a way to run part of a test as an ordinary user, so that
// file permissions bind even when the tests run as root.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>

#include "support/FileText.h"

namespace korvel::test {

class TempHome : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  const std::string& Root() const { return root_; }

  // Runs `body` in a child process; when the tests run as root, the child first hands the
  // whole temporary folder to "nobody" and becomes that user. `prepare` runs in the child
  // before that (as root, if root), for limits that only the child should get. Failures in the
  // child fail the test.
  void RunAsOrdinaryUser(const std::function<void()>& body,
                         const std::function<void()>& prepare = {});

 private:
  std::string root_;
  struct Saved {
    const char* name;
    bool set;
    std::string value;
  };
  std::vector<Saved> saved_;
};

void WriteFile(const std::string& path, std::string_view bytes, mode_t mode = 0644);
mode_t ModeOf(const std::string& path);
// The names in a folder, sorted.
std::vector<std::string> ListFolder(const std::string& folder);

// The UTF-16 bytes of a text, without a byte-order mark.
std::string UTF16Bytes(std::u16string_view text, bool bigEndian);

}  // namespace korvel::test
