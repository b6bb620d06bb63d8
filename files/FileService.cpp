// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The frame the thirteen filesystem.* handlers share, their routes, and the way file contents
// travel between the answer texts and the disk.

#include "files/FileService.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

#include "base/Base64.h"
#include "base/JsonAccess.h"
#include "files/CallRecording.h"
#include "files/FileServiceCalls.h"
#include "files/Libraries.h"
#include "files/SharingRules.h"
#include "protocol/MessageReader.h"

namespace korvel {
namespace files {
namespace {

// Calls `use` with the wire text of a content string, escapes still in it (`json` true when
// it has some), so that a file's base64 is never copied.
template <typename Use>
void WithContentText(const JSONValue& value, Use use) {
  const JSONText& text = value.RawText();
  use(text.Stored(), text.Escaped());
}

// A content member must be a string: any other value would write bytes nobody sent.
const JSONValue& CheckedContent(const JSONValue& content) {
  if (!content.IsString()) throw EJSONValueInvalidType("\"content\" type invalide");
  return content;
}

// The base64 of the first `size` bytes of a file as a JSON string, appended to `out` and
// offered to `drain` after each chunk. A file that ends sooner fails: a shorter content must
// never pass for the file's. One that grows meanwhile is read up to `size`.
void WriteBase64Of(fs::File& source, std::uint64_t size, const std::function<bool()>& abandoned,
                   std::string& out, const JSONValue::Drain& drain) {
  // Whole 3-byte groups per read, so that each chunk encodes on its own; small enough for its
  // text to stay in the cache while it is sent on.
  constexpr std::size_t kChunk = 3 * 64 * 1024;
  const std::unique_ptr<char[]> buffer(new char[kChunk]);
  out += '"';
  for (std::uint64_t left = size; left > 0;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, left));
    const std::size_t n = source.ReadSome(buffer.get(), want);
    if (n < want) throw EInOutError("Le fichier a été raccourci pendant sa lecture");
    if (abandoned()) throw EWSCException("Lecture abandonnée");
    AppendBase64JSON(std::string_view(buffer.get(), n), out);
    left -= n;
    drain(out);
  }
  out += '"';
  source.Close();
}

// A file read whole gives at most kWholeReadLimit bytes, whatever size it announced: one that
// gives more (a file that grows meanwhile, a pseudo file that announces nothing) is refused
// rather than read without end.
[[noreturn]] void RefuseLongerThanAnnounced() {
  Refuse("Fichier plus long que sa taille annoncée (plus de 16 Mio)");
}
static_assert(kWholeReadLimit == 16 * 1024 * 1024, "the refusal names the limit");

// The base64 of a whole file as a JSON string, appended to `out`.
void AppendBase64Of(fs::File& source, const std::function<bool()>& abandoned, std::string& out) {
  constexpr std::size_t kChunk = 3 * 256 * 1024;
  const std::unique_ptr<char[]> buffer(new char[kChunk]);
  // A first pass measures the text exactly, so the answer gets its room once: growing it
  // as it fills would copy it and, for a while, hold it twice.
  std::uint64_t size = 0;
  std::uint64_t slashes = 0;
  while (const std::size_t n = source.ReadSome(buffer.get(), kChunk)) {
    size += n;
    if (size > kWholeReadLimit) RefuseLongerThanAnnounced();
    if (abandoned()) throw EWSCException("Lecture abandonnée");
    slashes += Base64SlashCount(std::string_view(buffer.get(), n));
  }
  constexpr std::size_t kRestOfAnswer = 64;
  out.reserve(out.size() + 2 + Base64Length(size) + slashes + kRestOfAnswer);
  source.Rewind();
  WriteBase64Of(source, size, abandoned, out, [](std::string&) {});
}

// The base64 of a file that announces no size, as the kernel's pseudo files (/proc, /sys) do:
// their content is made as it is read and may differ from one read to the next, so the file
// is read once, up to the limit, and encoded from what it gave. /proc/self/pagemap, for one,
// would give hundreds of gigabytes.
void AppendBase64OfUnsized(fs::File& source, const std::function<bool()>& abandoned,
                           std::string& out) {
  constexpr std::size_t kChunk = 256 * 1024;
  std::string bytes;
  for (;;) {
    const std::size_t used = bytes.size();
    if (used > kWholeReadLimit) RefuseLongerThanAnnounced();
    bytes.resize(used + kChunk);
    const std::size_t n = source.ReadSome(bytes.data() + used, kChunk);
    bytes.resize(used + n);
    if (n == 0) break;
    if (abandoned()) throw EWSCException("Lecture abandonnée");
  }
  constexpr std::size_t kRestOfAnswer = 64;
  out.reserve(out.size() + 2 + Base64Length(bytes.size()) + Base64SlashCount(bytes) +
              kRestOfAnswer);
  out += '"';
  AppendBase64JSON(bytes, out);
  out += '"';
  source.Close();
}

}  // namespace

