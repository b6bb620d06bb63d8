// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The embedded browsers' runtime (Chromium inside Qt WebEngine): whether it can start in this
// process, and the one profile both browsers share.
//
// Chromium ends the whole process when it cannot start: as root without its sandbox switched
// off, without a display, without its helper program QtWebEngineProcess. The browsers check
// these before creating their first page, so that the window goes on without its pages.

#include <QString>
#include <optional>
#include <string>

class QWebEngineProfile;

namespace korvel::app {

// Sets how the runtime draws, which helper processes it keeps and what it trusts, before the
// QApplication is made: pages are composed in software unless QT_QUICK_BACKEND or
// QSG_RHI_BACKEND names a backend, Chromium starts without its zygote for unsandboxed helpers,
// the pages are open to screen readers, and the development certificate that
// `certificate_pin` names (empty: none) is trusted by Chromium itself.
void PrepareBrowserRuntime(const std::string& certificate_pin = {});

// QTWEBENGINE_CHROMIUM_FLAGS `flags` with the switches PrepareBrowserRuntime adds, each once and
// only where the user's flags do not set them: the pin's switch for a well-formed pin alone.
std::string ChromiumFlagsWithOurs(std::string flags, const std::string& certificate_pin = {});

// What decides whether the runtime can start.
struct BrowserRuntimeFacts {
  bool root = false;
  // QTWEBENGINE_DISABLE_SANDBOX set, or --no-sandbox among QTWEBENGINE_CHROMIUM_FLAGS.
  bool sandbox_disabled = false;
  bool has_screen = false;
  bool helper_found = false;
};

// The facts of this process, read now.
BrowserRuntimeFacts CurrentBrowserRuntimeFacts();

// Why the runtime cannot start with `facts`, or nothing. The sentence is French, as the log
// writes it; TranslateBrowserRuntimeProblem gives it in the program's language for the user.
std::optional<std::string> BrowserRuntimeProblem(const BrowserRuntimeFacts& facts);

// `message` as the user reads it: a sentence of BrowserRuntimeProblem in the program's
// language, any other message as it is.
QString TranslateBrowserRuntimeProblem(const std::string& message);

// The profile of both browsers, made on first use and kept until the application ends. It is
// off the record: history, cache and cookies stay in memory, so the session the account page
// opens serves the workspace window too and nothing of it reaches the disk.
QWebEngineProfile& SharedBrowserProfile();

}  // namespace korvel::app
