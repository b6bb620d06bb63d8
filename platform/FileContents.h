#pragma once
// Whole-file reads and atomic whole-file replacement.

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace korvel {

// The bytes of a file. Nothing, with `error` set, when it cannot be read; a file that does not
// exist gives std::errc::no_such_file_or_directory.
std::optional<std::string> ReadFileContents(const std::string& path, std::error_code& error);

// Replaces the file with `bytes` so that readers see either the old file or the new one, never
// a mix: a new file is written beside it, flushed to disk, given the old file's permissions and
// renamed over it. When there was no file, the new one gets exactly `new_file_mode`, whatever the
// umask. A file the user may not write is not replaced. False, with `error` set, when the
// replacement fails; the old file is then untouched and the new one removed.
bool ReplaceFileContents(const std::string& path, std::string_view bytes, unsigned new_file_mode,
                         std::error_code& error);

// Creates a new empty file in the folder of `path`, under a fresh hidden name that goes to
// `new_path`, open for writing, with `mode` less the umask. -1, with errno set, on failure.
int CreateFileBeside(const std::string& path, unsigned mode, std::string& new_path);

// Flushes the folder of `path` to disk, so that a file just created or renamed there stays.
void SyncDirectoryOf(const std::string& path);

}  // namespace korvel
