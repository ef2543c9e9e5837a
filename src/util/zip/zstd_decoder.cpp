/*
 * Decodes a Zstandard entry for the zip reader, as an EntryDecoder that pulls compressed bytes
 * from a shared CompressedInput and fills the caller's buffer. Each read call refills the input
 * when it runs dry, feeds what is available to one ZSTD_DStream, and consumes only what the
 * library took. Two flags tie calls together: whether the last frame ended cleanly, and whether
 * the entry is done. Input that runs out in the middle of a frame is reported as truncated, and
 * input with no bytes at all is reported the same way, since no frame was ever completed.
 */
#include <zstd.h>

#include <string>

#include "util/zip/entry_decoder.h"

namespace pelk::zip {

namespace {

class ZstdDecoder final : public EntryDecoder {
 public:
  // The library's default window limit (128 MiB) stays: larger windows are refused rather
  // than allocated on an archive's word.
  explicit ZstdDecoder(CompressedInput& input) : input_(input), stream_(ZSTD_createDStream()) {}
  ~ZstdDecoder() override { ZSTD_freeDStream(stream_); }

  // Returns at least one byte, or 0 only once the entry is finished; it loops until the library
  // produces output, because a call may consume input (headers, skippable data) without writing
  // anything.
  Result<size_t> read(unsigned char* out, size_t capacity) override {
    if (!stream_) return fail(kOutOfMemoryPhrase);
    if (finished_) return size_t{0};
    ZSTD_outBuffer output{out, capacity, 0};
    while (output.pos == 0) {
      if (input_.available() == 0) {
        Result<bool> more = input_.refill();
        if (!more) return std::move(more).take_error();
      }
      // The clean end: no bytes left, none to come, and the last frame closed. An entry that never
      // started a frame does not stop here, because frame_complete_ starts false.
      if (input_.available() == 0 && input_.exhausted() && frame_complete_) {
        finished_ = true;
        break;
      }
      ZSTD_inBuffer in{input_.data(), input_.available(), 0};
      // The returned hint is 0 exactly when a frame has just ended, which is what frame_complete_
      // records below.
      size_t hint = ZSTD_decompressStream(stream_, &output, &in);
      input_.consume(in.pos);
      if (ZSTD_isError(hint))
        return fail(std::string("its Zstandard data is invalid (") + ZSTD_getErrorName(hint) + ")");
      // A finished frame may be followed by another one.
      frame_complete_ = hint == 0;
      // No progress at all with nothing left to read: done if the frame had closed, otherwise the
      // data stopped inside a frame.
      if (output.pos == 0 && in.pos == 0 && input_.available() == 0 && input_.exhausted()) {
        if (frame_complete_) {
          finished_ = true;
          break;
        }
        return fail(kTruncatedPhrase);
      }
    }
    return output.pos;
  }

 private:
  CompressedInput& input_;
  ZSTD_DStream* stream_;
  // Starts false, so an empty entry ends as truncated rather than as a valid empty stream.
  bool frame_complete_ = false;
  bool finished_ = false;
};

}  // namespace

// The decoder keeps a reference to `input`, which must outlive it.
std::unique_ptr<EntryDecoder> make_zstd_decoder(CompressedInput& input) {
  return std::make_unique<ZstdDecoder>(input);
}

}  // namespace pelk::zip
