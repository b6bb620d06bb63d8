// The seven filesystem.dir.* calls: listing a folder or the drives, creating, renaming and
// deleting directories, and testing for, creating and deleting a file by its name in a folder.

#include "device/UJSONHelper.h"
#include "device/UWebSocketOstrana.h"
#include "files/FileEntries.h"
#include "files/FileService.h"
#include "files/Libraries.h"

namespace korvel {

using namespace files;

void TWebSocketClientOstrana::HandleDirDelete(std::int32_t call_id, const std::string& call_name,
                                              const JSONValue* params) {
  RunFileServiceCall(call_id, call_name, params, TParamsTemplate::Long, [&](const JSONValue* p) {
    const std::string library = GetValueStr(p, "library", "", true);
    const std::string file = GetValueStr(p, "file", "", true);
    const std::string path = LibraryPathForChange(library, file);
    if (!fs::IsDirectory(path)) Refuse(kDirectoryMissing);
    DoLog("TDirectory.Delete(" + path + ")");
    fs::DeleteTree(path);
    if (fs::IsDirectory(path)) Refuse(kDirectoryNotDeleted);
    return JSONValue::Bool(true);
  });
}

void TWebSocketClientOstrana::HandleDirFileExists(std::int32_t call_id,
                                                  const std::string& call_name,
                                                  const JSONValue* params) {
  RunFileServiceCall(call_id, call_name, params, TParamsTemplate::Long, [&](const JSONValue* p) {
    const std::string library = GetValueStr(p, "library", "", true);
    const std::string file = GetValueStr(p, "file", "", true);
    const std::string name = GetValueStr(p, "name", "", true);
    if (!IsValidFileName(name)) Refuse(kBadFileName);
    const std::string folder = GetLibraryPath(library, file);
    return JSONValue::Bool(!folder.empty() && fs::IsFile(JoinName(folder, name)));
  });
}

void TWebSocketClientOstrana::HandleDirMkdir(std::int32_t call_id, const std::string& call_name,
                                             const JSONValue* params) {
  RunFileServiceCall(call_id, call_name, params, TParamsTemplate::Long, [&](const JSONValue* p) {
    const std::string library = GetValueStr(p, "library", "", true);
    const std::string file = GetValueStr(p, "file", "", true);
    const std::string name = GetValueStr(p, "name", "", true);
    const bool recursive = GetValueBool(p, "recursive", false, true);
    const std::string folder = LibraryPathForChange(library, file);
    if (!IsValidFileName(name)) Refuse(kBadDirectoryName);
    const std::string path = JoinName(folder, name);
    if (fs::IsDirectory(path)) Refuse(kDirectoryExists);
    if (!recursive && !fs::IsDirectory(ParentFolder(WithoutTrailingSeparator(path)))) {
      Refuse(kParentMissing);
    }
    DoLog("TDirectory.CreateDirectory(" + path + ")");
    fs::CreateDirectories(path);
    // A creation the platform refused without saying so is still a failure.
    if (!fs::IsDirectory(path)) fs::ThrowInOutError(ENOENT);
    return JSONValue::Bool(true);
  });
}

void TWebSocketClientOstrana::HandleDirMkfile(std::int32_t call_id, const std::string& call_name,
                                              const JSONValue* params) {
  RunFileServiceCall(call_id, call_name, params, TParamsTemplate::Long, [&](const JSONValue* p) {
    const std::string library = GetValueStr(p, "library", "", true);
    const std::string file = GetValueStr(p, "file", "", true);
    const std::string name = GetValueStr(p, "name", "", true);
    const std::string folder = LibraryPathForChange(library, file);
    if (!IsValidFileName(name)) Refuse(kBadFileName);
    const std::string path = JoinName(folder, name);
    if (fs::IsFile(path)) Refuse(kFileExists);
    // Without `content` the file is still created, empty: the caller asked for a file.
    const JSONValue* content = p == nullptr ? nullptr : p->Find("content");
    DoLog("TFile.Create(" + path + ")");
    fs::CreateFile(path, [&](fs::File& created) {
      if (content != nullptr) WriteDecoded(*content, created);
    });
    return JSONValue::Bool(true);
  });
}

void TWebSocketClientOstrana::HandleDirRead(std::int32_t call_id, const std::string& call_name,
                                            const JSONValue* params) {
  RunFileServiceCall(
      call_id, call_name, params, TParamsTemplate::Short,
      [&](const JSONValue* p) {
        JSONValue rows = ListFiles(p);
        const auto total = static_cast<std::int64_t>(rows.Count());
        JSONValue result = JSONValue::Object();
        result.AddPair("rows", std::move(rows));
        result.AddPair("total", JSONValue::Number(total));
        return result;
      },
      true);
}

JSONValue TWebSocketClientOstrana::ListFiles(const JSONValue* params) {
  const std::string library = GetValueStr(params, "library", "", true);
  const std::string file = GetValueStr(params, "file", "", true);
  JSONValue rows = JSONValue::Array();
  if (IsRootLibrary(library) && file.empty()) {
    for (const std::string& drive : GetDrives()) {
      if (fs::IsDirectory(drive)) rows.Push(DriveEntryToJSON(drive));
    }
    return rows;
  }
  const std::string path = GetLibraryPath(library, file);
  DoLog("ListFiles:" + path);
  if (!fs::IsDirectory(path)) Refuse(kDirectoryMissing);
  const std::vector<fs::DirectoryEntry> entries = fs::ListDirectory(path);
  const std::int64_t offset = LocalTimeOffsetNow();
  // Directories first, then files, each in the order the file system gave them.
  for (const bool directories : {true, false}) {
    for (const fs::DirectoryEntry& e : entries) {
      if ((e.kind == fs::EntryKind::Directory) != directories) continue;
      rows.Push(ListingRow(e.name, LocalUnixSeconds(e.last_write, offset), e.size, directories));
    }
  }
  return rows;
}

void TWebSocketClientOstrana::HandleDirRename(std::int32_t call_id, const std::string& call_name,
                                              const JSONValue* params) {
  RunFileServiceCall(call_id, call_name, params, TParamsTemplate::Long, [&](const JSONValue* p) {
    const std::string library = GetValueStr(p, "library", "", true);
    const std::string file = GetValueStr(p, "file", "", true);
    const std::string name = GetValueStr(p, "name", "", true);
    const std::string source = LibraryPathForChange(library, file);
    if (!IsValidFileName(name)) Refuse(kBadDirectoryName);
    // The library folder itself is not renamed.
    if (NamesItsFolder(file)) Refuse(kOnlyInLibraries);
    const std::string target = JoinName(ParentFolder(WithoutTrailingSeparator(source)), name);
    if (!fs::IsDirectory(source)) Refuse(kDirectoryMissing);
    if (fs::IsDirectory(target)) Refuse(kDirectoryExists);
    DoLog("TDirectory.Move(" + source + ", " + target + ")");
    fs::Rename(source, target);
    if (!fs::IsDirectory(target)) Refuse(kDirectoryNotRenamed);
    return JSONValue::Bool(true);
  });
}

void TWebSocketClientOstrana::HandleDirUnlink(std::int32_t call_id, const std::string& call_name,
                                              const JSONValue* params) {
  RunFileServiceCall(call_id, call_name, params, TParamsTemplate::Long, [&](const JSONValue* p) {
    const std::string library = GetValueStr(p, "library", "", true);
    const std::string file = GetValueStr(p, "file", "", true);
    const std::string name = GetValueStr(p, "name", "", true);
    const std::string folder = LibraryPathForChange(library, file);
    if (!IsValidFileName(name)) Refuse(kBadFileName);
    const std::string path = JoinName(folder, name);
    DeleteExistingFile(path);
    return JSONValue::Bool(true);
  });
}

}  // namespace korvel
