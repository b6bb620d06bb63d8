// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The HTML pages of the development account service: small French pages with a little inline
// CSS. Every text from outside (logins, device names, file names, messages) is escaped here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::gateway {

struct DeviceLine {
  std::string name;
  std::string uid;
};

struct LibraryLink {
  std::string library;  // the wire name, "documents"
  std::string label;    // "Documents"
};

struct FolderEntry {
  std::string name;
  bool is_folder = false;
  std::int64_t size = 0;
};

// A whole page: `title` as the document's title and heading, `body_html` below it.
std::string HtmlPage(std::string_view title, std::string_view body_html);

// Pages with a title and one paragraph of plain text.
std::string MessagePage(std::string_view title, std::string_view text);
std::string LandingPage();
std::string RefusedPage(std::string_view reason);

std::string AccountPage(std::string_view login, const std::vector<DeviceLine>& devices);
// The libraries of the device named `device`, or "Aucun appareil connecté" when there is none.
std::string WorkspacePage(std::string_view login, const std::optional<std::string>& device,
                          const std::vector<LibraryLink>& libraries);
// A folder of a library: `path` is the wire path inside it ("" for its root, "\" between
// folders), `label` the library's name for people.
std::string FolderPage(std::string_view library, std::string_view label, std::string_view path,
                       const std::vector<FolderEntry>& entries);

// The addresses the pages link to, query values percent-encoded.
std::string BrowseAddress(std::string_view library, std::string_view path);
std::string DownloadAddress(std::string_view library, std::string_view path);
inline constexpr const char* kLibrariesAddress = "/libraries";
inline constexpr const char* kLogoutAddress = "/logout";

}  // namespace korvel::gateway
