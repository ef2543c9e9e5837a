#include "util/zip/directory_location.h"

#include <algorithm>
#include <vector>

#include "util/zip/central_directory.h"
#include "util/zip/little_endian.h"
#include "util/zip/record_signatures.h"

namespace pelk::zip {

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr size_t kEndSize = 22;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kZip64EndSize = 56;
// The second version of the ZIP64 end record goes on with how the directory itself was
// compressed and encrypted: method (2 bytes), two sizes (8 each), cipher (2), and more.
constexpr uint16_t kZip64EndVersion2 = 62;
constexpr size_t kDirectoryMethodAt = 56;
constexpr size_t kDirectoryCipherAt = 74;
constexpr size_t kZip64EndVersion2Size = 76;
// Set in the local headers of an archive whose directory is encrypted: their fields are
// masked.
constexpr uint16_t kMaskedHeaderFlag = 0x2000;
// How far before its locator a ZIP64 end record is looked for when the locator's offset
// misses it.
constexpr uint64_t kZip64EndSearchBytes = 64 * 1024;

const char* kNotZipText = "The file is not a zip archive, or its end is missing";

// What the end records claim, before the claims are checked.
struct EndRecords {
  uint32_t disk = 0;
  uint32_t directory_disk = 0;
  uint64_t entries_on_disk = 0;
  DirectoryLocation stated;    // offsets as written, prefix 0
  uint64_t records_start = 0;  // the directory ends at or before this
  // From a second-version ZIP64 end record; 0 when absent.
  uint16_t directory_method = 0;
  uint16_t directory_cipher = 0;
};

bool signature_at(ByteSource& source, uint64_t offset, uint32_t signature) {
  unsigned char bytes[4];
  return source.read_at(offset, bytes, sizeof bytes).ok() && le32(bytes) == signature;
}

// The ZIP64 end record: where the locator says, or else (bytes in front of the archive
// move it) the record that ends right where the locator begins.
Result<uint64_t> find_zip64_end(ByteSource& source, uint64_t stated, uint64_t locator_offset) {
  if (stated > locator_offset || locator_offset - stated < kZip64EndSize)
    return fail(damaged_text("its ZIP64 end record lies outside the file"));
  if (signature_at(source, stated, kZip64EndSignature)) return stated;
  const size_t window = static_cast<size_t>(std::min(locator_offset, kZip64EndSearchBytes));
  const uint64_t window_offset = locator_offset - window;
  std::vector<unsigned char> bytes(window);
  if (Status read = source.read_at(window_offset, bytes.data(), window); !read)
    return std::move(read).take_error();
  // The record's size field counts what follows its first 12 bytes.
  for (size_t i = window - kZip64EndSize + 1; i-- > 0;) {
    if (le32(&bytes[i]) == kZip64EndSignature && le64(&bytes[i + 4]) == window - i - 12)
      return window_offset + i;
  }
  return fail(damaged_text("its ZIP64 end record is missing"));
}

Result<EndRecords> read_end_records(ByteSource& source) {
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

  EndRecords records;
  records.disk = le16(end + 4);
  records.directory_disk = le16(end + 6);
  records.entries_on_disk = le16(end + 8);
  records.stated.entry_count = le16(end + 10);
  records.stated.size = le32(end + 12);
  records.stated.offset = le32(end + 16);
  records.records_start = end_offset;
  if (end_offset < kZip64LocatorSize) return records;

  unsigned char locator[kZip64LocatorSize];
  const uint64_t locator_offset = end_offset - kZip64LocatorSize;
  if (Status read = source.read_at(locator_offset, locator, sizeof locator); !read)
    return std::move(read).take_error();
  if (le32(locator) != kZip64LocatorSignature) return records;
  if (le32(locator + 4) != 0 || le32(locator + 16) > 1) return fail(split_archive_text());
  Result<uint64_t> zip64_offset = find_zip64_end(source, le64(locator + 8), locator_offset);
  if (!zip64_offset) return std::move(zip64_offset).take_error();
  unsigned char record[kZip64EndVersion2Size];
  const size_t record_size =
      static_cast<size_t>(std::min<uint64_t>(sizeof record, locator_offset - *zip64_offset));
  if (Status read = source.read_at(*zip64_offset, record, record_size); !read)
    return std::move(read).take_error();
  records.disk = le32(record + 16);
  records.directory_disk = le32(record + 20);
  records.entries_on_disk = le64(record + 24);
  records.stated.entry_count = le64(record + 32);
  records.stated.size = le64(record + 40);
  records.stated.offset = le64(record + 48);
  records.records_start = *zip64_offset;
  if ((le16(record + 14) & 0xFF) >= kZip64EndVersion2 && record_size == sizeof record &&
      le64(record + 4) >= sizeof record - 12) {
    records.directory_method = le16(record + kDirectoryMethodAt);
    records.directory_cipher = le16(record + kDirectoryCipherAt);
  }
  return records;
}

// The bytes in front: the end records stand where they are, but the directory claims to
// end earlier by the size of what was put before the archive. A record at the corrected
// start confirms it; without one the offsets are taken as written (the gap then lies
// between the directory and its end records).
uint64_t find_prefix(ByteSource& source, const DirectoryLocation& stated, uint64_t gap) {
  if (gap > 0 && signature_at(source, stated.offset + gap, kDirectorySignature)) return gap;
  return 0;
}

bool starts_with_masked_header(ByteSource& source, uint64_t offset) {
  unsigned char header[kLocalHeaderSize];
  return source.read_at(offset, header, sizeof header).ok() &&
         le32(header) == kLocalHeaderSignature && (le16(header + 6) & kMaskedHeaderFlag) != 0;
}

// A directory written as one encrypted or compressed block instead of records. Its end
// records say so by counting no entries on this disk out of many, by a second-version
// ZIP64 end record, or its local headers by their masked fields.
Status check_directory_is_records(ByteSource& source, const EndRecords& records,
                                  const DirectoryLocation& location, uint64_t gap) {
  if (location.entry_count == 0 || signature_at(source, location.offset, kDirectorySignature))
    return {};
  const char* encrypted_text = "Zip archives with an encrypted central directory are not supported";
  // The first local header follows whatever stands in front.
  if (records.directory_cipher != 0 || starts_with_masked_header(source, gap))
    return fail(encrypted_text);
  if (records.directory_method != 0)
    return fail("Zip archives with a compressed central directory are not supported");
  // Mostly encrypted: compressing alone hides little and is rarely done.
  if (records.entries_on_disk == 0) return fail(encrypted_text);
  return {};
}

}  // namespace

std::string split_archive_text() {
  return "Zip archives split into several parts are not supported";
}

Result<DirectoryLocation> locate_central_directory(ByteSource& source) {
  Result<EndRecords> records = read_end_records(source);
  if (!records) return std::move(records).take_error();
  if (records->disk != 0 || records->directory_disk != 0) return fail(split_archive_text());

  DirectoryLocation location = records->stated;
  const uint64_t limit = records->records_start;
  const bool within_file = location.offset <= limit && location.size <= limit - location.offset;
  const uint64_t gap = within_file ? limit - location.offset - location.size : 0;
  if (within_file) location.prefix = find_prefix(source, location, gap);
  location.offset += location.prefix;

  // Before the claims are judged: a hidden directory's end records may hold placeholders.
  if (Status readable = check_directory_is_records(source, *records, location, gap); !readable)
    return std::move(readable).take_error();
  if (!within_file)
    return fail(damaged_text("its central directory claims more bytes than the file holds"));
  if (records->entries_on_disk != location.entry_count) return fail(split_archive_text());
  if (location.entry_count > location.size / kDirectoryRecordSize)
    return fail(damaged_text("its central directory claims more entries than it holds"));
  return location;
}

}  // namespace pelk::zip
