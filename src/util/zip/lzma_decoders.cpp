/*
 * Provides two liblzma-based decoders: one for the zip LZMA form and one for xz streams. A shared
 * base runs the read loop. On the first read it calls the subclass's begin() once to set up
 * stream_, then feeds CompressedInput bytes to lzma_code until output appears, the stream ends, or
 * an error occurs. Both set-ups keep liblzma's memory use within kMemoryLimit.
 */
#include <lzma.h>

#include <algorithm>
#include <cstring>

#include "util/zip/entry_decoder.h"
#include "util/zip/little_endian.h"

namespace pelk::zip {

namespace {

// Enough for every dictionary that common tools write; a larger claim is refused instead of
// allocated.
constexpr uint64_t kMemoryLimit = 256ull * 1024 * 1024;

// Maps liblzma result codes to the phrases used in error text. Any code not listed is reported as
// invalid data.
const char* lzma_error_phrase(lzma_ret code) {
  switch (code) {
    case LZMA_MEM_ERROR:
      return kOutOfMemoryPhrase;
    case LZMA_MEMLIMIT_ERROR:
      return "it needs more memory to unpack than allowed";
    case LZMA_OPTIONS_ERROR:
    case LZMA_UNSUPPORTED_CHECK:
      return "its compression options are not supported";
    default:
      return "its compressed data is invalid";
  }
}

// Both LZMA forms are liblzma streams; only their set-up differs.
class LiblzmaDecoder : public EntryDecoder {
 public:
  explicit LiblzmaDecoder(CompressedInput& input) : input_(input) {}
  ~LiblzmaDecoder() override { lzma_end(&stream_); }

  Result<size_t> read(unsigned char* out, size_t capacity) override {
    if (finished_) return size_t{0};
    // Set-up waits for the first read, so the header is read from the input then and a bad header
    // fails as a read error.
    if (!started_) {
      if (Status start = begin(); !start) return std::move(start).take_error();
      started_ = true;
    }
    size_t produced = 0;
    while (produced == 0) {
      if (input_.available() == 0) {
        Result<bool> more = input_.refill();
        if (!more) return std::move(more).take_error();
      }
      const size_t offered = input_.available();
      stream_.next_in = input_.data();
      stream_.avail_in = offered;
      stream_.next_out = out;
      stream_.avail_out = capacity;
      lzma_ret code = lzma_code(&stream_, LZMA_RUN);
      const size_t used = offered - stream_.avail_in;
      input_.consume(used);
      produced = capacity - stream_.avail_out;
      if (code == LZMA_STREAM_END) {
        finished_ = true;
        break;
      }
      if (code != LZMA_OK) return fail(lzma_error_phrase(code));
      // No output, no input used, nothing buffered and no more to come means the stream can never
      // advance, so the data is cut short.
      if (produced == 0 && used == 0 && input_.available() == 0 && input_.exhausted())
        return fail(kTruncatedPhrase);
    }
    return produced;
  }

 protected:
  virtual Status begin() = 0;

  CompressedInput& input_;
  lzma_stream stream_ = LZMA_STREAM_INIT;

 private:
  bool started_ = false;
  bool finished_ = false;
};

// The zip form: a 4-byte header (version, properties size), the 5 properties bytes, then a
// raw LZMA stream that ends at the known size or with an end marker.
class ZipLzmaDecoder final : public LiblzmaDecoder {
 public:
  ZipLzmaDecoder(CompressedInput& input, uint64_t uncompressed_size, bool has_end_marker)
      : LiblzmaDecoder(input), size_(uncompressed_size), end_marker_(has_end_marker) {}

 private:
  Status begin() override {
    constexpr size_t kHeaderSize = 4 + 5;
    // The whole 9-byte header must be buffered before it is parsed. Refilling stops with an error
    // if the input ends first.
    while (input_.available() < kHeaderSize) {
      Result<bool> more = input_.refill();
      if (!more) return std::move(more).take_error();
      if (!*more) return fail(kTruncatedPhrase);
    }
    const unsigned char* header = input_.data();
    // Bytes 2 and 3 of the header hold the size of the properties, which must be 5.
    const unsigned properties_size = le16(header + 2);
    if (properties_size != 5) return fail("its LZMA header is invalid");
    const unsigned char* properties = header + 4;
    // The first properties byte packs (pb * 5 + lp) * 9 + lc. For example, 93 gives lc = 93 % 9 =
    // 3, then 93 / 9 = 10, so lp = 10 % 5 = 0 and pb = 10 / 5 = 2. Values from 225 upward cannot
    // be encoded this way.
    unsigned bits = properties[0];
    if (bits >= 9 * 5 * 5) return fail("its LZMA header is invalid");
    lzma_options_lzma options{};
    options.lc = bits % 9;
    bits /= 9;
    options.lp = bits % 5;
    options.pb = bits / 5;
    uint32_t dictionary = le32(properties + 1);
    // No match reaches further back than the whole data, so a larger dictionary would only
    // reserve memory on the archive's word.
    options.dict_size = static_cast<uint32_t>(
        std::max<uint64_t>(LZMA_DICT_SIZE_MIN, std::min<uint64_t>(dictionary, size_)));
    // Accepts an end marker even when a size is known.
    options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    // With an end marker the size is passed as unknown (UINT64_MAX). Otherwise the decoder stops
    // at exactly size_ bytes. The 64-bit value is split into the two 32-bit halves liblzma takes.
    const uint64_t known = end_marker_ ? UINT64_MAX : size_;
    options.ext_size_low = static_cast<uint32_t>(known);
    options.ext_size_high = static_cast<uint32_t>(known >> 32);
    // The header is consumed only after it has been parsed, so the raw decoder starts at the first
    // byte of compressed data.
    input_.consume(kHeaderSize);

    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    // The memory the decoder would need is checked before it is created, so an oversized claim
    // fails instead of being allocated.
    if (lzma_raw_decoder_memusage(filters) > kMemoryLimit)
      return fail(lzma_error_phrase(LZMA_MEMLIMIT_ERROR));
    lzma_ret code = lzma_raw_decoder(&stream_, filters);
    if (code != LZMA_OK) return fail(lzma_error_phrase(code));
    return {};
  }

  uint64_t size_;
  bool end_marker_;
};

class XzDecoder final : public LiblzmaDecoder {
 public:
  using LiblzmaDecoder::LiblzmaDecoder;

 private:
  Status begin() override {
    // The xz container carries its own settings, so only the memory limit is passed. The flags
    // value 0 turns on no extra options.
    lzma_ret code = lzma_stream_decoder(&stream_, kMemoryLimit, 0);
    if (code != LZMA_OK) return fail(lzma_error_phrase(code));
    return {};
  }
};

}  // namespace

// The returned decoder keeps a reference to input, so the input must outlive it.
std::unique_ptr<EntryDecoder> make_lzma_decoder(CompressedInput& input, uint64_t uncompressed_size,
                                                bool has_end_marker) {
  return std::make_unique<ZipLzmaDecoder>(input, uncompressed_size, has_end_marker);
}

std::unique_ptr<EntryDecoder> make_xz_decoder(CompressedInput& input) {
  return std::make_unique<XzDecoder>(input);
}

}  // namespace pelk::zip
