#pragma once
// Finding the central directory from the end records (ZIP64 included), and how many bytes
// stand in front of the archive that its offsets do not count.
#include <cstdint>
#include <string>

#include "util/result.h"
#include "util/zip/byte_source.h"

namespace pelk::zip {

struct DirectoryLocation {
  uint64_t offset = 0;  // where the directory starts in the file
  uint64_t size = 0;
  uint64_t entry_count = 0;
  // Bytes in front of the archive proper (a self-extractor's program, padding, another file
  // the zip was appended to) that the archive's own offsets leave out. Every local header
  // offset is moved by it.
  uint64_t prefix = 0;
};

// Finds the directory and checks its claims against the file before anything is sized
// from them.
Result<DirectoryLocation> locate_central_directory(ByteSource& source);

// The sentence for an archive spread over several files.
std::string split_archive_text();

}  // namespace pelk::zip
