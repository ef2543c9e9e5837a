#include "util/zip/zip_entry.h"

namespace pelk::zip {

namespace {
constexpr uint8_t kHostDos = 0;
constexpr uint8_t kHostUnix = 3;
constexpr uint8_t kHostMacOsX = 19;
constexpr uint32_t kLinkBits = 0120000;
}  // namespace

bool ZipEntry::made_on_unix() const {
  const auto host = static_cast<uint8_t>(version_made_by >> 8);
  return host == kHostUnix || host == kHostMacOsX;
}

bool ZipEntry::made_on_dos() const { return static_cast<uint8_t>(version_made_by >> 8) == kHostDos; }

std::optional<uint32_t> ZipEntry::unix_mode() const {
  if (!made_on_unix()) return std::nullopt;
  return external_attributes >> 16;
}

bool ZipEntry::is_symlink() const {
  std::optional<uint32_t> mode = unix_mode();
  return mode && (*mode & kLinkBits) == kLinkBits;
}

bool is_supported_method(uint16_t m) {
  switch (m) {
    case method::kStored:
    case method::kDeflate:
    case method::kDeflate64:
    case method::kBzip2:
    case method::kLzma:
    case method::kZstandard:
    case method::kXz:
      return true;
    default:
      return false;
  }
}

}  // namespace pelk::zip
