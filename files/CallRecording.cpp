// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/CallRecording.h"

#include <chrono>
#include <utility>

#include "base/Errors.h"
#include "files/FileService.h"
#include "files/Libraries.h"
#include "files/WireFileSystem.h"

namespace korvel::files {
namespace {

using Clock = std::chrono::steady_clock;

// Said when a result's writing stopped because nobody waited for it any more.
constexpr char kAbandoned[] = "Réponse abandonnée : la connexion a pris fin";

std::string ParamText(const JSONValue* params, std::string_view member) {
  // Missing params, a missing member or one that is not a string all read as empty: judging the
  // params is left to the call itself.
  const JSONValue* value = params != nullptr && params->IsObject() ? params->Find(member) : nullptr;
  return value != nullptr && value->IsString() ? value->Text() : std::string();
}

// One call's record until its outcome is known; recorded at the latest when it goes.
class PendingRecord {
 public:
  PendingRecord(std::shared_ptr<CallRecorder> recorder, CallRecord record, Clock::time_point start)
      : recorder_(std::move(recorder)), record_(std::move(record)), start_(start) {}
  // Reached unfinished when an answer is dropped before its content was written: the writer held
  // the last reference.
  ~PendingRecord() {
    if (!done_) Finish(false, kAbandoned);
  }
  PendingRecord(const PendingRecord&) = delete;
  PendingRecord& operator=(const PendingRecord&) = delete;

  CallRecord& Record() { return record_; }

  void Finish(bool success, std::string message) {
    // Set first so that the destructor does not record again. The record is moved out below, so
    // Finish serves once.
    done_ = true;
    record_.success = success;
    record_.message = std::move(message);
    record_.duration_us =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start_).count();
    recorder_->Record(std::move(record_));
  }

 private:
  std::shared_ptr<CallRecorder> recorder_;
  CallRecord record_;
  Clock::time_point start_;
  bool done_ = false;
};

std::optional<std::int64_t> BytesOf(const CallRequest& call, const CallRecord& record,
                                    CountedBytes counted) {
  switch (counted) {
    case CountedBytes::kNone:
      return std::nullopt;
    case CountedBytes::kRead:
      // The size the file had when it was opened, which is what its answer carries.
      return TranslatingErrors(
          [&] { return wire::FileSize(ResolveLibraryPath(record.library, record.file)); });
    case CountedBytes::kWritten:
      // A content received while the call arrived is counted before one in the params; with
      // neither, the count is 0, not absent.
      if (call.content != nullptr) return static_cast<std::int64_t>(call.content->Size());
      if (const JSONValue* content = OptionalContent(call.params))
        return static_cast<std::int64_t>(DecodedLength(*content));
      return 0;
  }
  return std::nullopt;
}

}  // namespace

CallResult RunRecorded(const CallRequest& call, CountedBytes counted,
                       const std::shared_ptr<CallRecorder>& recorder,
                       const std::function<CallResult()>& run) {
  // The steady clock measures the duration, which a change of the system time must not bend; the
  // system clock below only dates the call.
  const Clock::time_point start = Clock::now();
  CallRecord record;
  record.time_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  record.call = std::string(call.name);
  record.library = ParamText(call.params, "library");
  record.file = ParamText(call.params, "file");
  record.name = ParamText(call.params, "name");
  // Shared because a deferred result's writer keeps the record alive after this function has
  // returned.
  auto pending = std::make_shared<PendingRecord>(recorder, std::move(record), start);

  CallResult result;
  try {
    result = run();
  } catch (const std::exception& e) {
    // Recorded, then rethrown, so that the caller still sees the failure and can answer it.
    pending->Finish(false, BracketedErrorText(e));
    throw;
  }
  // A failure returned instead of thrown. It leaves before the bytes are counted, so a failed call
  // carries no count.
  if (!result.success) {
    pending->Finish(false, result.message);
    return result;
  }
  try {
    pending->Record().bytes = BytesOf(call, pending->Record(), counted);
  } catch (const std::exception&) {
    // A size that cannot be had leaves the count out; the call itself succeeded.
  }
  // A result that is absent or already built has nothing left to fail, so the record is finished
  // now.
  if (!result.results || result.results->Type() != JSONType::Deferred) {
    pending->Finish(true, "");
    return result;
  }
  // A content written into the answer: recorded once written, with the failure that cuts it.
  JSONValue inner = std::move(*result.results);
  // Both are read before `inner` moves into the writer, which would leave nothing to ask.
  const bool streamed = inner.IsStreamed();
  std::string summary = streamed ? inner.Text() : std::string();
  // Wraps the original writer: it writes the same text, and the record is finished only when that
  // ends or throws. The exceptions go on to the caller, so a cut answer stays cut.
  JSONValue::Writer writer = [inner = std::move(inner), pending](std::string& out,
                                                                 const JSONValue::Drain& drain) {
    try {
      inner.WriteASCII(out, drain);
    } catch (const std::exception& e) {
      pending->Finish(false, BracketedErrorText(e));
      throw;
    } catch (...) {
      pending->Finish(false, kAbandoned);
      throw;
    }
    pending->Finish(true, "");
  };
  // The wrapper keeps the kind of the result it replaces, and a streamed one keeps its summary.
  result.results = streamed ? JSONValue::Streamed(std::move(writer), std::move(summary))
                            : JSONValue::Deferred(std::move(writer));
  return result;
}

CallPaths NativePathsOf(std::string_view call, std::string_view library, std::string_view file,
                        std::string_view name, const std::string& library_folder) {
  const auto native = [](const std::string& path, std::string_view asked) {
    if (path.empty()) return std::string(asked);
    std::string native = NativePath(path).value_or(path);
    // Drops a trailing slash but keeps the root: "/srv/docs/" becomes "/srv/docs", while "/"
    // stays.
    if (native.size() > 1 && native.back() == '/') native.pop_back();
    return native;
  };
  const std::string resolved = ResolveLibraryPath(library, file, library_folder);
  CallPaths paths;
  if (call == "filesystem.file.rename" || call == "filesystem.dir.rename") {
    paths.path = native(resolved, file);
    // The target is built by the same steps as in HandleDirRename, so the record names the place
    // the entry was moved to.
    if (!resolved.empty())
      paths.target = native(JoinName(ParentFolder(WithoutTrailingSeparator(resolved)), name), name);
    else
      paths.target = std::string(name);
  } else if (call == "filesystem.dir.mkdir" || call == "filesystem.dir.mkfile" ||
             call == "filesystem.dir.unlink" || call == "filesystem.dir.file_exists") {
    // These calls name an entry inside the folder `file`. Unresolved, "docs" and "a.txt" give
    // "docs\a.txt". Another call of this shape must join the condition above, or its record would
    // show only the folder.
    paths.path = resolved.empty() ? std::string(file) + "\\" + std::string(name)
                                  : native(JoinName(resolved, name), name);
  } else {
    // The remaining calls act on `file` itself, so `name` is ignored and `target` stays empty.
    paths.path = native(resolved, file);
  }
  return paths;
}

}  // namespace korvel::files
