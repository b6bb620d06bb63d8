#include "protocol/ReceivedContent.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace korvel {

ReceivedContent::ReceivedContent(std::unique_ptr<FileBeside> spool) : spool_(std::move(spool)) {}

void ReceivedContent::Append(std::string_view bytes) {
  if (failure_) return;
  try {
    spool_->Output().WriteAll(bytes.data(), bytes.size());
    size_ += bytes.size();
  } catch (const std::system_error& e) {
    failure_ = e.code();
  }
}

std::size_t ReceivedContent::ReadAt(std::uint64_t offset, char* out, std::size_t n) const {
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

}  // namespace korvel
