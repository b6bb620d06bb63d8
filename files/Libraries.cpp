// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/Libraries.h"

#include "base/Ascii.h"
#include "files/SharingRules.h"
#include "files/WireFileSystem.h"
#include "platform/UserFolders.h"

namespace korvel {
namespace {

// "\/" becomes "\", then every remaining "/" becomes "\".
std::string NormalizeSeparators(std::string_view file) {
  std::string text;
  text.reserve(file.size());
  for (std::size_t i = 0; i < file.size(); ++i) {
    // The pair is consumed as one separator, so a\/b/c becomes a\b\c rather than a\\b\c. A
    // backslash at the very end has no next character to look at and is copied as it is.
    if (file[i] == '\\' && i + 1 < file.size() && file[i + 1] == '/') {
      text += '\\';
      ++i;
    } else {
      text += file[i] == '/' ? '\\' : file[i];
    }
  }
  return text;
}

// Hands over the pieces between backslashes, empty ones included: "a\\b" gives "a", "" and "b",
// and an empty path gives one empty segment. The walk cannot be stopped early, so visitors gather
// their answer in a captured variable.
template <typename Visit>
void ForEachSegment(std::string_view path, Visit visit) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find('\\', start);
    visit(path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

// Whole segments are compared, so "a..b" passes while "a\..\b" does not. Only backslashes split,
// so the path must be normalised first.
bool HasParentSegment(std::string_view path) {
  bool found = false;
  ForEachSegment(path, [&](std::string_view segment) { found = found || segment == ".."; });
  return found;
}

// The folder a library shares, in the program's form. Nothing for a folder that really is the
// home folder, "/" or a folder that holds the home, whatever its text: through it the gateway
// would reach every file of the user.
std::string SharedFolder(const std::string& native) {
  if (native.empty()) return std::string();
  const files::CallRules& rules = files::CurrentRules();
  // The test uses the folder's real path, so a link that leads to the home folder is refused too.
  if (rules.Checked() && rules.Folder(native)->at_or_above_home) return std::string();
  return files::ProgramPath(native);
}

std::string LibraryFolder(UserFolder folder) {
  return SharedFolder(UserFolderPath(folder));
}

}  // namespace

bool IsRootLibrary(std::string_view library) {
  return AsciiLower(library) == "root";
}

bool IsValidFileName(std::string_view name) {
  for (const char c : name) {
    // Plain char may be signed: without the cast, UTF-8 bytes from 0x80 up could turn negative and
    // be refused as controls.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20) return false;
    switch (c) {
      case '"':
      case '*':
      case '/':
      case ':':
      case '<':
      case '>':
      case '?':
      case '\\':
      case '|':
        return false;
      default:
        break;
    }
  }
  return true;
}

std::string LibraryFolder(std::string_view library) {
  // A library that is switched off gives the same empty text as an unknown name, so callers need
  // only one test.
  if (files::CurrentRules().LibraryAccess(library) == files::Access::kOff) return std::string();
  const std::string name = AsciiLower(library);
  if (name == "documents") return LibraryFolder(UserFolder::Documents);
  if (name == "pictures" || name == "camera") return LibraryFolder(UserFolder::Pictures);
  if (name == "music" || name == "alarms" || name == "ringtones") {
    return LibraryFolder(UserFolder::Music);
  }
  if (name == "movies") return LibraryFolder(UserFolder::Videos);
  if (name == "downloads") {
    // Where the desktop keeps downloads (a French one: ~/Téléchargements), else beside the
    // Documents folder. Either way the folder keeps its trailing separator.
    std::optional<std::string> native = ConfiguredUserFolderPath(UserFolder::Downloads);
    // The fallback swaps the last segment: "/home/u/Documents" gives "/home/u/Downloads".
    if (!native) {
      const std::string documents = UserFolderPath(UserFolder::Documents);
      const std::size_t last = documents.rfind('/');
      if (last == std::string::npos) return std::string();
      native = documents.substr(0, last + 1) + "Downloads";
    }
    const std::string folder = SharedFolder(*native);
    // Tested before joining, because JoinName turns an empty folder into "\", which would no
    // longer mean "no path".
    return folder.empty() ? std::string() : JoinName(folder, "");
  }
  return std::string();
}

std::string ResolveLibraryPath(std::string_view library, std::string_view file) {
  return ResolveLibraryPath(library, file,
                            IsRootLibrary(library) ? std::string() : LibraryFolder(library));
}

std::string ResolveLibraryPath(std::string_view library, std::string_view file,
                               const std::string& folder) {
  const std::string normalized = NormalizeSeparators(file);
  if (IsRootLibrary(library)) {
    // Root never goes through LibraryFolder, so its access is tested here.
    if (files::CurrentRules().LibraryAccess(library) == files::Access::kOff) return std::string();
    // "C:\a" qualifies; "C:a" and "\a" do not. The size test comes first and keeps the three index
    // reads in range.
    const bool absolute = normalized.size() >= 3 &&
                          ((normalized[0] >= 'A' && normalized[0] <= 'Z') ||
                           (normalized[0] >= 'a' && normalized[0] <= 'z')) &&
                          normalized[1] == ':' && normalized[2] == '\\';
    return absolute ? normalized : std::string();
  }
  if (folder.empty()) return std::string();
  // Runs on the normalised text, so "../a" and "..\/a" are caught like "..\a".
  if (normalized.find(':') != std::string::npos || HasParentSegment(normalized)) {
    return std::string();
  }
  if (normalized.empty()) return folder;
  return JoinName(folder, normalized);
}

// An empty name just ends the folder with a separator. The name is not checked here.
std::string JoinName(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || path.back() != '\\') path += '\\';
  path += name;
  return path;
}

// "C:\a\b" gives "C:\a", but "C:\a\" also gives "C:\a", so a trailing separator has to come off
// first to get the real parent.
std::string ParentFolder(std::string_view path) {
  const std::size_t last = path.rfind('\\');
  return last == std::string_view::npos ? std::string() : std::string(path.substr(0, last));
}

// The result points into the caller's text and must not outlive it.
std::string_view WithoutTrailingSeparator(std::string_view path) {
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  return path;
}

// "", "." and ".\/." qualify; "a\.." does not, since ".." is never worked out.
bool NamesItsFolder(std::string_view file) {
  bool only_dots = true;
  ForEachSegment(NormalizeSeparators(file), [&](std::string_view segment) {
    only_dots = only_dots && (segment.empty() || segment == ".");
  });
  return only_dots;
}

}  // namespace korvel
