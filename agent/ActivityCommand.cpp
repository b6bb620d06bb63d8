// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ActivityCommand.h"

#include <cstdio>
#include <ctime>
#include <string_view>

#include "base/JSONValue.h"
#include "base/JsonAccess.h"
#include "base/LogText.h"
#include "journal/ActivityDatabase.h"
#include "journal/ActivityQuery.h"

namespace korvel {
namespace {

// Prints the activity journal for the command line. RunActivity first turns the options into a
// filter, refusing a bad date or kind before the journal is opened, then streams the matching
// entries one by one through TextLine or JsonLine. Entries are written as they are read, so a read
// error midway leaves the earlier lines already in the output.
constexpr int kExitUsage = 2;

// A local date, and a time of day when given, as UTC milliseconds. `end_of_day`: a date alone
// stands for the end of that day (the start of the next), so that --until includes it.
std::optional<std::int64_t> ParseDate(const std::string& text, bool end_of_day) {
  std::tm local{};
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char separator = 0;
  int consumed = 0;
  bool with_time = false;
  // %n stores how many characters were read and does not count in sscanf's result. Comparing it
  // with the length rejects trailing text: "2026-03-07x" yields three numbers but stops at 10 of
  // 11 characters, and the second pattern then fails as well.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &consumed) == 3 &&
      static_cast<std::size_t>(consumed) == text.size()) {
  } else if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d%n", &year, &month, &day, &separator,
                         &hour, &minute, &consumed) == 6 &&
             (separator == ' ' || separator == 'T')) {
    with_time = true;
    // The rest is a suffix of a std::string, so its data() is still null-terminated, as sscanf
    // needs. It must be empty or exactly ":SS".
    const std::string_view rest = std::string_view(text).substr(consumed);
    int more = 0;
    if (!rest.empty() && (std::sscanf(rest.data(), ":%2d%n", &second, &more) != 1 ||
                          static_cast<std::size_t>(more) != rest.size()))
      return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
    return std::nullopt;
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  // mktime normalises a day past the end of the month: --until 2026-03-31 gives day 32, which
  // becomes 1 April at 00:00.
  local.tm_mday = day + (end_of_day && !with_time ? 1 : 0);
  local.tm_hour = hour;
  local.tm_min = minute;
  // An end given with a time moves to the end of the named second: 14:30:15 becomes 14:30:16, and
  // 14:30 becomes 14:30:01.
  local.tm_sec = second + (end_of_day && with_time ? 1 : 0);
  // A negative value lets mktime work out whether daylight saving time applies on that date; 0
  // would shift summer times by an hour where it is observed.
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  if (when == static_cast<std::time_t>(-1)) return std::nullopt;
  return std::int64_t{when} * 1000;
}

// Drops the milliseconds, and returns an empty text when the time cannot be converted.
std::string LocalTimeText(std::int64_t time_ms) {
  const std::time_t when = static_cast<std::time_t>(time_ms / 1000);
  std::tm local{};
  char text[32] = "";
  if (::localtime_r(&when, &local)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// Keeps the milliseconds, which strftime cannot print, by adding them separately: 1500 gives
// "1970-01-01T00:00:01.500Z".
std::string UtcTimeText(std::int64_t time_ms) {
  const std::time_t when = static_cast<std::time_t>(time_ms / 1000);
  std::tm utc{};
  char text[32] = "";
  if (::gmtime_r(&when, &utc)) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  char millis[8];
  std::snprintf(millis, sizeof millis, ".%03dZ", static_cast<int>(time_ms % 1000));
  return std::string(text) + millis;
}

// Milliseconds are kept up to ten seconds, so that shorter calls keep their detail: 999 gives "999
// µs", 1500 gives "1.5 ms", 2,500,000 gives "2500.0 ms" and 12,000,000 gives "12.0 s".
std::string DurationText(std::int64_t us) {
  char text[32];
  if (us < 1000) {
    std::snprintf(text, sizeof text, "%lld µs", static_cast<long long>(us));
  } else if (us < 10'000'000) {
    std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(us) / 1000.0);
  } else {
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(us) / 1e6);
  }
  return text;
}

