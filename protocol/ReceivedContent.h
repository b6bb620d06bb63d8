// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The `content` of a long call, decoded into a new file beside its destination while the
// message arrives, instead of being held in memory with the rest of the message: a file of
// gigabytes then costs the agent a few buffers, not its size in memory.
//
// The bytes go to the disk in large aligned blocks, past the page cache where the file system
// allows (O_DIRECT): the content is flushed to disk before the file takes its place anyway,
// and copying gigabytes into the cache first would cost more than the rest of the call.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <system_error>

#include "platform/FileContents.h"

namespace korvel {

class ReceivedContent {
 public:
  explicit ReceivedContent(std::unique_ptr<FileBeside> spool);
  // A content that was not received at all: Failure() gives `failure` (std::errc::message_size
  // for a message dropped for its size), and nothing else may be asked of it.
  explicit ReceivedContent(std::error_code failure);
  ~ReceivedContent();
  ReceivedContent(const ReceivedContent&) = delete;
  ReceivedContent& operator=(const ReceivedContent&) = delete;

  // Room for `n` more bytes (at most kMaxReserve), written there, then counted by Commit. The
  // first failure to write is kept, and what comes after it is dropped: the call is answered
  // with that failure once its turn comes.
  char* Reserve(std::size_t n);
  void Commit(std::size_t n);
  // Reserve, copy and Commit.
  void Append(std::string_view bytes);

  // The accessors below first write out what is still held.
  // Reads back up to `n` bytes from `offset`; fewer only at the end. Raises std::system_error.
  std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t n);
  // The first failure to write; empty when there was none.
  const std::error_code& Failure();
  // The new file holding the content, which may take its destination's place.
  FileBeside& Spool();

  // Whether a write has failed so far; what is still held is not written out for it.
  bool Failed() const { return static_cast<bool>(failure_); }

  // The number of bytes appended.
  std::uint64_t Size() const { return size_; }

  static constexpr std::size_t kMaxReserve = 2 * 1024 * 1024;

 private:
  // Writes out the whole blocks held, or everything when `all`.
  void WriteOut(bool all);
  void WriteAll(const char* data, std::size_t n);

  std::unique_ptr<FileBeside> spool_;
  bool direct_ = false;
  char* buffer_ = nullptr;
  std::size_t held_ = 0;
  std::uint64_t size_ = 0;
  std::error_code failure_;
};

}  // namespace korvel
