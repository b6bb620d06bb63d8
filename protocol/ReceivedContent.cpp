// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "protocol/ReceivedContent.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

namespace korvel {
namespace {

// Direct writes want their memory, length and offset aligned to the device's blocks; a page
// covers every usual block size.
constexpr std::size_t kAlign = 4096;
constexpr std::size_t kBufferSize = 2 * ReceivedContent::kMaxReserve;
constexpr std::size_t kHugePage = 2 * 1024 * 1024;

bool SetDirect(int fd, bool on) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, on ? flags | O_DIRECT : flags & ~O_DIRECT) == 0;
}

}  // namespace

ReceivedContent::ReceivedContent(std::unique_ptr<FileBeside> spool) : spool_(std::move(spool)) {
  buffer_ = static_cast<char*>(std::aligned_alloc(kHugePage, kBufferSize));
  if (buffer_ == nullptr) throw std::bad_alloc();
  // Each direct write pins the pages it writes from: two huge pages cost far less to pin than
  // a thousand small ones.
  madvise(buffer_, kBufferSize, MADV_HUGEPAGE);
  direct_ = SetDirect(spool_->Output().Descriptor(), true);
}

ReceivedContent::ReceivedContent(std::error_code failure) : failure_(failure) {}

ReceivedContent::~ReceivedContent() {
  std::free(buffer_);
}

char* ReceivedContent::Reserve(std::size_t n) {
  if (held_ + n > kBufferSize) WriteOut(false);
  return buffer_ + held_;
}

void ReceivedContent::Commit(std::size_t n) {
  held_ += n;
  size_ += n;
}

void ReceivedContent::Append(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), kMaxReserve);
    std::memcpy(Reserve(n), bytes.data(), n);
    Commit(n);
    bytes.remove_prefix(n);
  }
}

std::size_t ReceivedContent::ReadAt(std::uint64_t offset, char* out, std::size_t n) {
  WriteOut(true);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = pread(spool_->Output().Descriptor(), out + done, n - done,
                              static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw std::system_error(errno, std::generic_category());
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

const std::error_code& ReceivedContent::Failure() {
  WriteOut(true);
  return failure_;
}

FileBeside& ReceivedContent::Spool() {
  WriteOut(true);
  return *spool_;
}

void ReceivedContent::WriteOut(bool all) {
  if (!spool_) return;
  std::size_t n = held_;
  if (direct_) {
    // The last bytes, shorter than a block, go the ordinary way.
    if (all && !SetDirect(spool_->Output().Descriptor(), false))
      failure_ = std::error_code(errno, std::generic_category());
    if (!all) n = held_ / kAlign * kAlign;
  }
  WriteAll(buffer_, n);
  std::memmove(buffer_, buffer_ + n, held_ - n);
  held_ -= n;
  if (all) direct_ = false;
}

void ReceivedContent::WriteAll(const char* data, std::size_t n) {
  const int fd = spool_->Output().Descriptor();
  while (n > 0 && !failure_) {
    const ssize_t written = write(fd, data, n);
    if (written > 0) {
      data += written;
      n -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EINVAL && direct_ && SetDirect(fd, false)) {
      // A file system that takes the flag but not the writes: the ordinary way from here on.
      direct_ = false;
    } else {
      failure_ = std::error_code(written < 0 ? errno : EIO, std::generic_category());
    }
  }
}

}  // namespace korvel
