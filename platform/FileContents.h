// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Whole-file reads and atomic whole-file replacement.

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/FileSystem.h"

namespace korvel {

// The bytes of a file. Nothing, with `error` set, when it cannot be read; a file that does not
// exist gives std::errc::no_such_file_or_directory.
std::optional<std::string> ReadFileContents(const std::string& path, std::error_code& error);

// Replaces the file with `bytes` so that readers see either the old file or the new one, never
// a mix: a new file is written beside it, flushed to disk, given exactly `mode` whatever the
// umask and the old file's mode, and renamed over it. A file the user may not write is not
// replaced. False, with `error` set, when the replacement fails; the old file is then untouched
// and the new one removed.
bool ReplaceFileContents(const std::string& path, std::string_view bytes, unsigned mode,
                         std::error_code& error);

// A new file written beside an existing name, which it takes over once complete. While it is
// written it has no name where the file system allows it (O_TMPFILE), so that a crash leaves
// nothing behind; elsewhere it has a fresh hidden name, removed when it is dropped unfinished.
// It is open for reading too, so that what was written can be read back. Failures raise
// std::system_error.
//
// The unnamed file gets a hidden name for the instant before the rename. The writer holds an
// exclusive lock (flock) on its file until the rename is done, and the first new file of a
// process in a folder removes the hidden files there that no writer holds: those that writers
// killed before their rename left behind. That costs one scan of the folder per folder and run.
class FileBeside {
 public:
  // `directory` is a descriptor of the folder (a path descriptor is enough); `mode` is taken
  // less the umask.
  FileBeside(int directory, std::string name, unsigned mode);
  FileBeside(const FileBeside&) = delete;
  FileBeside& operator=(const FileBeside&) = delete;
  ~FileBeside();

  fs::File& Output() { return file_; }
  // True while it is unfinished and would take the place of `name` in the folder `directory`
  // (any descriptor of that folder).
  bool Replaces(int directory, std::string_view name) const;
  // Flushes the content to disk, puts the file in place of `name` and flushes the folder.
  void Commit();
  // The same for a file that must be new: it gets the name `name` only where nothing has it
  // yet, and fails with EEXIST otherwise (a file, a directory, a link to nothing), as creating
  // it exclusively would.
  void CommitNew();

 private:
  // Gives the unnamed file the name `name` in its folder; -1 with errno set on failure.
  int LinkUnnamed(const std::string& name) const;

  fs::File directory_;
  std::string name_;
  std::string hidden_;  // the temporary name, empty while the file has none
  fs::File file_;
};

// Gives `to` the owner, group and extended attributes (ACLs among them) of `from`, then its
// mode. False when one of them cannot be carried over.
bool CopyIdentity(int from, int to);

// Creates a new empty file in the folder of `path`, under a fresh hidden name that goes to
// `new_path`, open for writing, with `mode` less the umask, and locked as FileBeside's files
// are while the descriptor stays open. -1, with errno set, on failure.
int CreateFileBeside(const std::string& path, unsigned mode, std::string& new_path);

// Flushes the folder of `path` to disk, so that a file just created or renamed there stays.
void SyncDirectoryOf(const std::string& path);

}  // namespace korvel
