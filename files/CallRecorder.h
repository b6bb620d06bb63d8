// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What the file service tells of each call it answered, for the activity journal: the call,
// its library and paths as asked, the bytes read or written, the outcome as answered and how
// long it took. Never a file's content. The service knows nothing of where records go: the
// client gives RegisterCalls a recorder.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::files {

struct CallRecord {
  std::int64_t time_ms = 0;  // when the call began, UTC milliseconds since 1970
  std::string call;          // "filesystem.file.read"...
  // The params as the call gave them; NativePathsOf turns them into paths.
  std::string library;
  std::string file;
  std::string name;
  std::optional<std::int64_t> bytes;  // read or written
  bool success = true;
  std::string message;  // the failure as answered
  std::int64_t duration_us = 0;
};

class CallRecorder {
 public:
  virtual ~CallRecorder() = default;
  // Called on the worker once per call, once its answer is made (a streamed one once it is
  // sent); must return at once, never waiting for a disk.
  virtual void Record(CallRecord record) = 0;
};

// The native paths a call's params name: the entry it acts on and, for a rename, the entry's
// new path. A path that resolves to nothing is given as the call wrote it.
struct CallPaths {
  std::string path;
  std::string target;
};
// `library_folder` is the library's folder as LibraryFolder gives it (a caller may keep it).
CallPaths NativePathsOf(std::string_view call, std::string_view library, std::string_view file,
                        std::string_view name, const std::string& library_folder);

}  // namespace korvel::files
