// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The WebSocket frames of a call whose params carry a local file's content in base64, made a
// piece at a time as the gateway sends them, as the file is read: the call's text is
// never held whole, so a gigabyte costs the gateway the time to encode and encrypt it, not to
// build and copy a text of 1.4 GB. The frames are byte for byte those the gateway's WebSocket
// stream writes for the whole text (a server's frames, unmasked, with the shortest length
// form): one frame, or frames of `frame_size` bytes with the stream's automatic fragmentation.
// No Beast here: its stream has no way to write a frame whose payload is made as it goes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace korvel::gateway {

class FileCallFrames {
 public:
  // About what Next gives at a time (3 MiB of the file, 4 MiB of base64).
  static constexpr std::size_t kPieceOfFile = 3 << 20;

  // The text is `head`, the base64 of `file` as inside a JSON string ("/" written "\/"), then
  // `tail`. `frame_size` 0 sends it as one frame. Throws std::runtime_error when the file
  // cannot be read.
  FileCallFrames(std::string head, const std::filesystem::path& file, std::string tail,
                 std::size_t frame_size);
  ~FileCallFrames();
  FileCallFrames(const FileCallFrames&) = delete;
  FileCallFrames& operator=(const FileCallFrames&) = delete;

  // The text's length.
  std::uint64_t TextSize() const { return text_size_; }
  // The next bytes to write, frame headers included; empty once everything was given. Valid
  // until the next call. Throws std::runtime_error when the file can no longer be read whole.
  std::string_view Next();

 private:
  // Appends payload bytes, starting a frame wherever one ends.
  void Emit(std::string_view bytes);
  void EmitContent(std::string_view bytes);
  void StartFrame();
  std::size_t ReadPiece(std::uint64_t offset);

  std::string head_;
  std::string tail_;
  int fd_ = -1;
  std::uint64_t file_size_ = 0;
  std::uint64_t text_size_ = 0;
  const std::size_t frame_size_;
  // Where the making stands: the head, then the file from `offset_`, then the tail.
  enum class Part { kHead, kContent, kTail, kDone } part_ = Part::kHead;
  std::uint64_t offset_ = 0;
  std::uint64_t emitted_ = 0;     // of the text
  std::uint64_t frame_left_ = 0;  // of the current frame's payload
  bool first_frame_ = true;
  std::unique_ptr<char[]> piece_;  // of the file
  std::string wire_;
  std::string scratch_;
};

}  // namespace korvel::gateway
