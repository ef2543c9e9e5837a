#pragma once
// One entry of an archive as its central directory describes it.
#include <cstdint>
#include <optional>
#include <string>

namespace pelk::zip {

namespace method {
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflate = 8;
constexpr uint16_t kDeflate64 = 9;
constexpr uint16_t kBzip2 = 12;
constexpr uint16_t kLzma = 14;
constexpr uint16_t kZstandard = 93;
constexpr uint16_t kXz = 95;
}  // namespace method

struct ZipEntry {
  std::string name;  // UTF-8, exactly as stored otherwise (separators untouched)
  uint16_t version_made_by = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t crc32 = 0;
  uint64_t compressed_size = 0;
  uint64_t uncompressed_size = 0;
  uint64_t local_header_offset = 0;
  uint32_t external_attributes = 0;

  bool is_encrypted() const { return (flags & 0x0001) != 0; }
  // LZMA entries say in this flag whether their stream ends with an end marker.
  bool has_lzma_end_marker() const { return (flags & 0x0002) != 0; }
  bool has_data_descriptor() const { return (flags & 0x0008) != 0; }
  bool is_dir() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }
  // Made on Unix or macOS, by the host byte of "version made by".
  bool made_on_unix() const;
  // Made on MS-DOS (FAT), the host byte Windows tools and `zip -k` write.
  bool made_on_dos() const;
  // Present when the entry was made on a Unix-like system, which keeps the mode in the
  // upper half of the external attributes.
  std::optional<uint32_t> unix_mode() const;
  // The link bits of the mode are all set.
  bool is_symlink() const;
};

// True for the methods this reader can decode.
bool is_supported_method(uint16_t method);

}  // namespace pelk::zip
