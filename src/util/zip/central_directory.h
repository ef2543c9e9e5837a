#pragma once
// Walking the central directory: one record after another, each checked against the file
// before it is believed.
#include <cstdint>
#include <vector>

#include "util/result.h"
#include "util/zip/byte_source.h"
#include "util/zip/directory_location.h"
#include "util/zip/zip_entry.h"

namespace pelk::zip {

// Reads the records in archive order without keeping them, so walking an archive costs the
// same memory whatever its number of entries.
class CentralDirectoryReader {
 public:
  CentralDirectoryReader(ByteSource& source, const DirectoryLocation& location)
      : source_(source), location_(location), position_(location.offset) {}

  // Fills `entry` and answers true, or answers false after the last entry.
  Result<bool> next(ZipEntry& entry);
  uint64_t entries_read() const { return entries_read_; }

 private:
  // A whole directory record starts at the current position, before the directory's end.
  bool record_follows(uint64_t directory_end);

  ByteSource& source_;
  DirectoryLocation location_;
  uint64_t position_;
  uint64_t entries_read_ = 0;
  std::vector<char> variable_;
};

// The sentence for an archive whose structure contradicts itself.
std::string damaged_text(const std::string& detail);

}  // namespace pelk::zip
