// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What the handlers of the file service share: their refusal texts, the guard of the changing
// calls, the way file contents travel, and the handlers themselves, which RegisterCalls
// (files/FileServiceCalls.h) puts in the router.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/JSONValue.h"
#include "files/RemoteDeletions.h"
#include "files/WireFileSystem.h"
#include "protocol/Router.h"

namespace korvel::files {

inline constexpr char kOnlyInLibraries[] = "fonction disponible seulement dans les bibliothèques";
inline constexpr char kDirectoryMissing[] = "Le répertoire n'existe pas";
inline constexpr char kDirectoryNotDeleted[] = "Le répertoire n'a pas été supprimé";
inline constexpr char kDirectoryNotRenamed[] = "Le répertoire n'a pas été renommé";
inline constexpr char kDirectoryExists[] = "Le répertoire existe déjà";
inline constexpr char kParentMissing[] = "Le répertoire parent n'existe pas";
inline constexpr char kBadFileName[] = "Le nom du fichier contient des caratères non autorisés";
inline constexpr char kBadDirectoryName[] =
    "Le nom du répertoire contient des caratères non autorisés";
inline constexpr char kFileMissing[] = "Le fichier n'existe pas";
inline constexpr char kFileExists[] = "Le fichier existe déjà";
inline constexpr char kFileNotDeleted[] = "Le fichier n'a pas été supprimé";
inline constexpr char kFileNotRenamed[] = "Le fichier n'a pas été renommé";

// Raises the file service's refusal with its message.
[[noreturn]] void Refuse(const char* message);

// The guard of the eight changing calls: the path the library and `file` resolve to, with the
// library folder it must stay in; refused for the root library and for nothing.
LibraryPath LibraryPathForChange(const std::string& library, const std::string& file);

// The `content` member, which must be there and be a JSON string (EJSONValueInvalidType
// otherwise). It is read straight from the received message by DecodedLength and
// WriteDecoded, so that a file's base64 is never copied.
const JSONValue& RequiredContent(const JSONValue* params);
// The same for a `content` that may be absent: null then.
const JSONValue* OptionalContent(const JSONValue* params);

// The number of bytes a content value decodes to.
std::uint64_t DecodedLength(const JSONValue& content);
// Decodes a content value into the file, a slice at a time.
void WriteDecoded(const JSONValue& content, fs::File& file);

// Files up to this size are read whole before their answer goes out, so that any failure to
// read them is answered as such; larger ones are sent while they are read, in bounded memory.
inline constexpr std::uint64_t kWholeReadLimit = 16 * 1024 * 1024;

// The whole content of an open file as a JSON string of its base64, written straight into the
// answer text when the answer is built; the file is closed once it is read. Beyond
// kWholeReadLimit the value is streamed (JSONValue::Streamed), at the size the file has now.
// `abandoned` is asked between pieces: a read nobody waits for stops early.
JSONValue Base64StringOf(fs::File file, std::function<bool()> abandoned);

// The handlers: each takes the call and its effective `params` (an empty object replaced by
// the call's template) and returns the call's result or throws.
JSONValue HandleDirDelete(const CallRequest& call, const JSONValue* params,
                          const RemoteDeletions& deletions);
JSONValue HandleDirFileExists(const CallRequest& call, const JSONValue* params);
JSONValue HandleDirMkdir(const CallRequest& call, const JSONValue* params);
JSONValue HandleDirMkfile(const CallRequest& call, const JSONValue* params);
JSONValue HandleDirRead(const CallRequest& call, const JSONValue* params);
JSONValue HandleDirRename(const CallRequest& call, const JSONValue* params);
JSONValue HandleDirUnlink(const CallRequest& call, const JSONValue* params,
                          const RemoteDeletions& deletions);
JSONValue HandleFileDelete(const CallRequest& call, const JSONValue* params,
                           const RemoteDeletions& deletions);
JSONValue HandleFileIsFile(const CallRequest& call, const JSONValue* params);
JSONValue HandleFileRead(const CallRequest& call, const JSONValue* params);
JSONValue HandleFileRename(const CallRequest& call, const JSONValue* params);
JSONValue HandleFileSize(const CallRequest& call, const JSONValue* params);
JSONValue HandleFileWrite(const CallRequest& call, const JSONValue* params);

// Where the `content` of a file.write goes while its message arrives: a new file beside the
// file that `params` name, or null when the call will be refused or the file cannot be made
// there (the content then stays in the message); it never throws. It runs on the connection's
// thread while the worker may run another call: all it touches is read anew on each call and
// shared with nobody (the params, the environment, the password entry by getpwuid_r, the
// user-dirs file, descriptors of its own), and all it creates is the new file.
std::unique_ptr<FileBeside> OpenFileWriteContent(const JSONValue* params);
// The same for dir.mkfile: an unnamed new file in the folder where the file is to be made,
// which becomes that file (FileBeside::CommitNew), or null when the call will be refused.
std::unique_ptr<FileBeside> OpenDirMkfileContent(const JSONValue* params);

// A content received while its call arrived (CallRequest::content) that could not be written
// whole fails the call with that failure, before anything is changed.
void CheckReceived(ReceivedContent& content);
// Copies a received content into a file, a megabyte at a time.
void CopyReceived(ReceivedContent& content, fs::File& target);

// file.delete and dir.unlink: the file must exist, is deleted as it is (a read-only file fails
// with the platform's refusal), and must be gone afterwards.
void DeleteExistingFile(const CallRequest& call, const LibraryPath& path,
                        const RemoteDeletions& deletions);

enum class RemovedKind { kFile, kTree };
// Removes a file (as DeleteFile) or a directory tree (as DeleteTree): to the user's trash,
// whole, while `deletions` says so and a trash can take it; for good otherwise, which the log
// says when a trash was wanted. A trash that fails leaves the entry in place: a file's failure
// is raised as deleting it would raise it, and the caller's check finds anything else.
void RemoveEntry(const CallRequest& call, const LibraryPath& path, RemovedKind kind,
                 const RemoteDeletions& deletions);
// Tells `deletions` of an entry that is gone.
void ReportDeleted(const LibraryPath& path, const RemoteDeletions& deletions);

}  // namespace korvel::files
