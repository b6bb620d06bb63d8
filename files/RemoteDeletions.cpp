// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The deletions the gateway asks for: to the user's trash while the setting says so and a
// trash can take the entry, for good otherwise.

#include <cerrno>

#include "files/FileService.h"
#include "files/Libraries.h"

namespace korvel::files {

void RemoveEntry(const CallRequest& call, const LibraryPath& path, RemovedKind kind,
                 const RemoteDeletions& deletions) {
  if (deletions.ToTrash()) {
    std::error_code error;
    switch (wire::MoveToTrash(path, error)) {
      case fs::TrashResult::kMoved:
        return;
      case fs::TrashResult::kFailed:
        // Reported as deleting for good reports it: a file's refusal, in use or gone; the
        // caller finds everything else still in place and refuses.
        if (kind == RemovedKind::kFile &&
            (error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
             error == std::errc::device_or_resource_busy || error == std::errc::text_file_busy ||
             error == std::errc::no_such_file_or_directory)) {
          ThrowInOutError(error.value());
        }
        return;
      case fs::TrashResult::kNoTrash:
        call.log("Pas de corbeille pour " + path.path + " : suppression définitive");
        break;
    }
  }
  if (kind == RemovedKind::kFile) {
    wire::DeleteFile(path);
  } else {
    wire::DeleteTree(path);
  }
}

void ReportDeleted(const LibraryPath& path, const RemoteDeletions& deletions) {
  if (const auto native = NativePath(WithoutTrailingSeparator(path.path))) {
    deletions.Deleted(*native);
  }
}

}  // namespace korvel::files
