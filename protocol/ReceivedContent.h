#pragma once
// The `content` of a long call, decoded into a new file beside its destination while the
// message arrives, instead of being held in memory with the rest of the message: a file of
// gigabytes then costs the agent a few buffers, not its size in memory.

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

  // Appends decoded bytes. The first failure to write is kept, and what comes after it is
  // dropped: the call is answered with that failure once its turn comes.
  void Append(std::string_view bytes);
  // Reads back up to `n` bytes from `offset`; fewer only at the end. Raises std::system_error.
  std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t n) const;

  // The number of bytes appended.
  std::uint64_t Size() const { return size_; }
  // The first failure to write; empty when there was none.
  const std::error_code& Failure() const { return failure_; }
  // The new file holding the content, which may take its destination's place.
  FileBeside& Spool() { return *spool_; }

 private:
  std::unique_ptr<FileBeside> spool_;
  std::uint64_t size_ = 0;
  std::error_code failure_;
};

}  // namespace korvel
