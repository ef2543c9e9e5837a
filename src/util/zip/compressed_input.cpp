#include "util/zip/compressed_input.h"

#include <algorithm>
#include <cstring>

namespace pelk::zip {

namespace {
constexpr size_t kInputBufferSize = 256 * 1024;
}

Result<bool> CompressedInput::refill() {
  if (left_ == 0) return false;
  // Keep unused bytes at the front so decoders that want a few more bytes can have them.
  size_t keep = available();
  if (buffer_.empty()) {
    buffer_.resize(static_cast<size_t>(std::min<uint64_t>(kInputBufferSize, left_ + keep)));
  }
  if (keep > 0 && position_ > 0) std::memmove(buffer_.data(), buffer_.data() + position_, keep);
  position_ = 0;
  filled_ = keep;
  size_t want = static_cast<size_t>(std::min<uint64_t>(buffer_.size() - keep, left_));
  if (want == 0) return true;
  if (Status read = source_.read_at(offset_, buffer_.data() + keep, want); !read)
    return std::move(read).take_error();
  offset_ += want;
  left_ -= want;
  filled_ += want;
  return true;
}

}  // namespace pelk::zip
