#include "util/zip/extract_zip.h"

#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "util/os_error.h"
#include "util/zip/central_directory.h"
#include "util/zip/entry_copy.h"
#include "util/zip/entry_layout.h"
#include "util/zip/entry_path.h"
#include "util/zip/entry_reader.h"
#include "util/zip/output_folder.h"

namespace pelk::zip {

namespace {

constexpr size_t kCopyBufferSize = 256 * 1024;

Status extract_file(ByteSource& source, const std::shared_ptr<ByteSource>& shared,
                    const EntryLayout& layout, const ZipEntry& entry,
                    const std::vector<std::string>& components, OutputFolder& output,
                    std::vector<unsigned char>& buffer) {
  // The entry is opened before its file is made, so an unreadable entry leaves no empty file.
  Result<uint64_t> start = layout.data_offset(source, entry);
  if (!start) return std::move(start).take_error();
  Result<EntryReader> reader = EntryReader::open(shared, entry, *start);
  if (!reader) return std::move(reader).take_error();
  Result<UniqueFd> file = output.create_file(components);
  if (!file) return std::move(file).take_error();
  Status copied = entry.uncompressed_size >= kOverlappedCopyMinBytes
                       ? copy_entry_overlapped(*reader, file->get(), buffer)
                       : copy_entry(*reader, file->get(), buffer);
  // A failed close can mean the data never reached the disk.
  if (file->close() != 0 && copied) return fail(last_os_error_text());
  return copied;
}

Status extract_entries(const std::filesystem::path& zip, const std::filesystem::path& dest) {
  Result<std::unique_ptr<FileSource>> opened = FileSource::open(zip);
  if (!opened) return std::move(opened).take_error();
  std::shared_ptr<ByteSource> source(std::move(*opened));
  Result<DirectoryLocation> location = locate_central_directory(*source);
  if (!location) return std::move(location).take_error();

  // First walk: the whole directory must read before anything is written. Only the local
  // header offsets are kept, so memory does not grow with the names.
  std::vector<uint64_t> offsets;
  offsets.reserve(static_cast<size_t>(location->entry_count));
  ZipEntry entry;
  {
    CentralDirectoryReader reader(*source, *location);
    for (;;) {
      Result<bool> more = reader.next(entry);
      if (!more) return std::move(more).take_error();
      if (!*more) break;
      offsets.push_back(entry.local_header_offset);
    }
  }
  Result<EntryLayout> layout = EntryLayout::build(std::move(offsets), location->offset);
  if (!layout) return std::move(layout).take_error();

  Result<OutputFolder> output = OutputFolder::open(dest.string());
  if (!output) return std::move(output).take_error();
  // Larger than the 8 KiB a file copy would use: fewer system calls for large entries.
  std::vector<unsigned char> buffer(kCopyBufferSize);

  CentralDirectoryReader reader(*source, *location);
  for (;;) {
    Result<bool> more = reader.next(entry);
    if (!more) return std::move(more).take_error();
    if (!*more) break;
    std::optional<std::vector<std::string>> path = safe_entry_path(entry.name);
    if (!path) continue;
    // Links are written as plain files holding the link's target: they are never created.
    Status done = entry.is_dir()
                      ? output->make_folder(*path)
                      : extract_file(*source, source, *layout, entry, *path, *output, buffer);
    if (!done) return done;
  }
  return {};
}

}  // namespace

Status extract_zip(const std::filesystem::path& zip, const std::filesystem::path& dest) {
  Status extracted = extract_entries(zip, dest);
  if (!extracted) return fail("Could not extract the zip: " + extracted.error());
  return {};
}

}  // namespace pelk::zip
