// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The libraries of the file service and the rules of its paths. Paths are texts in the
// program's form, with the backslash as separator; the empty text means "no path".

#include <string>
#include <string_view>

namespace korvel {

// True when the name is "root" in any letter case: the library of every drive, read only.
bool IsRootLibrary(std::string_view library);

// True when no character of the name is forbidden in a file name: the controls U+0000 to
// U+001F and " * / : < > ? \ |. The empty name, "." and ".." are valid.
bool IsValidFileName(std::string_view name);

// The folder of a library (case ignored); empty for an unknown name, for "root" and for a
// folder that cannot be determined. "downloads" is the download folder that user-dirs.dirs
// sets, else the parent of the Documents folder followed by "Downloads"; a backslash ends it.
std::string LibraryFolder(std::string_view library);

// A library and a path inside it resolved to one path, or the empty text for nothing: root
// takes an absolute "X:\" path as it is; every other library refuses a colon and ".." segments
// and keeps the path inside its folder. Separators "\/" and "/" become "\" first.
std::string ResolveLibraryPath(std::string_view library, std::string_view file);
// The same with the library's folder already known (as LibraryFolder gives it).
std::string ResolveLibraryPath(std::string_view library, std::string_view file,
                               const std::string& folder);

// The folder, a backslash unless it already ends with one, then the name.
std::string JoinName(std::string_view folder, std::string_view name);

// The text before the last backslash (empty when there is none).
std::string ParentFolder(std::string_view path);

// The path without one trailing backslash.
std::string_view WithoutTrailingSeparator(std::string_view path);

// True when the path has no segment other than "." once its separators are normalised: it
// names the folder it is taken in.
bool NamesItsFolder(std::string_view file);

}  // namespace korvel
