// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Real paths: where a path leads once its links, "." and ".." are followed, as the kernel
// follows them. Rules about what may be reached are decided on these, never on the text a
// path was given as.

#include <string>
#include <string_view>

namespace korvel::fs {

// The real path of an absolute native path. Where its end does not exist, the real path of
// its longest beginning that does, followed by the rest with "." dropped and ".." taken back
// as text: what the path would name once made. A relative path is returned unchanged.
std::string RealPath(const std::string& path);

// The real path of what an open descriptor stands for (an O_PATH one too), as the kernel
// names it; empty when it cannot say.
std::string RealPathOf(int fd);

// True when `path` is `folder` or lies beneath it. Both absolute, without "." or ".."
// segments and without a trailing separator (but "/").
bool IsAtOrBelow(std::string_view path, std::string_view folder);

// The path without its last component, and that component ("/a/b": "/a" and "b"; "/a": "/"
// and "a").
std::string_view FolderPart(std::string_view path);
std::string_view NamePart(std::string_view path);

}  // namespace korvel::fs
