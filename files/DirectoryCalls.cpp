// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The seven filesystem.dir.* calls: listing a folder or the drives, creating, renaming and
// deleting directories, and testing for, creating and deleting a file by its name in a folder.

#include <memory>
#include <system_error>
#include <utility>

#include "base/JsonAccess.h"
#include "files/FileEntries.h"
#include "files/FileService.h"
#include "files/Libraries.h"
#include "files/SharingRules.h"

namespace korvel::files {

JSONValue HandleDirDelete(const CallRequest& call, const JSONValue* p,
                          const RemoteDeletions& deletions) {
  const std::string library = GetValueStr(p, "library", "", true);
  const std::string file = GetValueStr(p, "file", "", true);
  const LibraryPath path = LibraryPathForChange(library, file);
  if (!wire::IsDirectory(path.path)) Refuse(kDirectoryMissing);
  call.log("TDirectory.Delete(" + path.path + ")");
  RemoveEntry(call, path, RemovedKind::kTree, deletions);
  if (wire::IsDirectory(path.path)) Refuse(kDirectoryNotDeleted);
  ReportDeleted(path, deletions);
  return JSONValue::Bool(true);
}

JSONValue HandleDirFileExists(const CallRequest&, const JSONValue* p) {
  const std::string library = GetValueStr(p, "library", "", true);
  const std::string file = GetValueStr(p, "file", "", true);
  const std::string name = GetValueStr(p, "name", "", true);
  if (!IsValidFileName(name)) Refuse(kBadFileName);
  const std::string folder = ResolveLibraryPath(library, file);
  return JSONValue::Bool(!folder.empty() && wire::IsFile(JoinName(folder, name)));
}

JSONValue HandleDirMkdir(const CallRequest& call, const JSONValue* p) {
  const std::string library = GetValueStr(p, "library", "", true);
  const std::string file = GetValueStr(p, "file", "", true);
  const std::string name = GetValueStr(p, "name", "", true);
  const bool recursive = GetValueBool(p, "recursive", false, true);
  const LibraryPath folder = LibraryPathForChange(library, file);
  if (!IsValidFileName(name)) Refuse(kBadDirectoryName);
  const LibraryPath path = folder.With(JoinName(folder.path, name));
  if (wire::IsDirectory(path.path)) Refuse(kDirectoryExists);
  if (!recursive && !wire::IsDirectory(ParentFolder(WithoutTrailingSeparator(path.path)))) {
    Refuse(kParentMissing);
  }
  call.log("TDirectory.CreateDirectory(" + path.path + ")");
  wire::CreateDirectories(path);
  // A creation the platform refused without saying so is still a failure.
  if (!wire::IsDirectory(path.path)) ThrowInOutError(ENOENT);
  return JSONValue::Bool(true);
}

JSONValue HandleDirMkfile(const CallRequest& call, const JSONValue* p) {
  const std::string library = GetValueStr(p, "library", "", true);
  const std::string file = GetValueStr(p, "file", "", true);
  const std::string name = GetValueStr(p, "name", "", true);
  const LibraryPath folder = LibraryPathForChange(library, file);
  if (!IsValidFileName(name)) Refuse(kBadFileName);
  const LibraryPath path = folder.With(JoinName(folder.path, name));
  if (wire::IsFile(path.path)) Refuse(kFileExists);
  // Without `content` the file is still created, empty: the caller asked for a file.
  const JSONValue* content = OptionalContent(p);
  // Received while the call arrived: nothing is made of a content that did not come whole. One
  // not received at all (its message went past the bound) fails as making the file would
  // fail, where it would.
  if (call.content != nullptr) {
    if (call.content->Failure() == std::errc::message_size) wire::CheckNewFile(path);
    CheckReceived(*call.content);
  }
  call.log("TFile.Create(" + path.path + ")");
  if (call.content != nullptr) {
    wire::CreateFile(
        path, [&](fs::File& created) { CopyReceived(*call.content, created); },
        &call.content->Spool());
  } else {
    wire::CreateFile(path, [&](fs::File& created) {
      if (content != nullptr) WriteDecoded(*content, created);
    });
  }
  return JSONValue::Bool(true);
}

std::unique_ptr<FileBeside> OpenDirMkfileContent(const JSONValue* p) {
  try {
    const std::string library = GetValueStr(p, "library", "", true);
    const std::string file = GetValueStr(p, "file", "", true);
    const std::string name = GetValueStr(p, "name", "", true);
    const LibraryPath folder = LibraryPathForChange(library, file);
    // A call that will be refused has nothing to receive.
    if (!IsValidFileName(name)) return nullptr;
    const LibraryPath path = folder.With(JoinName(folder.path, name));
    if (wire::IsFile(path.path)) return nullptr;
    // Made as an exclusive creation makes it: the umask takes from 0666.
    return wire::NewFileBeside(path, 0666);
  } catch (const std::exception&) {
    return nullptr;
  }
}

namespace {

// The rows of a listing and their count: the drives for the root library without a path, else
// the folder's directories, then its files. A folder's rows are written straight into the
// answer from its entries, so that a folder of many entries costs their text and no more.
std::pair<JSONValue, std::int64_t> ListFiles(const CallRequest& call, const JSONValue* params) {
  const std::string library = GetValueStr(params, "library", "", true);
  const std::string file = GetValueStr(params, "file", "", true);
  if (IsRootLibrary(library) && file.empty() &&
      CurrentRules().LibraryAccess(library) != Access::kOff) {
    JSONValue rows = JSONValue::Array();
    for (const std::string& drive : GetDrives()) {
      if (wire::IsDirectory(drive)) rows.Push(DriveEntryToJSON(drive));
    }
    const auto count = static_cast<std::int64_t>(rows.Count());
    return {std::move(rows), count};
  }
  const std::string path = ResolveLibraryPath(library, file);
  call.log("ListFiles:" + path);
  if (!wire::IsDirectory(path)) Refuse(kDirectoryMissing);
  auto entries = std::make_shared<const std::vector<fs::DirectoryEntry>>(wire::ListDirectory(path));
  const std::int64_t offset = LocalTimeOffsetNow();
  const auto count = static_cast<std::int64_t>(entries->size());
  JSONValue rows = JSONValue::Deferred([entries, offset](std::string& out,
                                                         const JSONValue::Drain&) {
    out += '[';
    bool first = true;
    // Directories first, then files, each in the order the file system gave them.
    for (const bool directories : {true, false}) {
      for (const fs::DirectoryEntry& e : *entries) {
        if ((e.kind == fs::EntryKind::Directory) != directories) continue;
        if (!first) out += ',';
        first = false;
        AppendListingRow(e.name, LocalUnixSeconds(e.last_write, offset), e.size, directories, out);
      }
    }
    out += ']';
  });
  return {std::move(rows), count};
}

}  // namespace

JSONValue HandleDirRead(const CallRequest& call, const JSONValue* p) {
  auto [rows, total] = ListFiles(call, p);
  JSONValue result = JSONValue::Object();
  result.AddPair("rows", std::move(rows));
  result.AddPair("total", JSONValue::Number(total));
  return result;
}

JSONValue HandleDirRename(const CallRequest& call, const JSONValue* p) {
  const std::string library = GetValueStr(p, "library", "", true);
  const std::string file = GetValueStr(p, "file", "", true);
  const std::string name = GetValueStr(p, "name", "", true);
  const LibraryPath source = LibraryPathForChange(library, file);
  if (!IsValidFileName(name)) Refuse(kBadDirectoryName);
  // The library folder itself is not renamed.
  if (NamesItsFolder(file)) Refuse(kOnlyInLibraries);
  const std::string target = JoinName(ParentFolder(WithoutTrailingSeparator(source.path)), name);
  if (!wire::IsDirectory(source.path)) Refuse(kDirectoryMissing);
  if (wire::IsDirectory(target)) Refuse(kDirectoryExists);
  call.log("TDirectory.Move(" + source.path + ", " + target + ")");
  wire::Rename(source, target);
  if (!wire::IsDirectory(target)) Refuse(kDirectoryNotRenamed);
  return JSONValue::Bool(true);
}

JSONValue HandleDirUnlink(const CallRequest& call, const JSONValue* p,
                          const RemoteDeletions& deletions) {
  const std::string library = GetValueStr(p, "library", "", true);
  const std::string file = GetValueStr(p, "file", "", true);
  const std::string name = GetValueStr(p, "name", "", true);
  const LibraryPath folder = LibraryPathForChange(library, file);
  if (!IsValidFileName(name)) Refuse(kBadFileName);
  DeleteExistingFile(call, folder.With(JoinName(folder.path, name)), deletions);
  return JSONValue::Bool(true);
}

}  // namespace korvel::files