void Refuse(const char* message) {
  throw EWSCFileSystemException(message);
}

LibraryPath LibraryPathForChange(const std::string& library, const std::string& file) {
  // A change is decided on the folders as they are now, nothing remembered.
  CurrentRules().NoteChange();
  std::string path = ResolveLibraryPath(library, file);
  if (IsRootLibrary(library) || path.empty()) Refuse(kOnlyInLibraries);
  if (CurrentRules().LibraryAccess(library) == Access::kReadOnly) Refuse(kSharedReadOnly);
  return {LibraryFolder(library), std::move(path)};
}

const JSONValue& RequiredContent(const JSONValue* params) {
  const JSONValue* content = params == nullptr ? nullptr : params->Find("content");
  if (content == nullptr) throw EJSONValueNotAssigned("\"content\" non assigné");
  return CheckedContent(*content);
}

const JSONValue* OptionalContent(const JSONValue* params) {
  const JSONValue* content = params == nullptr ? nullptr : params->Find("content");
  return content == nullptr ? nullptr : &CheckedContent(*content);
}

std::uint64_t DecodedLength(const JSONValue& content) {
  std::uint64_t letters = 0;
  WithContentText(content, [&](std::string_view text, bool json) {
    letters = json ? Base64LetterCountJSON(text) : Base64LetterCount(text);
  });
  return Base64DecodedLength(letters);
}

void WriteDecoded(const JSONValue& content, fs::File& file) {
  // The decoded bytes go out a megabyte at a time, whatever the size of the content; the
  // letters of an escaped text are gathered a slice at a time first.
  constexpr std::size_t kSlice = 256 * 1024;
  constexpr std::size_t kFlushAt = 1024 * 1024;
  const std::size_t capacity = kFlushAt + Base64Decoder::Room(kSlice);
  const std::unique_ptr<char[]> buffer(new char[capacity]);
  std::unique_ptr<char[]> letters;
  std::size_t used = 0;
  Base64Decoder decoder;
  WithContentText(content, [&](std::string_view text, bool json) {
    if (json) letters.reset(new char[kSlice + 16]);
    while (!text.empty()) {
      std::string_view slice = text.substr(0, kSlice);
      std::size_t consumed = slice.size();
      if (json)
        slice =
            std::string_view(letters.get(), Base64LettersOfJSON(slice, letters.get(), consumed));
      if (used + Base64Decoder::Room(slice.size()) > capacity) {
        file.WriteAll(buffer.get(), used);
        used = 0;
      }
      used += decoder.Decode(slice, buffer.get() + used);
      text.remove_prefix(consumed);
    }
  });
  used += decoder.Finish(buffer.get() + used);
  file.WriteAll(buffer.get(), used);
}

void CheckReceived(ReceivedContent& content) {
  const std::error_code& failure = content.Failure();
  // Not received at all: its message went past the bound on messages.
  if (failure == std::errc::message_size) throw EWSCException(MessageReader::TooLargeText());
  if (failure) throw std::system_error(failure);
}

void CopyReceived(ReceivedContent& content, fs::File& target) {
  constexpr std::size_t kPiece = 1024 * 1024;
  const std::unique_ptr<char[]> buffer(new char[kPiece]);
  const std::uint64_t size = content.Size();
  for (std::uint64_t offset = 0; offset < size;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size - offset));
    const std::size_t got = content.ReadAt(offset, buffer.get(), want);
    // Only a file cut short by someone else reads less: a shorter content must not pass for
    // the one received.
    if (got < want) throw std::system_error(EIO, std::generic_category());
    target.WriteAll(buffer.get(), got);
    offset += got;
  }
}

JSONValue Base64StringOf(fs::File file, std::function<bool()> abandoned) {
  const std::uint64_t size = TranslatingErrors([&] { return file.Size(); });
  auto source = std::make_shared<fs::File>(std::move(file));
  if (size > kWholeReadLimit) {
    return JSONValue::Streamed(
        [source, size, abandoned = std::move(abandoned)](std::string& out,
                                                         const JSONValue::Drain& drain) {
          TranslatingErrors([&] { WriteBase64Of(*source, size, abandoned, out, drain); });
        },
        "(contenu de " + std::to_string(size) + " octets, envoyé en flux)");
  }
  return JSONValue::Deferred(
      [source, size, abandoned = std::move(abandoned)](std::string& out, const JSONValue::Drain&) {
        TranslatingErrors([&] {
          if (size == 0) return AppendBase64OfUnsized(*source, abandoned, out);
          AppendBase64Of(*source, abandoned, out);
        });
      });
}

