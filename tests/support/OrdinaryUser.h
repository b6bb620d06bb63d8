// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Part of a test run as an ordinary user, so that file permissions bind even when the tests
// run as root.

#include <filesystem>
#include <functional>

namespace korvel::test {

// Runs `body` in a child process; when the tests run as root, the child first hands the whole
// folder `root` to "nobody" and becomes that user. `prepare` runs in the child before that (as
// root, if root), for limits that only the child should get. Failures in the child fail the
// test. The calling process must have no other thread at work: only the calling one goes on in
// the child.
void RunAsOrdinaryUser(const std::filesystem::path& root, const std::function<void()>& body,
                       const std::function<void()>& prepare = {});

}  // namespace korvel::test
