// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Autostart.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include "platform/BaseFolders.h"
#include "platform/DataDirectory.h"
#include "platform/FileContents.h"

namespace korvel {
namespace {

// One argument of an Exec line: quoted when it holds a reserved character, with the characters
// that stay special inside quotes escaped; '%' doubled, since it starts a field code.
std::string ExecArgument(std::string_view argument) {
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string body;
  for (const char c : argument) {
    // Only these four take a backslash; the other reserved characters need just the quotes. '%' is
    // not reserved, so 50% becomes 50%% without quotes, while "a b%" gives "a b%%" within them.
    if (c == '"' || c == '`' || c == '$' || c == '\\') body += '\\';
    body += c;
    if (c == '%') body += '%';
  }
  // An empty argument is written as a pair of quotes, since it would otherwise vanish between the
  // spaces of the line.
  const bool quoted =
      argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
  return quoted ? '"' + body + '"' : body;
}

std::string AutostartFolder() {
  const std::string config = XdgConfigHome();
  return config.empty() ? std::string() : config + "/autostart";
}

}  // namespace

std::string AutostartEntryPath(const std::string& application_id) {
  const std::string folder = AutostartFolder();
  return folder.empty() ? std::string() : folder + '/' + application_id + ".desktop";
}

std::string AutostartEntryText(const AutostartEntry& entry) {
  std::string exec = ExecArgument(entry.program);
  // Each argument is quoted before joining, so that the spaces added here are the only ones that
  // separate arguments.
  for (const std::string& argument : entry.arguments) exec += ' ' + ExecArgument(argument);
  // GLib's key files escape the values as desktop entries want them.
  GKeyFile* file = g_key_file_new();
  const std::pair<const char*, std::string> lines[] = {
      {"Type", "Application"},
      {"Name", entry.name},
      {"Comment", entry.comment},
      {"Icon", entry.icon},
      {"Exec", exec},
      {"Terminal", "false"},
      {"X-GNOME-Autostart-enabled", "true"},
  };
  // A second layer of escaping goes over the Exec quoting: GLib doubles each backslash, so the
  // argument a$b, quoted as "a\$b", is stored as "a\\$b". Both layers are needed, as a reader
  // undoes the key file's escapes first and the quoting after.
  for (const auto& [key, value] : lines)
    g_key_file_set_string(file, G_KEY_FILE_DESKTOP_GROUP, key, value.c_str());
  gchar* data = g_key_file_to_data(file, nullptr, nullptr);
  // Copied before g_free(), as GLib hands over a buffer that the caller must release.
  std::string text = data;
  g_free(data);
  g_key_file_free(file);
  return text;
}

std::error_code WriteAutostartEntry(const AutostartEntry& entry) {
  const std::string path = AutostartEntryPath(entry.application_id);
  if (path.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
  if (!ForceDirectories(AutostartFolder())) {
    struct stat folder {};
    // ForceDirectories() tells only that it failed, so the reason is looked up afterwards: a path
    // that exists is reported as not a directory, otherwise stat's own error is used. EACCES
    // stands in for a zero, which would read as success.
    const int error = ::stat(AutostartFolder().c_str(), &folder) == 0 ? ENOTDIR : errno;
    return std::error_code(error != 0 ? error : EACCES, std::generic_category());
  }
  std::error_code error;
  ReplaceFileContents(path, AutostartEntryText(entry), 0644, error);
  return error;
}

std::error_code RemoveAutostartEntry(const std::string& application_id) {
  const std::string path = AutostartEntryPath(application_id);
  // With no configuration folder there can be no entry, so this succeeds where
  // WriteAutostartEntry() fails.
  if (path.empty() || ::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  return std::error_code(errno, std::generic_category());
}

}  // namespace korvel