namespace {

constexpr char kShortTemplate[] = R"({"library":"","file":""})";
constexpr char kLongTemplate[] = R"({"library":"","file":"","name":""})";

enum class ParamsTemplate { Short, Long };  // {library, file} or {library, file, name}
using Steps = std::function<JSONValue(const CallRequest& call, const JSONValue* params)>;

// The frame every file-service call shares: the sharing rules in force when it begins, an
// empty `params` that takes the template's members, and a failure of the file system answered
// with its French message.
CallResult RunFileServiceCall(const CallRequest& call, ParamsTemplate params_template,
                              const Steps& steps, SharingRules& sharing) {
  const SharingScope rules(sharing);
  // Parsed once; the values point into the literals, which live as long as the program.
  static const JSONValue kShort = *JSONValue::Parse(kShortTemplate);
  static const JSONValue kLong = *JSONValue::Parse(kLongTemplate);
  const JSONValue* params = call.params;
  if (params != nullptr && params->IsObject() && params->Count() == 0) {
    params = params_template == ParamsTemplate::Short ? &kShort : &kLong;
  }
  return CallResult::Success(TranslatingErrors([&] { return steps(call, params); }));
}

// A deleting call's steps, with the deletions it follows.
using DeletingSteps = JSONValue (*)(const CallRequest& call, const JSONValue* params,
                                    const RemoteDeletions& deletions);
Steps Following(DeletingSteps steps, std::shared_ptr<const RemoteDeletions> deletions) {
  return
      [steps, deletions = std::move(deletions)](const CallRequest& call, const JSONValue* params) {
        return steps(call, params, *deletions);
      };
}

}  // namespace

void RegisterCalls(Router& router, std::shared_ptr<const RemoteDeletions> deletions,
                   std::shared_ptr<SharingRules> sharing, std::shared_ptr<CallRecorder> recorder) {
  using enum CountedBytes;
  const struct {
    const char* name;
    Steps steps;
    ParamsTemplate params_template;
    CountedBytes counted = kNone;
    std::unique_ptr<FileBeside> (*open_content)(const JSONValue* params) = nullptr;
    // A failed listing still carries an empty object for its callers.
    bool failure_has_results = false;
  } calls[] = {
      {"filesystem.dir.delete", Following(HandleDirDelete, deletions), ParamsTemplate::Long},
      {"filesystem.dir.file_exists", HandleDirFileExists, ParamsTemplate::Long},
      {"filesystem.dir.mkdir", HandleDirMkdir, ParamsTemplate::Long},
      {"filesystem.dir.mkfile", HandleDirMkfile, ParamsTemplate::Long, kWritten,
       OpenDirMkfileContent},
      {"filesystem.dir.read", HandleDirRead, ParamsTemplate::Short, kNone, nullptr, true},
      {"filesystem.dir.rename", HandleDirRename, ParamsTemplate::Long},
      {"filesystem.dir.unlink", Following(HandleDirUnlink, deletions), ParamsTemplate::Long},
      {"filesystem.file.delete", Following(HandleFileDelete, deletions), ParamsTemplate::Long},
      {"filesystem.file.isFile", HandleFileIsFile, ParamsTemplate::Short},
      {"filesystem.file.read", HandleFileRead, ParamsTemplate::Short, kRead},
      {"filesystem.file.rename", HandleFileRename, ParamsTemplate::Long},
      {"filesystem.file.size", HandleFileSize, ParamsTemplate::Short},
      {"filesystem.file.write", HandleFileWrite, ParamsTemplate::Short, kWritten,
       OpenFileWriteContent},
  };
  for (const auto& c : calls) {
    Route route;
    // Every refusal raised inside the call, the sharing rules' included, is recorded with its
    // outcome, as answered.
    route.handler = [steps = c.steps, params_template = c.params_template, counted = c.counted,
                     sharing, recorder](const CallRequest& call) {
      const auto run = [&] { return RunFileServiceCall(call, params_template, steps, *sharing); };
      if (!recorder) return run();
      return RunRecorded(call, counted, recorder, run);
    };
    route.thread = CallThread::Worker;
    route.failure_has_results = c.failure_has_results;
    if (c.open_content != nullptr) {
      route.open_content = [open = c.open_content, sharing](const JSONValue* params) {
        // A call that will be refused has nothing to receive.
        if (sharing->PausedUntil()) return std::unique_ptr<FileBeside>();
        const SharingScope rules(*sharing);
        return open(params);
      };
    }
    router.Register(c.name, std::move(route));
  }
}

}  // namespace files
}  // namespace korvel
