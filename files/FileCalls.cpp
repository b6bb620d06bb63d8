// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The six filesystem.file.* calls, each on one file named by its path: testing, sizing,
// reading, replacing the content of, renaming and deleting it.

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

#include "base/JsonAccess.h"
#include "files/FileEntries.h"
#include "files/FileService.h"
#include "files/Libraries.h"

namespace korvel::files {
namespace {

// The new content of file.write received beside the file: it becomes the file where a new file
// takes the old one's place, and is copied into the file everywhere else.
void ReplaceByReceived(const LibraryPath& path, ReceivedContent& content) {
  // The file keeps its old content.
  CheckReceived(content);
  wire::ReplaceContent(
      path, content.Size(), [&](fs::File& target) { CopyReceived(content, target); },
      &content.Spool());
}

}  // namespace

JSONValue HandleFileDelete(const CallRequest& call, const JSONValue* p,
                           const RemoteDeletions& deletions) {
  const std::string library = GetValueStr(p, "library", "", true);
  const std::string file = GetValueStr(p, "file", "", true);
  DeleteExistingFile(call, LibraryPathForChange(library, file), deletions);
  return JSONValue::Bool(true);
}

JSONValue HandleFileIsFile(const CallRequest&, const JSONValue* p) {
  const std::string library = GetValueStr(p, "library", "", true);
  const std::string file = GetValueStr(p, "file", "", true);
  const std::string path = ResolveLibraryPath(library, file);
  return JSONValue::Bool(!path.empty() && wire::IsFile(path));
}

JSONValue HandleFileRead(const CallRequest& call, const JSONValue* p) {
  const std::string library = GetValueStr(p, "library", "", true);
  const std::string file = GetValueStr(p, "file", "", true);
  const std::string path = ResolveLibraryPath(library, file);
  if (!wire::IsFile(path)) Refuse(kFileMissing);
  return Base64StringOf(wire::OpenForReading(path), call.abandoned);
}

JSONValue HandleFileRename(const CallRequest& call, const JSONValue* p) {
  const std::string library = GetValueStr(p, "library", "", true);
  const std::string file = GetValueStr(p, "file", "", true);
  const std::string name = GetValueStr(p, "name", "", true);
  const LibraryPath source = LibraryPathForChange(library, file);
  if (!IsValidFileName(name)) Refuse(kBadFileName);
  const std::string target = JoinName(ParentFolder(source.path), name);
  if (!wire::IsFile(source.path)) Refuse(kFileMissing);
  if (wire::IsFile(target)) Refuse(kFileExists);
  call.log("TFile.Move(" + source.path + ", " + target + ")");
  wire::Rename(source, target);
  if (!wire::IsFile(target)) Refuse(kFileNotRenamed);
  return JSONValue::Bool(true);
}

JSONValue HandleFileSize(const CallRequest&, const JSONValue* p) {
  const std::string library = GetValueStr(p, "library", "", true);
  const std::string file = GetValueStr(p, "file", "", true);
  const std::string path = ResolveLibraryPath(library, file);
  if (!wire::IsFile(path)) Refuse(kFileMissing);
  return JSONValue::Number(FileSizeOf(path));
}

JSONValue HandleFileWrite(const CallRequest& call, const JSONValue* p) {
  const std::string library = GetValueStr(p, "library", "", true);
  const std::string file = GetValueStr(p, "file", "", true);
  const JSONValue& content = RequiredContent(p);
  const LibraryPath path = LibraryPathForChange(library, file);
  if (!wire::IsFile(path.path)) Refuse(kFileMissing);
  if (call.content != nullptr) {
    ReplaceByReceived(path, *call.content);
  } else {
    wire::ReplaceContent(path, DecodedLength(content),
                         [&](fs::File& target) { WriteDecoded(content, target); });
  }
  return JSONValue::Bool(true);
}

std::unique_ptr<FileBeside> OpenFileWriteContent(const JSONValue* p) {
  try {
    const std::string library = GetValueStr(p, "library", "", true);
    const std::string file = GetValueStr(p, "file", "", true);
    const LibraryPath path = LibraryPathForChange(library, file);
    // A call that will be refused has nothing to receive beside its file.
    if (!wire::IsFile(path.path)) return nullptr;
    return wire::NewFileBeside(path, 0600);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// file.delete and dir.unlink: the file must exist, is deleted as it is (a read-only file fails
// with the platform's refusal), and must be gone afterwards.
void DeleteExistingFile(const CallRequest& call, const LibraryPath& path,
                        const RemoteDeletions& deletions) {
  if (!wire::IsFile(path.path)) Refuse(kFileMissing);
  call.log("TFile.Delete(" + path.path + ")");
  RemoveEntry(call, path, RemovedKind::kFile, deletions);
  if (wire::IsFile(path.path)) Refuse(kFileNotDeleted);
  ReportDeleted(path, deletions);
}

}  // namespace korvel::files
