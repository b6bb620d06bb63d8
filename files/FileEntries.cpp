// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/FileEntries.h"

#include <ctime>

#include "files/Libraries.h"
#include "files/WireFileSystem.h"

namespace korvel {
namespace {

// C++ division truncates toward zero, so a quotient with a remainder and operands of opposite sign
// is lowered by one: -1500 by 1000 gives -2, not -1. LocalUnixSeconds needs this for times before
// 1970.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// A path without a backslash comes back whole; one that ends in a backslash gives an empty string.
std::string LastComponent(const std::string& path) {
  const std::size_t last = path.rfind('\\');
  return last == std::string::npos ? path : path.substr(last + 1);
}

}  // namespace

std::int64_t FileSizeOf(const std::string& path) {
  return files::wire::FileSize(path);
}

std::vector<std::string> GetDrives() {
  return {"C:\\"};
}

std::int64_t LocalTimeOffsetNow() {
  // Read the zone again: it may have changed since the last listing.
  tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r need not reread the zone itself, hence the tzset above. If the conversion fails,
  // the offset is 0 and rows show UTC.
  if (localtime_r(&now, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

std::int64_t LocalUnixSeconds(std::optional<fs::FileTimeMs> last_write,
                              std::int64_t offset_seconds) {
  constexpr std::int64_t kDayZero = -2209161600;  // 1899-12-30 00:00
  // Returned without the offset, so an unreadable time gives the same value in every zone.
  if (!last_write) return kDayZero;
  const std::int64_t ms = *last_write + offset_seconds * 1000;
  // The floor keeps `rest` within 0 to 999 even for negative times. On an exact half only an odd
  // second moves up: 2500 ms stays 2, 3500 ms becomes 4, and -500 ms goes from -1 to 0.
  std::int64_t seconds = FloorDiv(ms, 1000);
  const std::int64_t rest = ms - seconds * 1000;
  if (rest > 500 || (rest == 500 && (seconds & 1) != 0)) ++seconds;
  return seconds;
}

void AppendListingRow(std::string_view name, std::int64_t mdate, std::int64_t size, bool directory,
                      std::string& out) {
  out += R"({"name":)";
  // Only the name is caller's text and needs escaping; the rest is numbers and literals.
  WriteASCIIString(name, out);
  out += R"(,"mdate":)";
  out += std::to_string(mdate);
  out += R"(,"inode":"","size":)";
  out += std::to_string(size);
  out += directory ? R"(,"type":"dir"})" : R"(,"type":"file"})";
}

JSONValue ListingRow(std::string name, std::int64_t mdate, std::int64_t size, bool directory) {
  // The closure owns the name and the values, since it may run after this function has returned.
  return JSONValue::Deferred(
      [name = std::move(name), mdate, size, directory](std::string& out, const JSONValue::Drain&) {
        AppendListingRow(name, mdate, size, directory, out);
      });
}

std::string FullPath(const std::string& path) {
  // Anything that does not start with a drive root is returned unchanged, not normalised.
  if (path.size() < 3 || path[1] != ':' || path[2] != '\\') return path;
  std::vector<std::string_view> segments;
  std::size_t start = 3;
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view segment(path.data() + start, end - start);
    if (segment == "..") {
      // At the root ".." is ignored, so the result never climbs above the drive: "C:\a\..\..\b\"
      // gives "C:\b".
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::string full = path.substr(0, 3);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) full += '\\';
    full += segments[i];
  }
  return full;
}

JSONValue DriveEntryToJSON(const std::string& path) {
  std::string full = FullPath(path);
  // Must come before `full` is moved into the row.
  const std::optional<fs::FileTimeMs> time = files::wire::Inspect(full).last_write;
  return ListingRow(std::move(full), LocalUnixSeconds(time, LocalTimeOffsetNow()), 0, true);
}

JSONValue DirEntryToJSON(const std::string& path) {
  const std::string full = FullPath(path);
  const std::optional<fs::FileTimeMs> time = files::wire::Inspect(full).last_write;
  // A drive root keeps its final backslash in FullPath, and LastComponent would make its name
  // empty.
  return ListingRow(LastComponent(std::string(WithoutTrailingSeparator(full))),
                    LocalUnixSeconds(time, LocalTimeOffsetNow()), 0, true);
}

JSONValue FileEntryToJSON(const std::string& path) {
  const std::string full = FullPath(path);
  const std::optional<fs::FileTimeMs> time = files::wire::Inspect(full).last_write;
  // The size is taken separately from the time, so a file that cannot be opened still gets a row,
  // with size -1.
  return ListingRow(LastComponent(full), LocalUnixSeconds(time, LocalTimeOffsetNow()),
                    FileSizeOf(full), false);
}

}  // namespace korvel