// One line: time, call, library, path (and new path), bytes, duration, outcome. Texts from the
// gateway reach the terminal without their control characters.
std::string TextLine(const journal::ActivityEntry& e) {
  std::string line = LocalTimeText(e.time_ms) + "  " + e.call;
  if (!e.library.empty()) line += "  [" + LogText(e.library) + "]";
  if (!e.path.empty()) line += "  " + LogText(e.path);
  if (!e.target.empty()) line += " -> " + LogText(e.target);
  // Tests whether a count is present, not its value, so a transfer of 0 bytes is still shown.
  if (e.bytes) line += "  " + std::to_string(*e.bytes) + " octets";
  if (e.duration_us > 0) line += "  " + DurationText(e.duration_us);
  if (e.success) {
    // A successful call may carry a message of its own, which then takes the place of "réussi".
    line += e.message.empty() ? "  réussi" : "  " + LogText(e.message);
  } else {
    line += "  échec : " + LogText(e.message);
  }
  return line;
}

// Unlike TextLine, writes every field even when it is empty, and passes texts on without LogText,
// so a consumer gets the values as recorded. An absent byte count becomes null, distinct from 0.
std::string JsonLine(const journal::ActivityEntry& e) {
  JSONValue line = JSONValue::Object();
  line.AddPair("id", JSONValue::Number(e.id));
  line.AddPair("time", UtcTimeText(e.time_ms));
  line.AddPair("call", e.call);
  line.AddPair("kind", std::string(journal::KindName(journal::KindOfCall(e.call))));
  line.AddPair("library", e.library);
  line.AddPair("path", e.path);
  line.AddPair("target", e.target);
  line.AddPair("bytes", e.bytes ? JSONValue::Number(*e.bytes) : JSONValue::Null());
  line.AddPair("success", JSONValue::Bool(e.success));
  line.AddPair("message", e.message);
  line.AddPair("duration_us", JSONValue::Number(e.duration_us));
  return ToASCIIJSON(line);
}

}  // namespace

int RunActivity(const std::string& data_dir, const ActivityOptions& options, std::ostream& out,
                std::ostream& err) {
  journal::ActivityFilter filter;
  // Pairs each option with its end-of-day flag and the filter field it fills, so both bounds share
  // the same parsing and error message.
  for (const auto& [value, end, bound] : {std::tuple{&options.since, false, &filter.since_ms},
                                          std::tuple{&options.until, true, &filter.until_ms}}) {
    if (!*value) continue;
    *bound = ParseDate(**value, end);
    if (!*bound) {
      err << "Date non valide : " << **value
          << " (attendu : AAAA-MM-JJ, éventuellement suivi de HH:MM ou HH:MM:SS)\n";
      return kExitUsage;
    }
  }
  if (options.kind && !filter.SetKindNamed(*options.kind)) {
    err << "Type d'activité inconnu : " << *options.kind
        << " (lectures, écritures, renommages, suppressions, connexions, refus, journal)\n";
    return kExitUsage;
  }
  std::size_t count = 0;
  try {
    journal::ActivityReader reader(journal::JournalPath(data_dir));
    reader.ForEach(filter, false, [&](const journal::ActivityEntry& entry) {
      out << (options.json ? JsonLine(entry) : TextLine(entry)) << '\n';
      ++count;
      // Tells the reader whether the output still accepts data; it turns false once a write has
      // failed, for instance on a closed pipe.
      return static_cast<bool>(out);
    });
  } catch (const journal::SqliteError& e) {
    err << "Impossible de lire le journal d'activité " << journal::JournalPath(data_dir) << " : "
        << e.what() << '\n';
    return 1;
  }
  // JSON output stays empty when nothing matches, since a sentence would not parse as a JSON line.
  if (count == 0 && !options.json) {
    const bool filtered = options.since || options.until || options.kind;
    out << (filtered ? "Aucune activité ne correspond à ces critères.\n"
                     : "Aucune activité enregistrée.\n");
  }
  out.flush();
  return 0;
}

}  // namespace korvel
