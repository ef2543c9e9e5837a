#include "util/zip/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/os_error.h"

namespace pelk::zip {

namespace {
constexpr size_t kCacheSize = 64 * 1024;
}

std::string archive_ends_early_text() {
  return "The zip archive is damaged: it ends before the data its directory points to";
}

Result<std::unique_ptr<FileSource>> FileSource::open(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return fail(last_os_error_text());
  struct stat info;
  if (fstat(fd.get(), &info) != 0) return fail(last_os_error_text());
  if (S_ISDIR(info.st_mode)) return fail(os_error_text(EISDIR));
  return std::unique_ptr<FileSource>(
      new FileSource(std::move(fd), static_cast<uint64_t>(info.st_size)));
}

Status FileSource::pread_exact(uint64_t offset, void* buffer, size_t length) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (length > 0) {
    ssize_t got = ::pread(fd_.get(), out, length, static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error_text());
    }
    // The file shrank under us.
    if (got == 0) return fail(archive_ends_early_text());
    out += got;
    offset += static_cast<uint64_t>(got);
    length -= static_cast<size_t>(got);
  }
  return {};
}

Status FileSource::read_at(uint64_t offset, void* buffer, size_t length) {
  if (offset > size_ || length > size_ - offset) return fail(archive_ends_early_text());
  if (length == 0) return {};
  if (offset >= cache_offset_ && offset - cache_offset_ <= cache_length_ &&
      length <= cache_length_ - (offset - cache_offset_)) {
    std::memcpy(buffer, cache_.data() + (offset - cache_offset_), length);
    return {};
  }
  // Large reads go straight to the caller's buffer; copying them through the cache gains nothing.
  if (length >= kCacheSize / 2) return pread_exact(offset, buffer, length);
  if (cache_.empty()) cache_.resize(kCacheSize);
  size_t fill = static_cast<size_t>(std::min<uint64_t>(kCacheSize, size_ - offset));
  cache_length_ = 0;
  if (Status read = pread_exact(offset, cache_.data(), fill); !read) return read;
  cache_offset_ = offset;
  cache_length_ = fill;
  std::memcpy(buffer, cache_.data(), length);
  return {};
}

Status MemorySource::read_at(uint64_t offset, void* buffer, size_t length) {
  if (offset > bytes_.size() || length > bytes_.size() - offset)
    return fail(archive_ends_early_text());
  if (length > 0) std::memcpy(buffer, bytes_.data() + offset, length);
  return {};
}

}  // namespace pelk::zip
