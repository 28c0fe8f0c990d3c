#include "commands/io.h"

#include <algorithm>
#include <cstring>

namespace cecalc {

char* FeedSource::Space(std::size_t n) {
  // What was read makes room for what comes, so the buffer stays the size
  // of one piece.
  if (begin_ != 0) {
    const std::size_t left = bytes_.size() - begin_;
    std::memmove(bytes_.data(), bytes_.data() + begin_, left);
    bytes_.Truncate(left);
    begin_ = 0;
  }
  return bytes_.Reserve(n);
}

std::size_t FeedSource::Read(char* buffer, std::size_t n) {
  const std::size_t count = std::min(n, bytes_.size() - begin_);
  if (count == 0 && n != 0) {
    if (failed_) throw BatchError("cannot read " + name_);
    if (!ended_) throw InputPending();
    return 0;
  }
  std::memcpy(buffer, bytes_.data() + begin_, count);
  begin_ += count;
  return count;
}

std::size_t StringSource::Read(char* buffer, std::size_t n) {
  const std::size_t count = std::min({n, max_read_, data_.size()});
  if (count != 0) std::memcpy(buffer, data_.data(), count);
  data_.remove_prefix(count);
  return count;
}

}  // namespace cecalc
