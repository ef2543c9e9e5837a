#include <algorithm>
#include <cstring>

#include "util/zip/entry_decoder.h"

namespace pelk::zip {

namespace {

class StoredDecoder final : public EntryDecoder {
 public:
  explicit StoredDecoder(CompressedInput& input) : input_(input) {}

  Result<size_t> read(unsigned char* out, size_t capacity) override {
    if (input_.available() == 0) {
      Result<bool> more = input_.refill();
      if (!more) return std::move(more).take_error();
      if (!*more) return size_t{0};
    }
    size_t count = std::min(capacity, input_.available());
    std::memcpy(out, input_.data(), count);
    input_.consume(count);
    return count;
  }

 private:
  CompressedInput& input_;
};

}  // namespace

std::unique_ptr<EntryDecoder> make_stored_decoder(CompressedInput& input) {
  return std::make_unique<StoredDecoder>(input);
}

}  // namespace pelk::zip
