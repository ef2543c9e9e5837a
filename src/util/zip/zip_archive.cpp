#include "util/zip/zip_archive.h"

#include <algorithm>

#include "util/zip/central_directory.h"

namespace pelk::zip {

Result<ZipArchive> ZipArchive::open(const std::filesystem::path& zip) {
  Result<std::unique_ptr<FileSource>> source = FileSource::open(zip);
  if (!source) return std::move(source).take_error();
  return open_source(std::shared_ptr<ByteSource>(std::move(*source)));
}

Result<ZipArchive> ZipArchive::open_bytes(std::string bytes) {
  return open_source(std::make_shared<MemorySource>(std::move(bytes)));
}

Result<ZipArchive> ZipArchive::open_source(std::shared_ptr<ByteSource> source) {
  Result<DirectoryLocation> location = locate_central_directory(*source);
  if (!location) return std::move(location).take_error();
  // The count was checked against the directory's size, which lies within the file.
  std::vector<ZipEntry> entries;
  entries.reserve(static_cast<size_t>(location->entry_count));
  std::vector<uint64_t> offsets;
  offsets.reserve(static_cast<size_t>(location->entry_count));
  CentralDirectoryReader reader(*source, *location);
  for (;;) {
    ZipEntry entry;
    Result<bool> more = reader.next(entry);
    if (!more) return std::move(more).take_error();
    if (!*more) break;
    offsets.push_back(entry.local_header_offset);
    entries.push_back(std::move(entry));
  }
  Result<EntryLayout> layout = EntryLayout::build(std::move(offsets), location->offset);
  if (!layout) return std::move(layout).take_error();
  return ZipArchive(std::move(source), std::move(entries), std::move(*layout));
}

Status ZipArchive::check_entry(size_t index) const {
  const ZipEntry& entry = entries_.at(index);
  if (entry.is_encrypted()) return fail(encrypted_entry_text(entry.name));
  if (!is_supported_method(entry.method))
    return fail(unsupported_method_text(entry.name, entry.method));
  Result<uint64_t> start = layout_.data_offset(*source_, entry);
  if (!start) return std::move(start).take_error();
  return {};
}

Result<EntryReader> ZipArchive::open_entry(size_t index) {
  const ZipEntry& entry = entries_.at(index);
  Result<uint64_t> start = layout_.data_offset(*source_, entry);
  if (!start) return std::move(start).take_error();
  return EntryReader::open(source_, entry, *start);
}

Result<std::string> ZipArchive::read_prefix(size_t index, size_t max_bytes) {
  Result<EntryReader> reader = open_entry(index);
  if (!reader) return std::move(reader).take_error();
  std::string data;
  data.resize(static_cast<size_t>(std::min<uint64_t>(max_bytes, entries_[index].uncompressed_size)));
  size_t filled = 0;
  while (filled < data.size()) {
    Result<size_t> got =
        reader->read(reinterpret_cast<unsigned char*>(data.data()) + filled, data.size() - filled);
    if (!got) return std::move(got).take_error();
    if (*got == 0) break;
    filled += *got;
  }
  // Read on to the end when the whole entry fits, so its size and CRC-32 are checked.
  if (filled == data.size() && entries_[index].uncompressed_size <= max_bytes) {
    unsigned char probe[1];
    Result<size_t> end = reader->read(probe, sizeof probe);
    if (!end) return std::move(end).take_error();
  }
  data.resize(filled);
  return data;
}

Result<std::vector<std::string>> read_entry_names(const std::filesystem::path& zip) {
  Result<ZipArchive> archive = ZipArchive::open(zip);
  if (!archive) return std::move(archive).take_error();
  std::vector<std::string> names;
  names.reserve(archive->entries().size());
  for (const ZipEntry& entry : archive->entries()) names.push_back(entry.name);
  return names;
}

Result<std::string> read_entry_prefix(const std::filesystem::path& zip, const std::string& name,
                                      size_t max_bytes) {
  Result<ZipArchive> archive = ZipArchive::open(zip);
  if (!archive) return std::move(archive).take_error();
  const std::vector<ZipEntry>& entries = archive->entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name == name) return archive->read_prefix(i, max_bytes);
  }
  return fail("The zip has no entry named \"" + name + "\"");
}

}  // namespace pelk::zip
