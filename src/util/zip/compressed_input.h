#pragma once
// The compressed bytes of one entry, handed to a decoder a buffer at a time.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "util/result.h"
#include "util/zip/byte_source.h"

namespace pelk::zip {

class CompressedInput {
 public:
  CompressedInput(ByteSource& source, uint64_t offset, uint64_t length)
      : source_(source), offset_(offset), left_(length) {}

  // Bytes read but not yet used.
  const unsigned char* data() const { return buffer_.data() + position_; }
  size_t available() const { return filled_ - position_; }
  void consume(size_t count) { position_ += count; }
  // True once every compressed byte of the entry has been read into the buffer.
  bool exhausted() const { return left_ == 0; }

  // Reads the next buffer when the current one is used up; answers false when there is
  // nothing more to read.
  Result<bool> refill();

 private:
  ByteSource& source_;
  uint64_t offset_;
  uint64_t left_;
  std::vector<unsigned char> buffer_;
  size_t position_ = 0;
  size_t filled_ = 0;
};

}  // namespace pelk::zip
