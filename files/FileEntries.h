// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Listing rows: the JSON object {name, mdate, inode, size, type} that describes a drive, a
// directory or a file, and the file-size routine they use.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/JSONValue.h"
#include "platform/FileSystem.h"

namespace korvel {

// The size of a file in bytes, taken by opening it for reading; -1 when it is missing, is not a
// file or cannot be opened. Never throws.
std::int64_t FileSizeOf(const std::string& path);

// The root paths of the computer's drives, in order: the single "C:\" here.
std::vector<std::string> GetDrives();

// The offset of local time from UTC in force now, in seconds (daylight saving included).
std::int64_t LocalTimeOffsetNow();

// `mdate`: a UTC last-write time moved to local time with the given offset, in whole seconds
// since 1970-01-01 00:00 of that local clock, the milliseconds rounded to the nearest second
// (halves to even). A time that cannot be read gives -2209161600, the count of day zero.
std::int64_t LocalUnixSeconds(std::optional<fs::FileTimeMs> last_write,
                              std::int64_t offset_seconds);

// The JSON text of a row made of its values; `inode` is always empty. Listings of many entries
// write their rows straight into the answer with it, rather than build a value for each.
void AppendListingRow(std::string_view name, std::int64_t mdate, std::int64_t size, bool directory,
                      std::string& out);
// The same row as a value.
JSONValue ListingRow(std::string name, std::int64_t mdate, std::int64_t size, bool directory);

// The path made absolute and normalised: "." and empty segments dropped, ".." taken back.
std::string FullPath(const std::string& path);

// Rows of one drive, one directory and one file, each named from the full path: a drive by the
// whole path ("C:\"), the others by its last component.
JSONValue DriveEntryToJSON(const std::string& path);
JSONValue DirEntryToJSON(const std::string& path);
JSONValue FileEntryToJSON(const std::string& path);

}  // namespace korvel
