// The six filesystem.file.* calls, each on one file named by its path: testing, sizing,
// reading, replacing the content of, renaming and deleting it.

#include "base/UJSONHelper.h"
#include "files/FileEntries.h"
#include "files/FileService.h"
#include "files/Libraries.h"

namespace korvel::files {

JSONValue HandleFileDelete(const CallRequest& call, const JSONValue* p) {
  const std::string library = GetValueStr(p, "library", "", true);
  const std::string file = GetValueStr(p, "file", "", true);
  DeleteExistingFile(call, LibraryPathForChange(library, file));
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

JSONValue HandleFileWrite(const CallRequest&, const JSONValue* p) {
  const std::string library = GetValueStr(p, "library", "", true);
  const std::string file = GetValueStr(p, "file", "", true);
  const JSONValue& content = RequiredContent(p);
  const LibraryPath path = LibraryPathForChange(library, file);
  if (!wire::IsFile(path.path)) Refuse(kFileMissing);
  wire::ReplaceContent(path, DecodedLength(content),
                       [&](fs::File& target) { WriteDecoded(content, target); });
  return JSONValue::Bool(true);
}

// file.delete and dir.unlink: the file must exist, is deleted as it is (a read-only file fails
// with the platform's refusal), and must be gone afterwards.
void DeleteExistingFile(const CallRequest& call, const LibraryPath& path) {
  if (!wire::IsFile(path.path)) Refuse(kFileMissing);
  call.log("TFile.Delete(" + path.path + ")");
  wire::DeleteFile(path);
  if (wire::IsFile(path.path)) Refuse(kFileNotDeleted);
}

}  // namespace korvel::files
