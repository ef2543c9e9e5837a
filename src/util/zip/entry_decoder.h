#pragma once
// Decoders turn an entry's compressed bytes into its data, a buffer at a time.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "util/result.h"
#include "util/zip/compressed_input.h"
#include "util/zip/zip_entry.h"

namespace pelk::zip {

class EntryDecoder {
 public:
  virtual ~EntryDecoder() = default;
  // Writes up to `capacity` bytes; 0 means the compressed stream has ended.
  // Errors are short phrases; the entry reader puts them into a sentence.
  virtual Result<size_t> read(unsigned char* out, size_t capacity) = 0;
};

// Phrases shared by the decoders.
inline const char* kTruncatedPhrase = "its compressed data ends early";
inline const char* kOutOfMemoryPhrase = "there is not enough memory to unpack it";

std::unique_ptr<EntryDecoder> make_stored_decoder(CompressedInput& input);
std::unique_ptr<EntryDecoder> make_inflate_decoder(CompressedInput& input);
std::unique_ptr<EntryDecoder> make_deflate64_decoder(CompressedInput& input);
std::unique_ptr<EntryDecoder> make_bzip2_decoder(CompressedInput& input);
// `uncompressed_size` bounds the dictionary: no match can reach further back than the data.
std::unique_ptr<EntryDecoder> make_lzma_decoder(CompressedInput& input, uint64_t uncompressed_size,
                                                bool has_end_marker);
std::unique_ptr<EntryDecoder> make_xz_decoder(CompressedInput& input);
std::unique_ptr<EntryDecoder> make_zstd_decoder(CompressedInput& input);

// Null for a method this reader does not know.
std::unique_ptr<EntryDecoder> make_entry_decoder(const ZipEntry& entry, CompressedInput& input);

}  // namespace pelk::zip
