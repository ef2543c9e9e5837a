#pragma once
// Copying one entry's bytes into an open file.
#include <cstdint>
#include <vector>

#include "util/result.h"
#include "util/zip/entry_reader.h"

namespace pelk::zip {

// Entries at least this large are written by a second thread while the next part is
// decompressed, so that decoding and writing overlap.
constexpr uint64_t kOverlappedCopyMinBytes = 8 * 1024 * 1024;

// Copies the whole entry through buffer (whose size sets the chunk size).
Status copy_entry(EntryReader& reader, int fd, std::vector<unsigned char>& buffer);
// The same, writing on a second thread; falls back to copy_entry when none can start.
Status copy_entry_overlapped(EntryReader& reader, int fd, std::vector<unsigned char>& buffer);

}  // namespace pelk::zip
