#include "util/zip/central_directory.h"

#include <algorithm>
#include <cstring>

#include "util/zip/entry_name_text.h"

namespace pelk::zip {

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kDirectorySignature = 0x02014b50;
constexpr size_t kEndSize = 22;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kDirectoryRecordSize = 46;
constexpr size_t kLocalHeaderSize = 30;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint16_t kUtf8Flag = 0x0800;

uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t le64(const unsigned char* p) {
  return static_cast<uint64_t>(le32(p)) | (static_cast<uint64_t>(le32(p + 4)) << 32);
}

const char* kNotZipText = "The file is not a zip archive, or its end is missing";
const char* kSplitText = "Zip archives split into several parts are not supported";

// Replaces the saturated 32-bit fields of a directory record by their ZIP64 values.
Status apply_zip64_extra(const unsigned char* extra, size_t length, ZipEntry& entry,
                         bool need_uncompressed, bool need_compressed, bool need_offset,
                         bool need_disk) {
  size_t at = 0;
  while (length - at >= 4) {
    uint16_t id = le16(extra + at);
    uint16_t size = le16(extra + at + 2);
    at += 4;
    if (size > length - at) break;
    if (id == kZip64ExtraId) {
      const unsigned char* field = extra + at;
      size_t left = size;
      auto take64 = [&](uint64_t& out) {
        if (left < 8) return false;
        out = le64(field);
        field += 8;
        left -= 8;
        return true;
      };
      if (need_uncompressed && !take64(entry.uncompressed_size)) break;
      if (need_compressed && !take64(entry.compressed_size)) break;
      if (need_offset && !take64(entry.local_header_offset)) break;
      if (need_disk) {
        if (left < 4) break;
        if (le32(field) != 0) return fail(kSplitText);
      }
      return {};
    }
    at += size;
  }
  if (need_uncompressed || need_compressed || need_offset || need_disk)
    return fail(damaged_text("the ZIP64 sizes of \"" + entry.name + "\" are missing"));
  return {};
}

}  // namespace

std::string damaged_text(const std::string& detail) {
  return "The zip archive is damaged: " + detail;
}

Result<DirectoryLocation> locate_central_directory(ByteSource& source) {
  const uint64_t file_size = source.size();
  if (file_size < kEndSize) return fail(kNotZipText);
  // The end record sits in the last 22 bytes plus at most a 65,535-byte comment.
  const size_t tail_size = static_cast<size_t>(std::min<uint64_t>(file_size, kEndSize + 0xFFFF));
  const uint64_t tail_offset = file_size - tail_size;
  std::vector<unsigned char> tail(tail_size);
  if (Status read = source.read_at(tail_offset, tail.data(), tail_size); !read)
    return std::move(read).take_error();

  size_t end_at = tail_size;  // none found
  for (size_t i = tail_size - kEndSize + 1; i-- > 0;) {
    if (le32(&tail[i]) != kEndSignature) continue;
    if (i + kEndSize + le16(&tail[i + 20]) <= tail_size) {
      end_at = i;
      break;
    }
  }
  if (end_at == tail_size) return fail(kNotZipText);
  const unsigned char* end = &tail[end_at];
  const uint64_t end_offset = tail_offset + end_at;

  uint32_t disk = le16(end + 4);
  uint32_t directory_disk = le16(end + 6);
  uint64_t entries_on_disk = le16(end + 8);
  DirectoryLocation location;
  location.entry_count = le16(end + 10);
  location.size = le32(end + 12);
  location.offset = le32(end + 16);
  uint64_t directory_limit = end_offset;  // the directory must end before this

  if (end_offset >= kZip64LocatorSize) {
    unsigned char locator[kZip64LocatorSize];
    const uint64_t locator_offset = end_offset - kZip64LocatorSize;
    if (Status read = source.read_at(locator_offset, locator, sizeof locator); !read)
      return std::move(read).take_error();
    if (le32(locator) == kZip64LocatorSignature) {
      if (le32(locator + 4) != 0 || le32(locator + 16) > 1) return fail(kSplitText);
      const uint64_t zip64_offset = le64(locator + 8);
      if (zip64_offset > locator_offset || locator_offset - zip64_offset < kZip64EndSize)
        return fail(damaged_text("its ZIP64 end record lies outside the file"));
      unsigned char record[kZip64EndSize];
      if (Status read = source.read_at(zip64_offset, record, sizeof record); !read)
        return std::move(read).take_error();
      if (le32(record) != kZip64EndSignature)
        return fail(damaged_text("its ZIP64 end record is missing"));
      disk = le32(record + 16);
      directory_disk = le32(record + 20);
      entries_on_disk = le64(record + 24);
      location.entry_count = le64(record + 32);
      location.size = le64(record + 40);
      location.offset = le64(record + 48);
      directory_limit = zip64_offset;
    }
  }

  if (disk != 0 || directory_disk != 0 || entries_on_disk != location.entry_count)
    return fail(kSplitText);
  if (location.offset > directory_limit || location.size > directory_limit - location.offset)
    return fail(damaged_text("its central directory claims more bytes than the file holds"));
  if (location.entry_count > location.size / kDirectoryRecordSize)
    return fail(damaged_text("its central directory claims more entries than it holds"));
  return location;
}

