#pragma once
// Random access to the bytes of an archive, from a file or from memory.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "util/result.h"
#include "util/unique_fd.h"

namespace pelk::zip {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t size() const = 0;
  // Reads exactly `length` bytes at `offset`; reading past the end is an error.
  virtual Status read_at(uint64_t offset, void* buffer, size_t length) = 0;
};

// Reads a file with pread through a small cache, so the many short reads of headers and
// small entries that lie next to each other cost one system call per cache fill.
class FileSource final : public ByteSource {
 public:
  static Result<std::unique_ptr<FileSource>> open(const std::filesystem::path& path);

  uint64_t size() const override { return size_; }
  Status read_at(uint64_t offset, void* buffer, size_t length) override;

 private:
  FileSource(UniqueFd fd, uint64_t size) : fd_(std::move(fd)), size_(size) {}
  Status pread_exact(uint64_t offset, void* buffer, size_t length);

  UniqueFd fd_;
  uint64_t size_;
  std::vector<unsigned char> cache_;
  uint64_t cache_offset_ = 0;
  size_t cache_length_ = 0;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  uint64_t size() const override { return bytes_.size(); }
  Status read_at(uint64_t offset, void* buffer, size_t length) override;

 private:
  std::string bytes_;
};

// The sentence for bytes that should be in the archive but are not.
std::string archive_ends_early_text();

}  // namespace pelk::zip
