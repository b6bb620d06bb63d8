// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "gateway/FileCallFrames.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/Base64.h"

namespace korvel::gateway {

FileCallFrames::FileCallFrames(std::string head, const std::filesystem::path& file,
                               std::string tail, std::size_t frame_size)
    : head_(std::move(head)), tail_(std::move(tail)), frame_size_(frame_size) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    const std::string why = std::strerror(errno);
    if (fd >= 0) close(fd);
    throw std::runtime_error("cannot read " + file.string() + ": " + why);
  }
  file_size_ = static_cast<std::uint64_t>(st.st_size);
  if (file_size_ > 0) {
    void* map = mmap(nullptr, file_size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) {
      const std::string why = std::strerror(errno);
      close(fd);
      throw std::runtime_error("cannot map " + file.string() + ": " + why);
    }
    madvise(map, file_size_, MADV_SEQUENTIAL);
    map_ = static_cast<const unsigned char*>(map);
  }
  close(fd);
  // The frames' lengths come first: the escaped "/" are counted beforehand, in one pass.
  const std::string_view content(reinterpret_cast<const char*>(map_), file_size_);
  text_size_ = head_.size() + Base64Length(file_size_) + Base64SlashCount(content) + tail_.size();
}

FileCallFrames::~FileCallFrames() {
  if (map_ != nullptr) munmap(const_cast<unsigned char*>(map_), file_size_);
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
        const std::uint64_t n = std::min<std::uint64_t>(kPieceOfFile, file_size_ - offset_);
        EmitContent(std::string_view(reinterpret_cast<const char*>(map_ + offset_), n));
        offset_ += n;
        if (offset_ == file_size_) part_ = Part::kTail;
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
