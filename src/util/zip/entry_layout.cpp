#include "util/zip/entry_layout.h"

#include <algorithm>

#include "util/zip/central_directory.h"
#include "util/zip/little_endian.h"
#include "util/zip/record_signatures.h"

namespace pelk::zip {

Result<EntryLayout> EntryLayout::build(std::vector<uint64_t> offsets, uint64_t directory_offset) {
  std::sort(offsets.begin(), offsets.end());
  if (std::adjacent_find(offsets.begin(), offsets.end()) != offsets.end())
    return fail(damaged_text("two of its entries share the same data"));
  return EntryLayout(std::move(offsets), directory_offset);
}

Result<uint64_t> EntryLayout::data_offset(ByteSource& source, const ZipEntry& entry) const {
  unsigned char header[kLocalHeaderSize];
  if (Status read = source.read_at(entry.local_header_offset, header, sizeof header); !read)
    return std::move(read).take_error();
  if (le32(header) != kLocalHeaderSignature)
    return fail(damaged_text("the local header of \"" + entry.name + "\" is missing"));
  const uint64_t name_length = le16(header + 26);
  const uint64_t extra_length = le16(header + 28);
  const uint64_t start = entry.local_header_offset + kLocalHeaderSize + name_length + extra_length;

  auto next = std::upper_bound(offsets_.begin(), offsets_.end(), entry.local_header_offset);
  const uint64_t limit = next == offsets_.end() ? directory_offset_ : *next;
  if (start > limit || entry.compressed_size > limit - start)
    return fail(damaged_text("the data of \"" + entry.name + "\" overlaps what follows it"));
  return start;
}

}  // namespace pelk::zip
