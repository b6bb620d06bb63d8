// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "gateway/AccountPages.h"

#include "gateway/WebText.h"

namespace korvel::gateway {
namespace {

// Builds complete HTML pages as strings and keeps no state between calls. The page functions
// assemble a body from small helpers that escape their text, then hand it to HtmlPage, which adds
// the head, the style and the heading. An address is treated twice: Address percent-encodes its
// query values, then Link escapes the finished address for the attribute. HtmlPage inserts the
// body as it stands, so any outside text must be escaped before it joins the body.
constexpr const char* kStyle =
    "body{font-family:system-ui,sans-serif;margin:0;background:#f3f4f7;color:#1c2331}"
    "main{max-width:44rem;margin:2rem auto;padding:1.5rem 2rem;background:#fff;"
    "border-radius:8px;box-shadow:0 1px 4px rgba(0,0,0,.12)}"
    "h1{font-size:1.5rem;margin-top:0}h2{font-size:1.1rem}"
    "ul{padding-left:1.2rem}li{margin:.3rem 0}a{color:#1558b0}"
    ".muted{color:#667}nav{margin-top:1.5rem;display:flex;gap:1.5rem}";

// Both arguments are plain text; one that is already escaped would be escaped twice.
std::string Link(std::string_view href, std::string_view text) {
  return "<a href=\"" + HtmlEscape(href) + "\">" + HtmlEscape(text) + "</a>";
}

std::string Paragraph(std::string_view text) {
  return "<p>" + HtmlEscape(text) + "</p>\n";
}

// `path` is the page's own path, while `file` becomes the query value named path. An empty `file`
// still leaves "&path=" at the end, which stands for the library's root.
std::string Address(std::string_view path, std::string_view library, std::string_view file) {
  std::string address(path);
  return address.append("?library=")
      .append(PercentEncode(library))
      .append("&path=")
      .append(PercentEncode(file));
}

std::string ChildPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // The root is the empty path, so its children get no leading separator: "" and "a" give "a",
  // then "a" and "b" give "a\b".
  if (!path.empty()) path += '\\';
  return path.append(name);
}

std::string SizeText(std::int64_t size) {
  // A negative size means that it is not known. French uses the singular below two: "0 octet", "1
  // octet", "2 octets".
  if (size < 0) return "taille inconnue";
  return std::to_string(size) + (size < 2 ? " octet" : " octets");
}

}  // namespace

std::string HtmlPage(std::string_view title, std::string_view body_html) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"fr\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  page.append(HtmlEscape(title)).append("</title>\n<style>").append(kStyle);
  page.append("</style>\n</head>\n<body>\n<main>\n<h1>").append(HtmlEscape(title));
  return page.append("</h1>\n").append(body_html).append("</main>\n</body>\n</html>\n");
}

std::string MessagePage(std::string_view title, std::string_view text) {
  return HtmlPage(title, Paragraph(text));
}

std::string LandingPage() {
  return MessagePage("Korvel", "Service de compte Korvel de développement.");
}

std::string RefusedPage(std::string_view reason) {
  return MessagePage("Connexion refusée", reason);
}

std::string AccountPage(std::string_view login, const std::vector<DeviceLine>& devices) {
  std::string body = Paragraph("Connecté en tant que " + std::string(login));
  body += "<h2>Appareils connectés</h2>\n";
  if (devices.empty())
    return HtmlPage("Mon compte Korvel", body + Paragraph("Aucun appareil connecté"));
  body += "<ul>\n";
  for (const DeviceLine& device : devices) {
    body.append("<li>").append(HtmlEscape(device.name)).append(" <span class=\"muted\">");
    body.append(HtmlEscape(device.uid)).append("</span></li>\n");
  }
  return HtmlPage("Mon compte Korvel", body + "</ul>\n");
}

std::string WorkspacePage(std::string_view login, const std::optional<std::string>& device,
                          const std::vector<LibraryLink>& libraries) {
  std::string body = Paragraph("Connecté en tant que " + std::string(login));
  // Only a missing device gives this sentence; a device without libraries keeps its heading above
  // an empty list.
  if (!device) {
    body += Paragraph("Aucun appareil connecté");
  } else {
    body += "<h2>Bibliothèques de " + HtmlEscape(*device) + "</h2>\n<ul>\n";
    for (const LibraryLink& library : libraries) {
      body += "<li>" + Link(BrowseAddress(library.library, ""), library.label) + "</li>\n";
    }
    body += "</ul>\n";
  }
  body += "<nav>" + Link(kLogoutAddress, "Se déconnecter") + "</nav>\n";
  return HtmlPage("Espace de travail Korvel", body);
}

std::string FolderPage(std::string_view library, std::string_view label, std::string_view path,
                       const std::vector<FolderEntry>& entries) {
  std::string body = "<ul>\n";
  for (const FolderEntry& entry : entries) {
    // Each link carries the whole path from the library's root, so a request needs no memory of
    // the folder shown before.
    const std::string child = ChildPath(path, entry.name);
    if (entry.is_folder) {
      // The trailing backslash marks a folder in the visible text only; the address goes without
      // it.
      body += "<li>" + Link(BrowseAddress(library, child), entry.name + "\\") + "</li>\n";
    } else {
      body += "<li>" + Link(DownloadAddress(library, child), entry.name) +
              " <span class=\"muted\">" + HtmlEscape(SizeText(entry.size)) + "</span></li>\n";
    }
  }
  if (entries.empty()) body += "<li class=\"muted\">Dossier vide</li>\n";
  body += "</ul>\n<nav>";
  if (path.empty()) {
    body += Link(kLibrariesAddress, "Bibliothèques");
  } else {
    const std::size_t last = path.rfind('\\');
    // The parent of "a\b" is "a"; "a" holds no separator, so its parent is "", the library's root.
    // The root itself links to the list of libraries instead.
    const std::string_view parent = last == std::string_view::npos ? "" : path.substr(0, last);
    body += Link(BrowseAddress(library, parent), "Dossier parent");
  }
  body += Link(kLogoutAddress, "Se déconnecter") + "</nav>\n";
  std::string title(label);
  if (!path.empty()) title.append("\\").append(path);
  return HtmlPage(title, body);
}

std::string BrowseAddress(std::string_view library, std::string_view path) {
  return Address("/browse", library, path);
}

std::string DownloadAddress(std::string_view library, std::string_view path) {
  return Address("/download", library, path);
}

}  // namespace korvel::gateway
