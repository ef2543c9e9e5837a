#pragma once
// The data of one entry as a stream: decoded a buffer at a time, counted against the declared
// size and checked against the declared CRC-32 when it ends.
#include <cstdint>
#include <memory>

#include "util/result.h"
#include "util/zip/byte_source.h"
#include "util/zip/compressed_input.h"
#include "util/zip/entry_decoder.h"
#include "util/zip/zip_entry.h"

namespace pelk::zip {

class EntryReader {
 public:
  // `data_offset` is where the compressed bytes begin, after the local header.
  // Refuses encrypted entries and unknown methods.
  static Result<EntryReader> open(std::shared_ptr<ByteSource> source, const ZipEntry& entry,
                                  uint64_t data_offset);
  ~EntryReader();
  EntryReader(EntryReader&&) noexcept;
  EntryReader& operator=(EntryReader&&) noexcept;

  // Fills up to `capacity` bytes and answers how many; 0 once the data has ended and passed
  // its checks. An entry that decodes to more than its declared size fails as soon as it
  // does, so a lying header cannot make the reader produce unbounded output.
  Result<size_t> read(unsigned char* out, size_t capacity);

  const ZipEntry& entry() const { return *entry_; }

  // For a caller that computes the CRC-32 of the data itself (on another thread): read()
  // then skips it, and the caller hands its value to check_crc() after the end.
  void leave_crc_to_caller();
  Status check_crc(uint32_t crc) const;

 private:
  struct State;
  explicit EntryReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
  const ZipEntry* entry_;
};

// Sentences shared by the reader and its users.
std::string encrypted_entry_text(const std::string& name);
std::string unsupported_method_text(const std::string& name, uint16_t method);

}  // namespace pelk::zip
