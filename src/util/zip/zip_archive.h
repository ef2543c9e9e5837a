#pragma once
// A zip archive opened for reading: its entries in archive order, each of which can be opened
// as a stream. Memory stays small whatever the entries' sizes; only the directory is kept.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "util/result.h"
#include "util/zip/byte_source.h"
#include "util/zip/entry_layout.h"
#include "util/zip/entry_reader.h"
#include "util/zip/zip_entry.h"

namespace pelk::zip {

class ZipArchive {
 public:
  static Result<ZipArchive> open(const std::filesystem::path& zip);
  static Result<ZipArchive> open_bytes(std::string bytes);
  static Result<ZipArchive> open_source(std::shared_ptr<ByteSource> source);

  const std::vector<ZipEntry>& entries() const { return entries_; }

  // Whether the entry could be opened: not encrypted, a known method, a sound local header.
  // Says nothing about whether its data decodes.
  Status check_entry(size_t index) const;
  // Not thread-safe: one archive serves one thread.
  Result<EntryReader> open_entry(size_t index);
  // The first `max_bytes` bytes of the entry (all of it when shorter, then also checked
  // against its CRC-32).
  Result<std::string> read_prefix(size_t index, size_t max_bytes);

 private:
  ZipArchive(std::shared_ptr<ByteSource> source, std::vector<ZipEntry> entries, EntryLayout layout)
      : source_(std::move(source)), entries_(std::move(entries)), layout_(std::move(layout)) {}

  std::shared_ptr<ByteSource> source_;
  std::vector<ZipEntry> entries_;
  EntryLayout layout_;
};

// The names of all entries in archive order, as stored (separators untouched).
Result<std::vector<std::string>> read_entry_names(const std::filesystem::path& zip);

// The first `max_bytes` bytes of the first entry whose name is exactly `name`.
Result<std::string> read_entry_prefix(const std::filesystem::path& zip, const std::string& name,
                                      size_t max_bytes);

}  // namespace pelk::zip
