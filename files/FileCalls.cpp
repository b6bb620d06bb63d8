// The six filesystem.file.* calls, each on one file named by its path: testing, sizing,
// reading, replacing the content of, renaming and deleting it.

#include "device/UJSONHelper.h"
#include "device/UWebSocketOstrana.h"
#include "files/FileEntries.h"
#include "files/FileService.h"
#include "files/Libraries.h"

namespace korvel {

using namespace files;

void TWebSocketClientOstrana::HandleFileDelete(std::int32_t call_id, const std::string& call_name,
                                               const JSONValue* params) {
  RunFileServiceCall(call_id, call_name, params, TParamsTemplate::Long, [&](const JSONValue* p) {
    const std::string library = GetValueStr(p, "library", "", true);
    const std::string file = GetValueStr(p, "file", "", true);
    const std::string path = LibraryPathForChange(library, file);
    DeleteExistingFile(path);
    return JSONValue::Bool(true);
  });
}

void TWebSocketClientOstrana::HandleFileIsFile(std::int32_t call_id, const std::string& call_name,
                                               const JSONValue* params) {
  RunFileServiceCall(call_id, call_name, params, TParamsTemplate::Short, [&](const JSONValue* p) {
    const std::string library = GetValueStr(p, "library", "", true);
    const std::string file = GetValueStr(p, "file", "", true);
    const std::string path = GetLibraryPath(library, file);
    return JSONValue::Bool(!path.empty() && fs::IsFile(path));
  });
}

void TWebSocketClientOstrana::HandleFileRead(std::int32_t call_id, const std::string& call_name,
                                             const JSONValue* params) {
  RunFileServiceCall(call_id, call_name, params, TParamsTemplate::Short, [&](const JSONValue* p) {
    const std::string library = GetValueStr(p, "library", "", true);
    const std::string file = GetValueStr(p, "file", "", true);
    const std::string path = GetLibraryPath(library, file);
    if (!fs::IsFile(path)) Refuse(kFileMissing);
    return Base64StringOf(fs::OpenForReading(path));
  });
}

void TWebSocketClientOstrana::HandleFileRename(std::int32_t call_id, const std::string& call_name,
                                               const JSONValue* params) {
  RunFileServiceCall(call_id, call_name, params, TParamsTemplate::Long, [&](const JSONValue* p) {
    const std::string library = GetValueStr(p, "library", "", true);
    const std::string file = GetValueStr(p, "file", "", true);
    const std::string name = GetValueStr(p, "name", "", true);
    const std::string source = LibraryPathForChange(library, file);
    if (!IsValidFileName(name)) Refuse(kBadFileName);
    const std::string target = JoinName(ParentFolder(source), name);
    if (!fs::IsFile(source)) Refuse(kFileMissing);
    if (fs::IsFile(target)) Refuse(kFileExists);
    DoLog("TFile.Move(" + source + ", " + target + ")");
    fs::Rename(source, target);
    if (!fs::IsFile(target)) Refuse(kFileNotRenamed);
    return JSONValue::Bool(true);
  });
}

void TWebSocketClientOstrana::HandleFileSize(std::int32_t call_id, const std::string& call_name,
                                             const JSONValue* params) {
  RunFileServiceCall(call_id, call_name, params, TParamsTemplate::Short, [&](const JSONValue* p) {
    const std::string library = GetValueStr(p, "library", "", true);
    const std::string file = GetValueStr(p, "file", "", true);
    const std::string path = GetLibraryPath(library, file);
    if (!fs::IsFile(path)) Refuse(kFileMissing);
    return JSONValue::Number(FileSizeOf(path));
  });
}

void TWebSocketClientOstrana::HandleFileWrite(std::int32_t call_id, const std::string& call_name,
                                              const JSONValue* params) {
  RunFileServiceCall(call_id, call_name, params, TParamsTemplate::Short, [&](const JSONValue* p) {
    const std::string library = GetValueStr(p, "library", "", true);
    const std::string file = GetValueStr(p, "file", "", true);
    const JSONValue& content = RequiredContent(p);
    const std::string path = LibraryPathForChange(library, file);
    if (!fs::IsFile(path)) Refuse(kFileMissing);
    fs::ReplaceContent(path, DecodedLength(content),
                       [&](fs::File& target) { WriteDecoded(content, target); });
    return JSONValue::Bool(true);
  });
}

// file.delete and dir.unlink: the file must exist, is deleted as it is (a read-only file fails
// with the platform's refusal), and must be gone afterwards.
void TWebSocketClientOstrana::DeleteExistingFile(const std::string& path) {
  if (!fs::IsFile(path)) Refuse(kFileMissing);
  DoLog("TFile.Delete(" + path + ")");
  fs::DeleteFile(path);
  if (fs::IsFile(path)) Refuse(kFileNotDeleted);
}

}  // namespace korvel
