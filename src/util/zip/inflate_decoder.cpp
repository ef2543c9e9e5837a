/*
 * Decodes a raw deflate entry with zlib. Each read() hands the bytes currently held by the shared
 * CompressedInput to inflate and loops until at least one byte comes out, the stream ends, or an
 * error occurs. Only the input that inflate actually used is consumed, so the rest stays for the
 * next call.
 */
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <string>

#include "util/zip/entry_decoder.h"

namespace pelk::zip {

namespace {

class InflateDecoder final : public EntryDecoder {
 public:
  explicit InflateDecoder(CompressedInput& input) : input_(input) {
    // Negative window bits: zip entries are raw deflate, without zlib's header.
    ready_ = inflateInit2(&stream_, -15) == Z_OK;
  }
  ~InflateDecoder() override {
    if (ready_) inflateEnd(&stream_);
  }

  Result<size_t> read(unsigned char* out, size_t capacity) override {
    // A failed inflateInit2 is only reported on the first read.
    if (!ready_) return fail(kOutOfMemoryPhrase);
    if (finished_) return size_t{0};
    // zlib counts lengths in uInt, so both the output and the input are clamped to UINT_MAX.
    capacity = std::min<size_t>(capacity, UINT_MAX);
    size_t produced = 0;
    while (produced == 0) {
      if (input_.available() == 0) {
        Result<bool> more = input_.refill();
        if (!more) return std::move(more).take_error();
      }
      const size_t offered = std::min<size_t>(input_.available(), UINT_MAX);
      stream_.next_in = const_cast<Bytef*>(input_.data());
      stream_.avail_in = static_cast<uInt>(offered);
      stream_.next_out = out;
      stream_.avail_out = static_cast<uInt>(capacity);
      int code = inflate(&stream_, Z_NO_FLUSH);
      // The output gained in this round is kept even when the stream ends in the same call.
      input_.consume(offered - stream_.avail_in);
      produced = capacity - stream_.avail_out;
      if (code == Z_STREAM_END) {
        finished_ = true;
        break;
      }
      if (code == Z_OK) continue;
      // Z_BUF_ERROR means inflate could make no progress. This is truncation only when no input is
      // left and none can come; otherwise the loop refills and tries again.
      if (code == Z_BUF_ERROR) {
        if (input_.available() == 0 && input_.exhausted()) return fail(kTruncatedPhrase);
        continue;
      }
      if (code == Z_MEM_ERROR) return fail(kOutOfMemoryPhrase);
      return fail(std::string("its compressed data is invalid (") +
                  (stream_.msg ? stream_.msg : "deflate error") + ")");
    }
    return produced;
  }

 private:
  CompressedInput& input_;
  z_stream stream_{};
  bool ready_ = false;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<EntryDecoder> make_inflate_decoder(CompressedInput& input) {
  return std::make_unique<InflateDecoder>(input);
}

}  // namespace pelk::zip