Result<bool> CentralDirectoryReader::next(ZipEntry& entry) {
  if (entries_read_ == location_.entry_count) return false;
  const uint64_t directory_end = location_.offset + location_.size;
  const auto too_short = [] {
    return fail(damaged_text("its central directory claims more entries than it holds"));
  };
  if (directory_end - position_ < kDirectoryRecordSize) return too_short();
  unsigned char fixed[kDirectoryRecordSize];
  if (Status read = source_.read_at(position_, fixed, sizeof fixed); !read)
    return std::move(read).take_error();
  if (le32(fixed) != kDirectorySignature)
    return fail(damaged_text("a central directory record is missing"));

  const size_t name_length = le16(fixed + 28);
  const size_t extra_length = le16(fixed + 30);
  const size_t comment_length = le16(fixed + 32);
  const size_t variable_length = name_length + extra_length + comment_length;
  if (directory_end - position_ - kDirectoryRecordSize < variable_length) return too_short();
  variable_.resize(variable_length);
  if (Status read = source_.read_at(position_ + kDirectoryRecordSize, variable_.data(),
                                    variable_length);
      !read)
    return std::move(read).take_error();
  position_ += kDirectoryRecordSize + variable_length;

  entry.version_made_by = le16(fixed + 4);
  entry.flags = le16(fixed + 8);
  entry.method = le16(fixed + 10);
  entry.crc32 = le32(fixed + 16);
  entry.compressed_size = le32(fixed + 20);
  entry.uncompressed_size = le32(fixed + 24);
  const uint16_t start_disk = le16(fixed + 34);
  entry.external_attributes = le32(fixed + 38);
  entry.local_header_offset = le32(fixed + 42);
  entry.name = decode_entry_name(std::string_view(variable_.data(), name_length),
                                 (entry.flags & kUtf8Flag) != 0);

  if (Status zip64 = apply_zip64_extra(
          reinterpret_cast<const unsigned char*>(variable_.data()) + name_length, extra_length,
          entry, entry.uncompressed_size == 0xFFFFFFFF, entry.compressed_size == 0xFFFFFFFF,
          entry.local_header_offset == 0xFFFFFFFF, start_disk == 0xFFFF);
      !zip64)
    return std::move(zip64).take_error();
  if (start_disk != 0 && start_disk != 0xFFFF) return fail(kSplitText);

  // Data can only lie before the directory; a claim beyond it is a lie, caught before any
  // buffer is sized from it.
  if (entry.local_header_offset > location_.offset ||
      location_.offset - entry.local_header_offset < kLocalHeaderSize ||
      entry.compressed_size > location_.offset - entry.local_header_offset - kLocalHeaderSize)
    return fail(damaged_text("the data of \"" + entry.name + "\" lies outside the file"));
  ++entries_read_;
  return true;
}

}  // namespace pelk::zip
