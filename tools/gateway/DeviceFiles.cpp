// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "gateway/DeviceFiles.h"

#include <charconv>
#include <memory>
#include <optional>

#include "base/Base64.h"
#include "base/JSONValue.h"
#include "gateway/DevGateway.h"

namespace korvel::gateway {
namespace {

std::string ShortParams(const std::string& library, const std::string& path) {
  std::string params = "{\"library\":";
  WriteASCIIString(library, params);
  params += ",\"file\":";
  WriteASCIIString(path, params);
  return params + "}";
}

// Reads the device's answer; `on_result` gets the result value of a successful one.
DeviceOutcome ReadAnswer(const std::optional<std::string>& answer,
                         const std::function<void(const JSONValue&)>& on_result) {
  // The outcome has three stages: no answer at all, an answer that cannot be read, and a readable
  // one with its own success and message.
  DeviceOutcome outcome;
  if (!answer) return outcome;
  outcome.answered = true;
  // The pointers found below lead into this parsed message, so the value given to on_result is
  // valid only during that call.
  const auto message = JSONValue::Parse(*answer);
  const JSONValue* results = message && message->IsObject() ? message->Find("results") : nullptr;
  if (results == nullptr || !results->IsObject()) {
    outcome.message = "réponse illisible de l'appareil";
    return outcome;
  }
  const JSONValue* success = results->Find("success");
  const JSONValue* text = results->Find("message");
  // Only the JSON literal true counts; the string "true" or the number 1 is a failure.
  outcome.success = success != nullptr && success->Type() == JSONType::True;
  if (text != nullptr) outcome.message = text->Text();
  const JSONValue* value = results->Find("results");
  // on_result may not run at all, even on success, so callers start from an empty result.
  if (outcome.success && value != nullptr) on_result(*value);
  return outcome;
}

// Gives -1 when there is no size. from_chars leaves value as it was when no number can be read or
// it does not fit, so "abc" also gives -1, while "12.5" gives 12.
std::int64_t SizeOf(const JSONValue* size) {
  std::int64_t value = -1;
  if (size == nullptr) return value;
  const std::string text = size->Text();
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// The bytes of a base64 JSON string, decoded piece by piece from its wire form.
std::string DecodeContent(const JSONValue& value) {
  const JSONText& text = value.RawText();
  std::string bytes;
  bytes.reserve(Base64DecodedLength(text.Stored().size()) + 16);
  Base64Decoder decoder;
  const auto decode = [&](std::string_view piece) {
    const std::size_t at = bytes.size();
    // Grows to the most this piece can yield, then cuts back to what the decoder wrote. The one
    // decoder serves all pieces, so a base64 group split between two of them is carried over.
    bytes.resize(at + Base64Decoder::Room(piece.size()));
    bytes.resize(at + decoder.Decode(piece, bytes.data() + at));
  };
  // JSON may write the base64 character / as \/, so an escaped text is unescaped first; any other
  // is decoded where it lies.
  if (text.Escaped()) {
    ForEachDecodedPiece(text.Stored(), decode);
  } else {
    decode(text.Stored());
  }
  char tail[8];
  bytes.append(tail, decoder.Finish(tail));
  return bytes;
}

}  // namespace

const std::vector<LibraryLink>& WellKnownLibraries() {
  // Built on the first call and kept, so references to it stay valid. Its order is the order in
  // which ListLibraries reports.
  static const std::vector<LibraryLink> libraries = {{"documents", "Documents"},
                                                     {"pictures", "Images"},
                                                     {"camera", "Appareil photo"},
                                                     {"music", "Musique"},
                                                     {"movies", "Vidéos"},
                                                     {"alarms", "Alarmes"},
                                                     {"downloads", "Téléchargements"},
                                                     {"ringtones", "Sonneries"}};
  return libraries;
}

std::string LibraryLabel(const std::string& library) {
  for (const LibraryLink& known : WellKnownLibraries()) {
    if (known.library == library) return known.label;
  }
  return {};
}

// Asks for each known library at once, with an empty path, and keeps those the device can list.
// The answers come on the gateway's thread one after another, so the shared Survey needs no lock;
// the last one calls done, once.
void ListLibraries(DeviceLink& device, std::function<void(std::vector<LibraryLink>)> done) {
  struct Survey {
    std::vector<bool> exists = std::vector<bool>(WellKnownLibraries().size());
    std::size_t waiting = WellKnownLibraries().size();
    std::function<void(std::vector<LibraryLink>)> done;
  };
  auto survey = std::make_shared<Survey>();
  survey->done = std::move(done);
  for (std::size_t i = 0; i < WellKnownLibraries().size(); ++i) {
    device.CallThen("filesystem.dir.read", ShortParams(WellKnownLibraries()[i].library, ""),
                    [survey, i](std::optional<std::string> answer) {
                      survey->exists[i] = ReadAnswer(answer, [](const JSONValue&) {}).success;
                      if (--survey->waiting > 0) return;
                      std::vector<LibraryLink> found;
                      // Walks the table rather than the answers: if music answers before
                      // documents, documents still comes first.
                      for (std::size_t j = 0; j < survey->exists.size(); ++j) {
                        if (survey->exists[j]) found.push_back(WellKnownLibraries()[j]);
                      }
                      survey->done(std::move(found));
                    });
  }
}

void ReadFolder(DeviceLink& device, const std::string& library, const std::string& path,
                std::function<void(FolderListing)> done) {
  device.CallThen("filesystem.dir.read", ShortParams(library, path),
                  [done = std::move(done)](std::optional<std::string> answer) {
                    FolderListing listing;
                    // The cast assigns the base part only, so the entries that the callback adds
                    // during ReadAnswer are kept.
                    static_cast<DeviceOutcome&>(listing) =
                        ReadAnswer(answer, [&](const JSONValue& result) {
                          const JSONValue* rows = result.IsObject() ? result.Find("rows") : nullptr;
                          if (rows == nullptr || !rows->IsArray()) return;
                          for (const JSONMember& row : rows->Children()) {
                            const JSONValue* name = row.value.Find("name");
                            const JSONValue* type = row.value.Find("type");
                            if (name == nullptr || type == nullptr) continue;
                            // Any type other than "dir" is listed as a file, and a row without a
                            // size gets -1.
                            listing.entries.push_back({name->Text(), type->Text() == "dir",
                                                       SizeOf(row.value.Find("size"))});
                          }
                        });
                    done(std::move(listing));
                  });
}

void ReadFile(DeviceLink& device, const std::string& library, const std::string& path,
              std::function<void(FileContent)> done) {
  device.CallThen("filesystem.file.read", ShortParams(library, path),
                  [done = std::move(done)](std::optional<std::string> answer) {
                    FileContent content;
                    static_cast<DeviceOutcome&>(content) =
                        ReadAnswer(answer, [&](const JSONValue& result) {
                          // Decodes the content whole in memory; a result that is not a string
                          // leaves bytes empty and the outcome as it was.
                          if (result.IsString()) content.bytes = DecodeContent(result);
                        });
                    done(std::move(content));
                  });
}

}  // namespace korvel::gateway
