// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "gateway/FileCallFrames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/Base64.h"

namespace korvel::gateway {

namespace {

[[noreturn]] void Fail(const std::filesystem::path& file) {
  throw std::runtime_error("cannot read " + file.string() + ": " + std::strerror(errno));
}

}  // namespace

FileCallFrames::FileCallFrames(std::string head, const std::filesystem::path& file,
                               std::string tail, std::size_t frame_size)
    : head_(std::move(head)),
      tail_(std::move(tail)),
      frame_size_(frame_size),
      piece_(std::make_unique<char[]>(kPieceOfFile)) {
  fd_ = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd_ < 0 || fstat(fd_, &st) != 0) {
    const int error = errno;
    if (fd_ >= 0) close(fd_);
    errno = error;
    Fail(file);
  }
  posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  file_size_ = static_cast<std::uint64_t>(st.st_size);
  // The frames' lengths come first: the escaped "/" are counted beforehand, in one pass. The
  // file is read into one buffer used again and again: mapping it, or a buffer per piece, costs
  // a page fault per page touched, far more than the copy.
  std::uint64_t slashes = 0;
  for (std::uint64_t offset = 0; offset < file_size_;) {
    const std::size_t n = ReadPiece(offset);
    if (n == 0) {
      close(fd_);
      Fail(file);
    }
    slashes += Base64SlashCount(std::string_view(piece_.get(), n));
    offset += n;
  }
  text_size_ = head_.size() + Base64Length(file_size_) + slashes + tail_.size();
}

FileCallFrames::~FileCallFrames() {
  close(fd_);
}

// Reads the piece of the file at `offset` (whole groups of three bytes but at the end); 0 when
// the file cannot be read or has shrunk.
std::size_t FileCallFrames::ReadPiece(std::uint64_t offset) {
  const std::size_t want =
      static_cast<std::size_t>(std::min<std::uint64_t>(kPieceOfFile, file_size_ - offset));
  std::size_t got = 0;
  while (got < want) {
    const ssize_t n = pread(fd_, piece_.get() + got, want - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

std::string_view FileCallFrames::Next() {
  wire_.clear();
  while (part_ != Part::kDone && wire_.size() < Base64Length(kPieceOfFile)) {
    switch (part_) {
      case Part::kHead:
        Emit(head_);
        part_ = Part::kContent;
        break;
      case Part::kContent: {
        if (offset_ == file_size_) {
          part_ = Part::kTail;
          break;
        }
        const std::size_t n = ReadPiece(offset_);
        // A file cut short meanwhile: what was counted can no longer be sent.
        if (n == 0) throw std::runtime_error("the file changed while it was sent");
        EmitContent(std::string_view(piece_.get(), n));
        offset_ += n;
        break;
      }
      case Part::kTail:
        Emit(tail_);
        part_ = Part::kDone;
        break;
      case Part::kDone:
        break;
    }
  }
  return wire_;
}

void FileCallFrames::EmitContent(std::string_view bytes) {
  if (frame_left_ == 0 && emitted_ < text_size_) StartFrame();
  // Every letter may take a backslash: when the piece surely fits in the current frame, it is
  // encoded straight into the wire, else beside it and cut into frames.
  if (frame_left_ >= 2 * Base64Length(bytes.size())) {
    const std::size_t before = wire_.size();
    AppendBase64JSON(bytes, wire_);
    const std::size_t added = wire_.size() - before;
    frame_left_ -= added;
    emitted_ += added;
    return;
  }
  scratch_.clear();
  AppendBase64JSON(bytes, scratch_);
  Emit(scratch_);
}

void FileCallFrames::Emit(std::string_view bytes) {
  while (!bytes.empty()) {
    if (frame_left_ == 0) StartFrame();
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), frame_left_));
    wire_.append(bytes.substr(0, n));
    frame_left_ -= n;
    emitted_ += n;
    bytes.remove_prefix(n);
  }
}

// The frame header of RFC 6455, section 5.2, as a server writes it: FIN, the opcode (text for
// the first frame, continuation after it), no mask, and the length in its shortest form.
void FileCallFrames::StartFrame() {
  const std::uint64_t left = text_size_ - emitted_;
  const std::uint64_t length = frame_size_ == 0 ? left : std::min<std::uint64_t>(frame_size_, left);
  const unsigned char opcode = first_frame_ ? 0x1 : 0x0;
  wire_.push_back(static_cast<char>((length == left ? 0x80 : 0x00) | opcode));
  if (length < 126) {
    wire_.push_back(static_cast<char>(length));
  } else if (length <= 0xFFFF) {
    wire_.push_back(static_cast<char>(126));
    for (int shift = 8; shift >= 0; shift -= 8) wire_.push_back(static_cast<char>(length >> shift));
  } else {
    wire_.push_back(static_cast<char>(127));
    for (int shift = 56; shift >= 0; shift -= 8)
      wire_.push_back(static_cast<char>(length >> shift));
  }
  frame_left_ = length;
  first_frame_ = false;
}

}  // namespace korvel::gateway
