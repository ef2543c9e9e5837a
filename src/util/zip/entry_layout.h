#pragma once
// Where each entry's bytes may lie. Every entry owns the bytes from its local header up to
// the next local header (or the central directory), so entries that share or overlap their
// data, the trick behind the smallest zip bombs, are refused.
#include <cstdint>
#include <vector>

#include "util/result.h"
#include "util/zip/byte_source.h"
#include "util/zip/zip_entry.h"

namespace pelk::zip {

class EntryLayout {
 public:
  static Result<EntryLayout> build(std::vector<uint64_t> local_header_offsets,
                                   uint64_t directory_offset);

  // Reads the entry's local header and answers where its compressed data begins.
  Result<uint64_t> data_offset(ByteSource& source, const ZipEntry& entry) const;

 private:
  EntryLayout(std::vector<uint64_t> offsets, uint64_t directory_offset)
      : offsets_(std::move(offsets)), directory_offset_(directory_offset) {}
  std::vector<uint64_t> offsets_;  // sorted
  uint64_t directory_offset_;
};

}  // namespace pelk::zip
