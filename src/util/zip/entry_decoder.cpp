#include "util/zip/entry_decoder.h"

namespace pelk::zip {

std::unique_ptr<EntryDecoder> make_entry_decoder(const ZipEntry& entry, CompressedInput& input) {
  switch (entry.method) {
    case method::kStored:
      return make_stored_decoder(input);
    case method::kDeflate:
      return make_inflate_decoder(input);
    case method::kDeflate64:
      return make_deflate64_decoder(input);
    case method::kBzip2:
      return make_bzip2_decoder(input);
    case method::kLzma:
      return make_lzma_decoder(input, entry.uncompressed_size, entry.has_lzma_end_marker());
    case method::kZstandard:
      return make_zstd_decoder(input);
    case method::kXz:
      return make_xz_decoder(input);
    default:
      return nullptr;
  }
}

}  // namespace pelk::zip
