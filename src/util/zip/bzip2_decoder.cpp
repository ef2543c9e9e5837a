#include <bzlib.h>

#include <algorithm>
#include <climits>

#include "util/zip/entry_decoder.h"

namespace pelk::zip {

namespace {

class Bzip2Decoder final : public EntryDecoder {
 public:
  explicit Bzip2Decoder(CompressedInput& input) : input_(input) {
    ready_ = BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK;
  }
  ~Bzip2Decoder() override {
    if (ready_) BZ2_bzDecompressEnd(&stream_);
  }

  Result<size_t> read(unsigned char* out, size_t capacity) override {
    if (!ready_) return fail(kOutOfMemoryPhrase);
    if (finished_) return size_t{0};
    capacity = std::min<size_t>(capacity, UINT_MAX);
    size_t produced = 0;
    while (produced == 0) {
      if (input_.available() == 0) {
        Result<bool> more = input_.refill();
        if (!more) return std::move(more).take_error();
      }
      const size_t offered = std::min<size_t>(input_.available(), UINT_MAX);
      stream_.next_in = const_cast<char*>(reinterpret_cast<const char*>(input_.data()));
      stream_.avail_in = static_cast<unsigned>(offered);
      stream_.next_out = reinterpret_cast<char*>(out);
      stream_.avail_out = static_cast<unsigned>(capacity);
      int code = BZ2_bzDecompress(&stream_);
      const size_t used = offered - stream_.avail_in;
      input_.consume(used);
      produced = capacity - stream_.avail_out;
      if (code == BZ_STREAM_END) {
        finished_ = true;
        break;
      }
      if (code == BZ_MEM_ERROR) return fail(kOutOfMemoryPhrase);
      if (code != BZ_OK) return fail("its bzip2 data is invalid");
      if (produced == 0 && used == 0 && input_.available() == 0 && input_.exhausted())
        return fail(kTruncatedPhrase);
    }
    return produced;
  }

 private:
  CompressedInput& input_;
  bz_stream stream_{};
  bool ready_ = false;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<EntryDecoder> make_bzip2_decoder(CompressedInput& input) {
  return std::make_unique<Bzip2Decoder>(input);
}

}  // namespace pelk::zip
