#include "util/zip/central_directory.h"

#include "util/zip/entry_name_text.h"
#include "util/zip/extra_fields.h"
#include "util/zip/little_endian.h"
#include "util/zip/record_signatures.h"

namespace pelk::zip {

namespace {

constexpr uint16_t kUtf8Flag = 0x0800;

// Replaces the saturated 32-bit fields of a directory record by their ZIP64 values.
Status apply_zip64_extra(std::string_view extra, ZipEntry& entry, bool need_uncompressed,
                         bool need_compressed, bool need_offset, bool need_disk) {
  if (!need_uncompressed && !need_compressed && !need_offset && !need_disk) return {};
  const auto missing = [&] {
    return fail(damaged_text("the ZIP64 sizes of \"" + entry.name + "\" are missing"));
  };
  std::optional<std::string_view> field = find_extra_field(extra, kZip64ExtraId);
  if (!field) return missing();
  const auto* at = reinterpret_cast<const unsigned char*>(field->data());
  size_t left = field->size();
  auto take64 = [&](uint64_t& out) {
    if (left < 8) return false;
    out = le64(at);
    at += 8;
    left -= 8;
    return true;
  };
  if (need_uncompressed && !take64(entry.uncompressed_size)) return missing();
  if (need_compressed && !take64(entry.compressed_size)) return missing();
  if (need_offset && !take64(entry.local_header_offset)) return missing();
  if (need_disk) {
    if (left < 4) return missing();
    if (le32(at) != 0) return fail(split_archive_text());
  }
  return {};
}

}  // namespace

std::string damaged_text(const std::string& detail) {
  return "The zip archive is damaged: " + detail;
}

bool CentralDirectoryReader::record_follows(uint64_t directory_end) {
  unsigned char signature[4];
  return directory_end - position_ >= kDirectoryRecordSize &&
         source_.read_at(position_, signature, sizeof signature).ok() && le32(signature) == kDirectorySignature;
}

Result<bool> CentralDirectoryReader::next(ZipEntry& entry) {
  const uint64_t directory_end = location_.offset + location_.size;
  // Beyond the count, the records the directory's size still holds are read too: a writer
  // without ZIP64 counts more than 65,535 entries modulo 65,536.
  if (entries_read_ >= location_.entry_count && !record_follows(directory_end)) return false;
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
  const std::string_view extra(variable_.data() + name_length, extra_length);
  entry.name = decode_entry_name({.bytes = std::string_view(variable_.data(), name_length),
                                  .utf8_flag = (entry.flags & kUtf8Flag) != 0,
                                  .unix_host = entry.made_on_unix(),
                                  .dos_host = entry.made_on_dos(),
                                  .extra = extra});

  if (Status zip64 = apply_zip64_extra(extra, entry, entry.uncompressed_size == 0xFFFFFFFF,
                                       entry.compressed_size == 0xFFFFFFFF,
                                       entry.local_header_offset == 0xFFFFFFFF, start_disk == 0xFFFF);
      !zip64)
    return std::move(zip64).take_error();
  if (start_disk != 0 && start_disk != 0xFFFF) return fail(split_archive_text());

  // Data can only lie before the directory; a claim beyond it is a lie, caught before any
  // buffer is sized from it. Offsets count from the archive's own start.
  const uint64_t directory_at = location_.offset - location_.prefix;
  if (entry.local_header_offset > directory_at ||
      directory_at - entry.local_header_offset < kLocalHeaderSize ||
      entry.compressed_size > directory_at - entry.local_header_offset - kLocalHeaderSize)
    return fail(damaged_text("the data of \"" + entry.name + "\" lies outside the file"));
  entry.local_header_offset += location_.prefix;
  ++entries_read_;
  return true;
}

}  // namespace pelk::zip
